// The table of frame sizes that drivers list, and configurations store, by id; and the ways to choose among them. Any thread.
#pragma once

#include "Periphs/Capabilities/CapabilityList.h"
#include "Periphs/Capabilities/ResolutionTable.h"
#include "Periphs/StreamSettings.h"

#include <initializer_list>
#include <string_view>

struct TResolution
{
    int32_t width = 0;
    int32_t height = 0;
    std::string label = {};
};

TResolution GetResolution(ResolutionId id);         // 0 x 0 without a label for an id outside the table
TResolution ParseResolution(std::string_view text); // "640x480", "640X480" or a name such as "4CIF"
ResolutionId FindResolutionId(std::string_view label);
ResolutionId FindResolutionIdBySize(int32_t width, int32_t height); // never a named entry

// What is wrong with a list of size labels that a driver writes, if anything.
enum class SizeListFault
{
    None,
    UnknownLabel, // not in the resolution table, so a configuration could not store it
    WrittenTwice,
    TooLong // more than a capability list holds
};

namespace resolution_table
{

// The label of an entry is its name, or "WxH" written as FormatSize writes it.
constexpr bool IsLabelOf(const Entry& entry, std::string_view label)
{
    if (entry.label)
        return label == entry.label;
    const auto takeNumber = [&label](int32_t expected) {
        std::array<char, 12> digits{};
        size_t count = 0;
        for (int32_t rest = expected; count == 0 || rest > 0; rest /= 10)
            digits[count++] = static_cast<char>('0' + rest % 10);
        if (label.size() < count)
            return false;
        for (size_t i = 0; i < count; ++i)
        {
            if (label[i] != digits[count - 1 - i])
                return false;
        }
        label.remove_prefix(count);
        return true;
    };
    if (!takeNumber(entry.width) || label.empty() || label.front() != 'x')
        return false;
    label.remove_prefix(1);
    return takeNumber(entry.height) && label.empty();
}

constexpr ResolutionId FindId(std::string_view label)
{
    for (ResolutionId id = 0; id < kResolutionCount; ++id)
    {
        if (IsLabelOf(kResolutions[static_cast<size_t>(id)], label))
            return id;
    }
    return kNoResolution;
}

// Never defined: a constant list that reaches one of these does not compile, and the name says why.
void SizeListNamesALabelOutsideTheResolutionTable();
void SizeListNamesALabelTwice();
void SizeListIsLongerThanACapabilityList();

} // namespace resolution_table

constexpr SizeListFault FindSizeListFault(std::initializer_list<std::string_view> labels)
{
    if (labels.size() > TCapabilityList::kSize)
        return SizeListFault::TooLong;
    for (auto label = labels.begin(); label != labels.end(); ++label)
    {
        if (resolution_table::FindId(*label) == kNoResolution)
            return SizeListFault::UnknownLabel;
        for (auto earlier = labels.begin(); earlier != label; ++earlier)
        {
            if (*earlier == *label)
                return SizeListFault::WrittenTwice;
        }
    }
    return SizeListFault::None;
}

// The sizes that a driver's table names by label, in the order written. The list is built when the program is compiled, so a
// label that the table does not hold, or one written twice, fails the build: no model offers a size that a configuration could
// not store.
consteval TCapabilityList SizeList(std::initializer_list<std::string_view> labels)
{
    switch (FindSizeListFault(labels))
    {
    case SizeListFault::None: break;
    case SizeListFault::UnknownLabel: resolution_table::SizeListNamesALabelOutsideTheResolutionTable(); break;
    case SizeListFault::WrittenTwice: resolution_table::SizeListNamesALabelTwice(); break;
    case SizeListFault::TooLong: resolution_table::SizeListIsLongerThanACapabilityList(); break;
    }
    TCapabilityList list;
    size_t next = 0;
    for (const std::string_view label : labels)
        list.entries[next++] = resolution_table::FindId(label);
    return list;
}

void SortResolutions(TCapabilityList& ids);                    // from the widest down
ResolutionId GetLargestResolution(const TCapabilityList& ids); // an id outside the table for an empty list
ResolutionId ChooseNearestResolution(const TCapabilityList& ids, const TResolution& target);
ResolutionId ChooseNearestResolutionWithRatio(const TCapabilityList& ids, const TResolution& target, float ratio);

// The nearest of exactly that ratio; when there is none, or it is wider than the limit, the nearest of all.
ResolutionId ChooseResolution(const TCapabilityList& ids, const TResolution& target, const TResolution& limit, float ratio);

std::string GetAspectRatioText(const TResolution& resolution); // "16:9"; empty for a named resolution
int32_t GreatestCommonDivisor(int32_t a, int32_t b);
