/*
 * Answers which value holds at a given second of the week, from a list of valued ranges. AddRange
 * paints over that list by cutting old ranges into remainders and absorbing touching ones of the
 * same value. The other writers go through SetRanges, which replaces the whole list under the
 * lock, while readers search under the lock or take a copy. GUID and name changes are passed on to
 * the input point.
 */
#include "Site/QVCalendar.h"

#include "System/Config/QVTVX.h"

#include "System/QVTime.h"

namespace
{

using CPlage = CQVCalendar::CPlage;

// Grows `painted` over a neighbour of the same value that it touches exactly.
bool Absorb(CPlage& painted, const CPlage& neighbour)
{
    const bool follows = neighbour.GetEnd() + 1 == painted.start;
    if (painted.value != neighbour.value || (!follows && painted.GetEnd() + 1 != neighbour.start))
        return false;
    if (follows)
        painted.start = neighbour.start;
    // A duration is one less than the seconds covered, so the seam adds one: 0 to 9 (duration 9)
    // and 10 to 19 (duration 9) join into duration 19.
    painted.duration += neighbour.duration + 1;
    return true;
}

// Needs range to start before painted, or the unsigned subtraction wraps. Painting 10 to 19 over 0
// to 99 leaves a head of start 0, duration 9, and PartAfter gives a tail of start 20, duration 79.
CPlage PartBefore(const CPlage& range, const CPlage& painted)
{
    return {range.start, painted.start - range.start - 1, range.value};
}

CPlage PartAfter(const CPlage& range, const CPlage& painted)
{
    return {painted.GetEnd() + 1, range.GetEnd() - painted.GetEnd() - 1, range.value};
}

} // namespace

CQVCalendar::CQVCalendar()
{
    RenewGUID();
    ResetWeek(0);
    m_point.SetCalendar(this);
}

void CQVCalendar::SetGUID(CQVGUID guid)
{
    CQVObject::SetGUID(guid);
    m_point.SetOwnerGUID(guid);
}

void CQVCalendar::SetName(std::string_view name)
{
    CQVObject::SetName(name);
    m_point.SetOwnerName(GetName());
}

CQVGUID CQVCalendar::RenewGUID()
{
    SetGUID(NewGUID());
    return GetGUID();
}

int32_t CQVCalendar::GetValueAt(uint32_t secondOfWeek) const
{
    const std::lock_guard lock(m_mutex);
    // The first match wins, so the order of the list matters only if ranges overlap.
    const auto found = std::ranges::find_if(
        m_ranges, [=](const CPlage& range) { return range.start <= secondOfWeek && secondOfWeek <= range.GetEnd(); });
    return found == m_ranges.end() ? kUncovered : found->value;
}

int32_t CQVCalendar::GetCurrentValue() const
{
    CQVTime now;
    now.SetLocalMode();
    return GetValueAt(now.GetSecondOfWeek());
}

std::vector<CPlage> CQVCalendar::GetRanges() const
{
    const std::lock_guard lock(m_mutex);
    return m_ranges;
}

void CQVCalendar::SetRanges(std::vector<CPlage> ranges)
{
    const std::lock_guard lock(m_mutex);
    m_ranges = std::move(ranges);
}

void CQVCalendar::ResetWeek(int32_t value)
{
    SetRanges({{0, kSecondsPerWeek - 1, value}});
}

void CQVCalendar::CopyFrom(const CQVCalendar& other)
{
    // The other calendar's lock is released before this one's is taken, so copies in opposite
    // directions cannot deadlock.
    SetRanges(other.GetRanges());
}

void CQVCalendar::AddRange(CPlage painted)
{
    const std::lock_guard lock(m_mutex);
    std::vector<CPlage> kept;
    std::vector<CPlage> splitOff;
    for (const CPlage& range : m_ranges)
    {
        // An absorbed range is dropped, and the ranges after it are compared with the enlarged
        // painted.
        if (Absorb(painted, range))
            continue;
        if (painted.start > range.GetEnd() || painted.GetEnd() < range.start)
        {
            kept.push_back(range);
            continue;
        }
        const bool headStays = range.start < painted.start;
        if (headStays)
            kept.push_back(PartBefore(range, painted));
        // A range cut in its middle sends its tail to splitOff, behind the other survivors, so the
        // list is not kept sorted by time.
        if (range.GetEnd() > painted.GetEnd())
            (headStays ? splitOff : kept).push_back(PartAfter(range, painted));
    }
    kept.insert(kept.end(), splitOff.begin(), splitOff.end());
    kept.push_back(painted);
    m_ranges = std::move(kept);
}

CQVCalendar* CQVListCalendar::FindByGUID(CQVGUID guid) const
{
    return FindIf([guid](const CQVCalendar& calendar) { return calendar.GetGUID() == guid; });
}

void CQVCalendar::Exchange(SettingsArchive& archive)
{
    archive.Identity(*this, SettingsArchive::Scrambling::None, [&] {
        archive.Value({"TYPE", "type"}, m_type);
        // Loading fills a local list, so readers see the old week until SetRanges installs the new
        // one.
        std::vector<CPlage> ranges = archive.IsLoading() ? std::vector<CPlage>() : GetRanges();
        archive.Sections({"PLAGE", "range"}, ranges.size(), [&](size_t index) {
            if (archive.IsLoading())
                ranges.emplace_back();
            CPlage& range = ranges[index];
            archive.Value({"DEBUT", "begin"}, range.start);
            archive.Value({"DUREE", "time"}, range.duration);
            archive.Value({"VALUE", "value"}, range.value);
        });
        if (archive.IsLoading())
            SetRanges(std::move(ranges));
        archive.Section({"I/O", "io"}, [&] { archive.Object(m_point); });
        if (archive.IsLoading())
            m_point.SetName({});
    });
}

void CQVListCalendar::Exchange(SettingsArchive& archive)
{
    if (archive.IsLoading())
        DeleteAll();
    if (CQVTVX* tree = archive.GetTree())
        tree->Root();
    archive.Each(
        {"CALENDAR", "calendar"}, *this, [&] { return AddNew(); }, SettingsArchive::Placement::Replace);
}
