#include "Site/QVPlaque.h"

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

void CQVPlaque::Exchange(SettingsArchive& archive)
{
    archive.Identity(*this);
    std::vector<std::string> plates = GetPlates();
    archive.Values({"PLATE", "string"}, plates);
    if (!archive.IsLoading())
        return;
    RemoveAll();
    for (const std::string& plate : plates)
        AddPlate(plate);
}

void CQVListPlaque::Exchange(SettingsArchive& archive)
{
    const auto lock = archive.IsLoading() ? Lock() : std::unique_lock<const CQVCriticalSection>();
    if (archive.IsLoading())
        DeleteAll();
    archive.Section(
        {"LISTPLATES", "plates"},
        [&] {
            archive.Each({"PLATES", "plate"}, *this, [&] { return AddNew(); });
        },
        SettingsArchive::Placement::Replace);
}
