#include "Periphs/PTZ/QVPTZPosition.h"

#include "System/App/QVDico.h"
#include "System/App/ShownText.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Text/Format.h"

CQVPTZPosition::CQVPTZPosition()
{
    CQVObject::SetGUID(NewGUID());
}

void CQVPTZPosition::SetName(std::string_view name)
{
    CQVObject::SetName(name);
    m_output.SetOwnerName(name);
}

std::string CQVPTZPosition::GetCoordinatesText() const
{
    if (!m_valid)
        return Translate("Indéfini");
    if (m_pan == 0 && m_tilt == 0 && m_zoom == 0)
        return Translate("Défini sur le périphérique");
    const std::string separator(GetListSeparator());
    return "P=" + FormatShownNumber(m_pan, 6) + separator + "T=" + FormatShownNumber(m_tilt, 6) + separator +
           "Z=" + FormatShownNumber(m_zoom, 6);
}

std::string CQVPTZPosition::GetID() const
{
    const std::lock_guard lock(m_idMutex);
    return m_id;
}

void CQVPTZPosition::SetID(std::string_view id)
{
    const std::lock_guard lock(m_idMutex);
    m_id = id;
}

void CQVPTZPosition::CopyCoordinates(const CQVPTZPosition& other)
{
    m_pan = other.GetPan();
    m_tilt = other.GetTilt();
    m_zoom = other.GetZoom();
    m_valid = other.IsValid();
}

void CQVPTZPosition::LoadTVX(CQVTVX& tree)
{
    if (const auto branch = tree.ReadBranch("IO"))
        m_output.LoadTVX(tree);
    SetGUID(tree.GetGUIDOr("GUID", GetGUID()));
    SetName(tree.GetStringOr("NAME", GetName()));
    tree.GetInt("VALID", m_valid);
    tree.GetInt("DEFAUT", m_default);
    m_pan = tree.GetFloatOr("P", m_pan);
    m_tilt = tree.GetFloatOr("T", m_tilt);
    m_zoom = tree.GetFloatOr("Z", m_zoom);
    SetID(tree.GetStringOr("ID", GetID()));
    tree.GetInt("INDEX", m_index);
}

void CQVPTZPosition::SaveTVX(CQVTVX& tree) const
{
    tree.AddGUID("GUID", GetGUID());
    tree.AddString("NAME", GetName());
    tree.AddInt("VALID", m_valid);
    tree.AddInt("DEFAUT", m_default);
    tree.AddFloat("P", m_pan);
    tree.AddFloat("T", m_tilt);
    tree.AddFloat("Z", m_zoom);
    tree.AddString("ID", GetID());
    tree.AddInt("INDEX", m_index);
    const auto branch = tree.WriteBranch("IO");
    m_output.SaveTVX(tree);
}

void CQVPTZPosition::SaveXML(CQVConfigFile& file) const
{
    file.AddGUID("identifier", GetGUID());
    file.AddString("name", GetName());
    file.AddInt("valid", m_valid);
    file.AddInt("default", m_default);
    file.AddFloat("pan", m_pan);
    file.AddFloat("tilt", m_tilt);
    file.AddFloat("zoom", m_zoom);
    file.AddString("id", GetID());
    file.AddInt("index", m_index);
    const auto node = file.WriteNode("io");
    m_output.SaveXML(file);
}

void CQVPTZPosition::LoadXML(CQVConfigFile& file)
{
    const auto readFloat = [&](std::string_view name, float value) {
        file.GetFloat(name, value);
        return value;
    };
    if (const auto node = file.ReadNode("io"))
        m_output.LoadXML(file);
    SetGUID(file.GetGUIDOr("identifier", GetGUID()));
    SetName(file.GetStringOr("name", GetName()));
    file.GetInt("valid", m_valid);
    file.GetInt("default", m_default);
    m_pan = readFloat("pan", m_pan);
    m_tilt = readFloat("tilt", m_tilt);
    m_zoom = readFloat("zoom", m_zoom);
    SetID(file.GetStringOr("id", GetID()));
    file.GetInt("index", m_index);
}

CQVPTZPosition* CQVListPTZPosition::FindByGUID(CQVGUID guid) const
{
    return FindIf([guid](const CQVPTZPosition& preset) { return preset.GetGUID() == guid; });
}

void CQVListPTZPosition::SetDefault(const CQVPTZPosition* preset, bool isDefault)
{
    for (const auto& each : *this)
    {
        if (each.get() == preset)
            each->m_default = isDefault;
        else if (isDefault)
            each->m_default = false;
    }
}
