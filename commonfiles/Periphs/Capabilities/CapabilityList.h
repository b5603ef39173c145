// The list of at most 32 values in which every capability of a model is held, and its operations. Plain values.
// In frame-rate and bit-rate lists, 0 means unlimited.
// A value with no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct TCapabilityList
{
    static constexpr size_t kSize = 32;
    static constexpr int32_t kEmpty = -1;

    std::array<int32_t, kSize> entries;

    constexpr TCapabilityList() { entries.fill(kEmpty); }
    constexpr TCapabilityList(std::initializer_list<int32_t> values) : TCapabilityList()
    {
        std::copy_n(values.begin(), std::min(values.size(), kSize), entries.begin());
    }

    bool operator==(const TCapabilityList&) const = default;

    bool Add(int32_t value);                // into the first empty entry; false when there is none
    std::vector<int32_t> GetValues() const; // without the empty entries
};

// Both bounds are inclusive; -1 leaves a side open.
struct TValueRange
{
    static constexpr int32_t kOpen = -1;

    int32_t min = kOpen;
    int32_t max = kOpen;

    bool operator==(const TValueRange&) const = default;
};

void ClearCapabilityList(TCapabilityList& list);
int CopyCapabilityList(const TCapabilityList& source, TCapabilityList& target); // answers the number of values
bool IsCapabilityListEmpty(const TCapabilityList& list);
bool CapabilityListContains(int32_t value, const TCapabilityList& list); // -1 is found in any list that is not full
void SortCapabilityValues(TCapabilityList& list);                        // unlimited first, then downwards
void RemoveDuplicateValues(TCapabilityList& list);
int32_t GetMaxCapabilityValue(const TCapabilityList& list); // -1 for an empty list

// The smallest value that reaches `wanted`, else the largest below it; 0 for an empty list.
int32_t ChooseNearestValue(const TCapabilityList& list, int32_t wanted);

bool IsInRange(int32_t value, TValueRange range);
int32_t PreviousPowerOfTwo(int32_t value); // strictly below the value; at least 1

// The values of a model that does not report its own. Each replaces the list and answers the number of values.
int FillDefaultRotations(TCapabilityList& list);
int FillDefaultQualities(TCapabilityList& list);
int FillFrameRates(TCapabilityList& list, bool withUnlimited);
int FillBitRates(TCapabilityList& list, TValueRange range, bool withUnlimited);
