/*
 * Keeps what a camera preset knows: its place, its token, its default mark and the output that
 * signals it. The coordinates are atomics that can be read one by one without a lock, while the
 * token is copied in and out under a mutex. Loading and saving go through Exchange, which uses the
 * same accessors for the token.
 */
#include "Periphs/PTZ/QVPTZPosition.h"

#include "System/App/QVDico.h"
#include "System/App/ShownText.h"
#include "System/Text/Format.h"

CQVPTZPosition::CQVPTZPosition()
{
    // Tour steps refer to their preset by this GUID.
    CQVObject::SetGUID(NewGUID());
}

void CQVPTZPosition::SetName(std::string_view name)
{
    CQVObject::SetName(name);
    m_output.SetOwnerName(name);
}

std::string CQVPTZPosition::GetCoordinatesText() const
{
    // Tested first, as a new preset also has three zeros without being stored in the camera.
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
    // Set last, so a preset becomes valid once its new coordinates are in place.
    m_valid = other.IsValid();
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

// The output comes first when loading: the name is then given to it as its owner's.
void CQVPTZPosition::Exchange(SettingsArchive& archive)
{
    archive.Identity(*this, SettingsArchive::Scrambling::None, [&] {
        archive.Value({"VALID", "valid"}, m_valid);
        archive.Value({"DEFAUT", "default"}, m_default);
        archive.Value({"P", "pan"}, m_pan);
        archive.Value({"T", "tilt"}, m_tilt);
        archive.Value({"Z", "zoom"}, m_zoom);
        // Exchanged through a copy, so the mutex is not held while the archive works.
        std::string id = GetID();
        archive.Value({"ID", "id"}, id);
        archive.Value({"INDEX", "index"}, m_index);
        archive.Section({"IO", "io"}, [&] { archive.Object(m_output); });
        if (archive.IsLoading())
            SetID(id);
    });
}
