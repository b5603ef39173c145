#include "Periphs/Capabilities/Resolutions.h"

#include "System/Text/Format.h"

#include <cstdio>
#include <limits>
#include <numeric>

namespace
{

using resolution_table::Entry;
using resolution_table::kResolutions;

std::string FormatSize(int32_t width, int32_t height)
{
    return Format("%dx%d", width, height);
}

Entry GetEntry(ResolutionId id)
{
    return id >= 0 && id < kResolutionCount ? kResolutions[id] : Entry{0, 0, ""};
}

template <class Predicate>
ResolutionId ChooseNearestIf(const TCapabilityList& ids, const TResolution& target, Predicate eligible)
{
    ResolutionId nearest = kNoResolution;
    int64_t least = std::numeric_limits<int64_t>::max();
    for (const ResolutionId id : ids.GetValues())
    {
        const Entry size = GetEntry(id);
        const int64_t distance = std::abs(int64_t{target.width} - size.width) + std::abs(int64_t{target.height} - size.height);
        if (eligible(size) && distance < least)
        {
            least = distance;
            nearest = id;
        }
    }
    return nearest;
}

} // namespace

void TVideoSettings::SetResolution(ResolutionId id)
{
    resolution = id;
    resolutionText = GetResolution(id).label;
}

TResolution GetResolution(ResolutionId id)
{
    const Entry entry = GetEntry(id);
    return {entry.width, entry.height, entry.label ? entry.label : FormatSize(entry.width, entry.height)};
}

TResolution ParseResolution(std::string_view text)
{
    TResolution result{0, 0, std::string(text)};
    if (const ResolutionId id = FindResolutionId(text == "XVGA" ? "XGA" : text); id != kNoResolution)
    {
        result.width = kResolutions[id].width;
        result.height = kResolutions[id].height;
        return result;
    }
    const char* pattern = text.find('x') != std::string_view::npos ? "%9dx%9d" : "%9dX%9d";
    if (text.find_first_of("xX") != std::string_view::npos)
        std::sscanf(result.label.c_str(), pattern, &result.width, &result.height);
    return result;
}

ResolutionId FindResolutionId(std::string_view label)
{
    return resolution_table::FindId(label);
}

ResolutionId FindResolutionIdBySize(int32_t width, int32_t height)
{
    return FindResolutionId(FormatSize(width, height));
}

void SortResolutions(TCapabilityList& ids)
{
    std::ranges::stable_sort(ids.entries, std::greater{}, [](ResolutionId id) {
        const Entry size = GetEntry(id);
        return std::tuple(id != TCapabilityList::kEmpty, size.width, size.height);
    });
}

ResolutionId GetLargestResolution(const TCapabilityList& ids)
{
    ResolutionId largest = std::numeric_limits<ResolutionId>::max();
    for (const ResolutionId id : ids.GetValues())
    {
        if (GetEntry(id).width >= GetEntry(largest).width && GetEntry(id).height >= GetEntry(largest).height)
            largest = id;
    }
    return largest;
}

ResolutionId ChooseNearestResolution(const TCapabilityList& ids, const TResolution& target)
{
    return ChooseNearestIf(ids, target, [](const Entry&) { return true; });
}

ResolutionId ChooseNearestResolutionWithRatio(const TCapabilityList& ids, const TResolution& target, float ratio)
{
    return ChooseNearestIf(ids, target, [ratio](const Entry& size) {
        return ratio == (size.height == 0 ? 0.0F : static_cast<float>(size.width) / static_cast<float>(size.height));
    });
}

ResolutionId ChooseResolution(const TCapabilityList& ids, const TResolution& target, const TResolution& limit, float ratio)
{
    const ResolutionId id = ChooseNearestResolutionWithRatio(ids, target, ratio);
    return id == kNoResolution || GetEntry(id).width > limit.width ? ChooseNearestResolution(ids, target) : id;
}

std::string GetAspectRatioText(const TResolution& resolution)
{
    const int32_t divisor = GreatestCommonDivisor(resolution.width, resolution.height);
    if (resolution.label.find('x') == std::string::npos || divisor == 0)
        return {};
    return Format("%d:%d", resolution.width / divisor, resolution.height / divisor);
}

int32_t GreatestCommonDivisor(int32_t a, int32_t b)
{
    return std::gcd(a, b);
}
