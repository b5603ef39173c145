/*
 * Keeps licence plates as capitalised keys and matches them whatever their case. Adding, removing
 * and searching pass through MakeKey, so both sides of a comparison have the same form. Each list
 * holds its plates in a vector for order and a set for lookup, changed together under one lock.
 */
#include "Site/QVPlaque.h"

#include <algorithm>

namespace
{

// Windows-1252's small letters that have a capital: a to z, à to þ but for ÷, and š, œ, ž and ÿ, whose capitals lie below.
char ToCapital(char letter)
{
    constexpr std::pair<char, char> kBelow[] = {{'\x9A', '\x8A'}, {'\x9C', '\x8C'}, {'\x9E', '\x8E'}, {'\xFF', '\x9F'}};
    // Unsigned, because a plain char above 0x7F may be negative and would fail the range test. For
    // example 0xE9 (é) becomes 0xC9 (É).
    const auto byte = static_cast<uint8_t>(letter);
    if ((letter >= 'a' && letter <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7))
        return static_cast<char>(byte - 0x20);
    const auto found = std::ranges::find(kBelow, letter, &std::pair<char, char>::first);
    return found == std::end(kBelow) ? letter : found->second;
}

} // namespace

std::string CQVPlaque::MakeKey(std::string_view plate)
{
    std::string key(plate);
    std::ranges::transform(key, key.begin(), ToCapital);
    return key;
}

void CQVPlaque::AddPlate(std::string_view plate)
{
    std::string key = MakeKey(plate);
    const auto plates = m_plates.Lock();
    // The set takes a copy and decides whether the plate is new; only then is the key moved into
    // the ordered list.
    if (plates->known.insert(key).second)
        plates->ordered.push_back(std::move(key));
}

void CQVPlaque::RemovePlate(std::string_view plate)
{
    const std::string key = MakeKey(plate);
    const auto plates = m_plates.Lock();
    if (plates->known.erase(key) > 0)
        std::erase(plates->ordered, key);
}

bool CQVPlaque::Contains(std::string_view plate) const
{
    const std::string key = MakeKey(plate);
    return m_plates.Lock()->known.contains(key);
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
    // Loaded plates go back through AddPlate, which capitalises them and drops duplicates.
    RemoveAll();
    for (const std::string& plate : plates)
        AddPlate(plate);
}

void CQVListPlaque::Exchange(SettingsArchive& archive)
{
    // AddNew locks again while this lock is held, so the lock must be re-entrant. Saving takes
    // none here.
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
