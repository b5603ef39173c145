#include "Periphs/Capabilities/Resolutions.h"

#include "System/Text/Format.h"

#include <cstdio>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace
{

struct Entry
{
    int32_t width;
    int32_t height;
    const char* label = nullptr; // "WxH" when there is none
};

// Configurations store the ids, so entries are only ever appended.
// clang-format off
constexpr std::array<Entry, kResolutionCount> kResolutions{{
    {160, 120}, {160, 128}, {176, 144}, {176, 144, "QCIF"}, {240, 180}, // 0
    {256, 192}, {320, 240}, {320, 256}, {352, 288}, {352, 288, "CIF"}, // 5
    {384, 288}, {480, 360}, {640, 480}, {640, 480, "640x480 (part)"}, {640, 515}, // 10
    {704, 288}, {704, 288, "2CIF"}, {704, 576}, {704, 480, "2CIFEXP"}, {704, 576, "4CIF"}, // 15
    {720, 576}, {768, 576}, {800, 600}, {800, 600, "800x600 (part)"}, {960, 600}, // 20
    {1024, 768}, {1024, 768, "1024x768 (part)"}, {1280, 960}, {1280, 1024}, {1600, 1200}, // 25
    {1920, 1200}, {2048, 1536}, {400, 296}, {200, 144}, {320, 180}, // 30
    {480, 270}, {800, 450}, {1280, 720}, {1920, 1080}, {720, 480}, // 35
    {704, 480}, {704, 240}, {352, 240}, {176, 120}, {192, 144}, // 40
    {640, 240}, {768, 288}, {640, 360}, {1280, 800}, {1024, 640}, // 45
    {800, 500}, {640, 400}, {480, 300}, {320, 200}, {1600, 1184}, // 50
    {800, 592}, {2560, 1600}, {640, 512}, {2560, 1920}, {1600, 900}, // 55
    {720, 288}, {160, 112}, {160, 90}, {240, 135}, {1280, 480}, // 60
    {160, 100}, {176, 240}, {176, 288}, {320, 176}, {320, 192}, // 65
    {640, 368}, {800, 480}, {1024, 576}, {1280, 920}, {1824, 1376}, // 70
    {3648, 2752}, {192, 192}, {256, 256}, {384, 384}, {512, 512}, // 75
    {768, 768}, {1056, 1056}, {1280, 1280}, {1536, 1536}, {721, 576, "D1"}, // 80
    {640, 480, "VGA"}, {384, 216}, {1360, 768}, {1600, 904}, {736, 480}, // 85
    {2032, 1920}, {2592, 1458}, {2592, 1944}, {1920, 1440}, {1376, 768}, // 90
    {1440, 912}, {1680, 1056}, {1440, 1080}, {960, 540}, {640, 352}, // 95
    {480, 272}, {320, 120}, {480, 180}, {960, 360}, {1600, 600}, // 100
    {320, 240, "QVGA"}, {960, 768}, {380, 270}, {1024, 768, "XGA"}, {1536, 1152, "16CIF"}, // 105
    {640, 160}, {1280, 320}, {1536, 384}, {320, 320}, {640, 640}, // 110
    {1088, 1088}, {1200, 900}, {400, 300}, {1920, 1920}, {1920, 480}, // 115
    {3840, 2160}, {960, 576}, {320, 184}, {2032, 1939}, {256, 144}, // 120
    {512, 288}, {768, 432}, {1920, 1536}, {720, 720}, {854, 480}, // 125
    {1400, 1050}, {960, 720}, {2640, 2640}, {2880, 2160}, {1792, 1792}, // 130
    {1536, 864}, {800, 448}, {480, 352}, {2688, 800}, {3584, 504}, // 135
    {3072, 2048}, {2688, 1520}, {2560, 1440}, {2304, 1296}, {2536, 1920}, // 140
    {3072, 1728}, {2560, 2048}, {4000, 3000}, {4096, 2160}, {4608, 2592}, // 145
    {4944, 3280}, {6016, 4008}, {7360, 4128}, {2688, 1512}, {1920, 720}, // 150
}};
// clang-format on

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
    for (ResolutionId id = 0; id < kResolutionCount; ++id)
    {
        if (GetResolution(id).label == label)
            return id;
    }
    return kNoResolution;
}

TCapabilityList SizeList(std::span<const std::string_view> labels)
{
    TCapabilityList list;
    for (const std::string_view label : labels)
    {
        const ResolutionId id = FindResolutionId(label);
        if (id == kNoResolution)
            throw std::invalid_argument("a size table names the unknown size \"" + std::string(label) + "\"");
        if (CapabilityListContains(id, list))
            throw std::invalid_argument("a size table names \"" + std::string(label) + "\" twice");
        list.Add(id);
    }
    return list;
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
