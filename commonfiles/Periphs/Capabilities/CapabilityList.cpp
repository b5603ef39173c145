/*
 * Edits, searches and orders capability lists, and fills them with stock rotations, qualities,
 * frame rates and bit rates. Free entries may lie anywhere in a list, so counting and reading go
 * by value and not by position. Sorting, the maximum and the nearest-value choice share one
 * ranking, in which 0 stands above every other number. The fillers replace what the list held, and
 * no state is kept outside the list passed in.
 */
#include "Periphs/Capabilities/CapabilityList.h"

#include <bit>
#include <limits>

namespace
{

constexpr int32_t kUnlimitedRank = std::numeric_limits<int32_t>::max();
constexpr int32_t kLowestBitRate = 32;
constexpr int32_t kHighestBitRate = 10240;
constexpr std::array kBitRateLadder{32, 64, 128, 256, 512, 1024, 2048, 3072, 4096, 5120, 6144, 7168, 8192, 9216};

// Makes "unlimited" comparable: 0 ranks as the largest int32_t, an empty entry as the smallest,
// and any other value as itself.
int32_t Rank(int32_t value)
{
    if (value == TCapabilityList::kEmpty)
        return std::numeric_limits<int32_t>::min();
    return value == 0 ? kUnlimitedRank : value;
}

int Count(const TCapabilityList& list)
{
    return static_cast<int>(TCapabilityList::kSize - std::ranges::count(list.entries, TCapabilityList::kEmpty));
}

} // namespace

bool TCapabilityList::Add(int32_t value)
{
    // The first gap is taken even when values follow it, so values keep the order of adding only
    // in a list without gaps.
    const auto free = std::ranges::find(entries, kEmpty);
    if (free == entries.end())
        return false;
    *free = value;
    return true;
}

std::vector<int32_t> TCapabilityList::GetValues() const
{
    std::vector<int32_t> values;
    std::ranges::remove_copy(entries, std::back_inserter(values), kEmpty);
    return values;
}

void ClearCapabilityList(TCapabilityList& list)
{
    list = {};
}

int CopyCapabilityList(const TCapabilityList& source, TCapabilityList& target)
{
    target = source;
    return Count(target);
}

bool IsCapabilityListEmpty(const TCapabilityList& list)
{
    return Count(list) == 0;
}

bool CapabilityListContains(int32_t value, const TCapabilityList& list)
{
    return std::ranges::find(list.entries, value) != list.entries.end();
}

void SortCapabilityValues(TCapabilityList& list)
{
    // Descending rank also moves the empty entries to the end: {25, -1, 0, 30} becomes {0, 30, 25,
    // -1}.
    std::ranges::stable_sort(list.entries, std::greater{}, Rank);
}

void RemoveDuplicateValues(TCapabilityList& list)
{
    // Keeps the first of equal values and closes gaps. Add cannot run out of room here, as there
    // are never more distinct values than entries.
    TCapabilityList distinct;
    for (const int32_t value : list.GetValues())
    {
        if (!CapabilityListContains(value, distinct))
            distinct.Add(value);
    }
    list = distinct;
}

int32_t GetMaxCapabilityValue(const TCapabilityList& list)
{
    // The rank only decides; the entry itself is returned, so a list with an unlimited value
    // answers 0.
    return std::ranges::max(list.entries, {}, Rank);
}

// Tracks the closest rank on each side in one pass. With {10, 20, 30}, a wish for 15 gives 20, and
// a wish for 40 finds nothing above and gives 30.
int32_t ChooseNearestValue(const TCapabilityList& list, int32_t wanted)
{
    const int32_t target = wanted == 0 ? kUnlimitedRank : wanted;
    int32_t above = kUnlimitedRank;
    int32_t below = 0;
    for (const int32_t value : list.GetValues())
    {
        const int32_t rank = Rank(value);
        if (rank >= target)
            above = std::min(above, rank);
        if (rank <= target)
            below = std::max(below, rank);
    }
    if (above != kUnlimitedRank)
        return above;
    // Turns the rank back into a value: when unlimited is wanted and listed, `below` holds the
    // rank of 0.
    return below == kUnlimitedRank ? 0 : below;
}

bool IsInRange(int32_t value, TValueRange range)
{
    return (range.min == TValueRange::kOpen || value >= range.min) && (range.max == TValueRange::kOpen || value <= range.max);
}

int32_t PreviousPowerOfTwo(int32_t value)
{
    // Subtracting 1 makes an exact power step down: 1024 gives 512, as does 1000. The guard keeps
    // zero and negative values away from the unsigned cast.
    return value <= 2 ? 1 : static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(value - 1)));
}

int FillDefaultRotations(TCapabilityList& list)
{
    return CopyCapabilityList({0, 180}, list);
}

int FillDefaultQualities(TCapabilityList& list)
{
    return CopyCapabilityList({70, 50, 30}, list);
}

int FillFrameRates(TCapabilityList& list, bool withUnlimited)
{
    list = {};
    // With 0 and 30 this makes 27 values at most, which fits the list.
    for (int32_t rate = withUnlimited ? 0 : 1; rate <= 25; ++rate)
        list.Add(rate);
    list.Add(30);
    return Count(list);
}

int FillBitRates(TCapabilityList& list, TValueRange range, bool withUnlimited)
{
    list = {};
    if (withUnlimited)
        list.Add(0);
    if (range.min == TValueRange::kOpen || range.max == TValueRange::kOpen)
    {
        for (const int32_t rate : kBitRateLadder)
            list.Add(rate);
        return Count(list);
    }
    range = {std::max(range.min, kLowestBitRate), std::min(range.max, kHighestBitRate)};
    list.Add(range.max);
    // The top value comes first, then the powers of two below it: 100 to 3000 gives 3000, 2048,
    // 1024, 512, 256, 128. The loop ends because the lower bound is at least 32, while the powers
    // sink to 1.
    for (int32_t ceiling = range.max; IsInRange(PreviousPowerOfTwo(ceiling), range); ceiling /= 2)
        list.Add(PreviousPowerOfTwo(ceiling));
    return Count(list);
}
