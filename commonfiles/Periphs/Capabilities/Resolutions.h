// The table of frame sizes that drivers list, and configurations store, by id; and the ways to choose among them. Any thread.
#pragma once

#include "Periphs/Capabilities/CapabilityList.h"
#include "Periphs/StreamSettings.h"

#include <initializer_list>
#include <span>

inline constexpr ResolutionId kResolutionCount = 155;
inline constexpr ResolutionId kNoResolution = -1;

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

// The sizes that a driver's table names by label, in the order written. A label that the table above does not hold, or one
// written twice, is a fault of the driver's table and throws std::invalid_argument where the table is built, so that no model
// offers a size that a configuration could not store.
TCapabilityList SizeList(std::span<const std::string_view> labels);
inline TCapabilityList SizeList(std::initializer_list<std::string_view> labels)
{
    return SizeList(std::span(labels.begin(), labels.size()));
}

void SortResolutions(TCapabilityList& ids);                    // from the widest down
ResolutionId GetLargestResolution(const TCapabilityList& ids); // an id outside the table for an empty list
ResolutionId ChooseNearestResolution(const TCapabilityList& ids, const TResolution& target);
ResolutionId ChooseNearestResolutionWithRatio(const TCapabilityList& ids, const TResolution& target, float ratio);

// The nearest of exactly that ratio; when there is none, or it is wider than the limit, the nearest of all.
ResolutionId ChooseResolution(const TCapabilityList& ids, const TResolution& target, const TResolution& limit, float ratio);

std::string GetAspectRatioText(const TResolution& resolution); // "16:9"; empty for a named resolution
int32_t GreatestCommonDivisor(int32_t a, int32_t b);
