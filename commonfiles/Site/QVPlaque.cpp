#include "Site/QVPlaque.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Text/Text.h"

void CQVPlaque::AddPlate(std::string_view plate)
{
    const auto plates = m_plates.Lock();
    if (!Contains(plate))
        plates->push_back(MakeUpperLatin1(plate));
}

void CQVPlaque::RemovePlate(std::string_view plate)
{
    std::erase(*m_plates.Lock(), MakeUpperLatin1(plate));
}

bool CQVPlaque::Contains(std::string_view plate) const
{
    const auto plates = m_plates.Lock();
    return std::ranges::find(*plates, MakeUpperLatin1(plate)) != plates->end();
}

void CQVPlaque::SaveTVX(CQVTVX& tree) const
{
    tree.AddGUID("GUID", GetGUID());
    tree.AddString("NAME", GetName());
    for (const std::string& plate : GetPlates())
        tree.AddString("PLATE", plate);
}

void CQVPlaque::LoadTVX(CQVTVX& tree)
{
    RemoveAll();
    SetGUID(tree.GetGUIDOr("GUID", GetGUID()));
    SetName(tree.GetStringOr("NAME", GetName()));
    for (const std::string& plate : tree.GetStrings("PLATE"))
        AddPlate(plate);
}

void CQVPlaque::SaveXML(CQVConfigFile& file) const
{
    file.AddGUID("identifier", GetGUID());
    file.AddString("name", GetName());
    for (const std::string& plate : GetPlates())
        file.AddString("string", plate);
}

CQVPlaque* CQVListPlaque::AddNew()
{
    const auto lock = Lock();
    return Add(std::make_unique<CQVPlaque>());
}

CQVPlaque* CQVListPlaque::FindByGUID(CQVGUID guid) const
{
    const auto lock = Lock();
    return FindIf([guid](const CQVPlaque& list) { return list.GetGUID() == guid; });
}

bool CQVListPlaque::ContainsPlate(std::string_view plate) const
{
    const auto lock = Lock();
    return FindIf([plate](const CQVPlaque& list) { return list.Contains(plate); }) != nullptr;
}

void CQVListPlaque::SaveTVX(CQVTVX& tree) const
{
    const auto lists = tree.ReplaceBranch("LISTPLATES");
    for (const auto& list : *this)
    {
        const auto branch = tree.WriteBranch("PLATES");
        list->SaveTVX(tree);
    }
}

void CQVListPlaque::LoadTVX(CQVTVX& tree)
{
    const auto lock = Lock();
    DeleteAll();
    if (const auto lists = tree.ReadBranch("LISTPLATES"))
        tree.ForEachBranch("PLATES", [&] { AddNew()->LoadTVX(tree); });
}

void CQVListPlaque::SaveXML(CQVConfigFile& file) const
{
    const auto lists = file.WriteNode("plates");
    for (const auto& list : *this)
    {
        const auto node = file.WriteNode("plate");
        list->SaveXML(file);
    }
}
