#include "Periphs/Capabilities/ValueTables.h"

#include "System/App/QVDico.h"

#include <algorithm>
#include <array>
#include <span>

namespace
{

constexpr const char* kUndefined = "undefined";
// Translated on display.
constexpr const char* kUnlimited = "Pas de limitation";
constexpr int32_t kFirstRatePerMinute = 1000;

constexpr std::array kStoredCodecs{std::string_view(), kCodecMJPEG,  kCodecMPEG4, kCodecH264, kCodecMxPEG,
                                   kCodecG711A,        kCodecG711Mu, kCodecPCM,   kCodecG726};
constexpr std::array kDecoderCodecs{kCodecPCM, kCodecG711Mu, kCodecG711A, kCodecG726};

// By old code, from 1.
constexpr std::array kOldRotations{0, 180, 90, 270};
constexpr std::array kOldQualities{70, 50, 30, 90, 10};

// Translated on display.
constexpr std::array<std::pair<int32_t, std::string_view>, 5> kQualityLabels{
    {{10, "Très basse"}, {30, "Basse"}, {50, "Moyenne"}, {70, "Haute"}, {90, "Très haute"}}};

struct Brand
{
    std::string_view name;
    std::array<uint16_t, 3> typePrefixes; // the category and vendor bytes of its type codes
};

// In the order of BrandIndex.
constexpr std::array<Brand, static_cast<size_t>(BrandIndex::Count)> kBrands{{
    {"ACTi", {0x0113, 0x0204}},
    {"Advantech", {0x0401}},
    {"Agix", {0x0102, 0x0202}},
    {"Aliansis", {0x0121}},
    {"Arecont Vision", {0x010a}},
    {"AVTECH", {0x0115}},
    {"Axis Communications", {0x0101, 0x0201, 0x0402}},
    {"Basler", {0x0123}},
    {"Bosch", {0x0124, 0x0206}},
    {"BlueEyeVideo", {0x0403}},
    {"Brickcom", {0x0118}},
    {"Canon", {0x0119}},
    {"Digitus", {0x0112}},
    {"D-Link", {0x0105}},
    {"Dynsa", {0x011a}},
    {"tovu", {0x011d}},
    {"eneo", {0x0117}},
    {"Etrovision", {0x011c}},
    {"Fiber SenSys", {}},
    {"FLIR", {0x011e}},
    {"Générique", {0x0107}},
    {"HIKVision", {0x0116}},
    {"Hunt", {0x011b}},
    {"IQinVision", {0x0109}},
    {"Kamatec", {0x0110}},
    {"Linkcom", {0x0114}},
    {"Mobotix", {0x0104}},
    {"NG", {0x0111}},
    {"ONVIF", {0x0120, 0x0205}},
    {"Optex", {}},
    {"Panasonic", {0x010e}},
    {"Pelco", {0x011f}},
    {"PlusTek", {0x0103}},
    {"Samsung", {0x010d}},
    {"Siqura", {0x0122}},
    {"Sony", {0x0108}},
    {"SURVISION", {0x0125}},
    {"Vivotek", {0x0106, 0x0203}},
    {"Zavio", {0x010b}},
}};

// clang-format off
constexpr std::array<std::string_view, 67> kDisplayModes{
    "Mode enregistré sur la caméra", "Full", // 0
    "Normal", "Auto", // 2
    "Right", "Left", // 4
    "Both", "Surround", // 6
    "Overview", "Panorama", // 8
    "Double panorama", "Quad view", // 10
    "<Plafond> Double panorama 2M (16:9)", "<Plafond> Double panorama 1M (16:9)", // 12
    "<Plafond> PTZ à découpage quarte 1,3M (4:3)", "<Plafond> PTZ simple 1,3M (4:3)", // 14
    "<Mur> Panorama 2M (16:9)", "<Mur> Panorama 1M (16:9)", // 16
    "<Mur> PTZ à découpage quarte 1,3M (4:3)", "<Mur> PTZ simple 1,3M (4:3)", // 18
    "<Plafond/Mur> Fisheye 3M (4:3)", "<Plafond/Mur> Fisheye 1,3M (4:3)", // 20
    "<Plafond> Débits à découpage quarte VGA (4:3)", "Panorama/Focus", // 22
    "Left - Full", "Left - Normal", // 24
    "Left - Surround", "Left - Panorama", // 26
    "Left - Panorama/Focus", "Left - Double panorama", // 28
    "Right - Full", "Right - Normal", // 30
    "Right - Surround", "Right - Panorama", // 32
    "Right - Panorama/Focus", "Right - Double panorama", // 34
    "Both - Full", "Both - Normal", // 36
    "Both - Surround", "Both - Panorama", // 38
    "Both - Panorama/Focus", "Both - Double panorama", // 40
    "1O", "1P", // 42
    "2P", "1R", // 44
    "4R", "1280x960 / 640x480 / 320x240", // 46
    "1280x720 / 640x360 / 320x180", "1920x1080 / 960x540 / 480x270", // 48
    "Fisheye", "Dual", // 50
    "Fisheye + Panorama + 3 PTZ", "Quad view", // 52
    "Fisheye", "Double panorama", // 54
    "4K", "Multi-streaming 4K (4:3)", // 56
    "Multi-streaming 4K (16:9)", "Intelligent cropping (Full HD)", // 58
    "Intelligent cropping (VGA)", "E-PTZ", // 60
    "Quad", "Panoramic", // 62
    "Double panoramic", "Corridor", // 64
    "Full panoramic", // 66
};
// clang-format on

std::string GetAt(std::span<const std::string_view> names, int32_t index, std::string_view otherwise)
{
    return std::string(static_cast<size_t>(index) < names.size() ? names[index] : otherwise);
}

int32_t ConvertOldCode(std::span<const int> values, int32_t stored)
{
    return stored >= 1 && static_cast<size_t>(stored) <= values.size() ? values[stored - 1] : stored;
}

} // namespace

std::string GetBrandName(BrandIndex brand)
{
    const auto index = static_cast<size_t>(brand);
    if (index >= kBrands.size())
        return "Unknow";
    return brand == BrandIndex::Generic ? Translate(kBrands[index].name) : std::string(kBrands[index].name);
}

BrandIndex GetBrandIndexOfType(PeriphType type)
{
    const uint32_t prefix = type >> 16;
    const auto found = std::ranges::find_if(
        kBrands, [prefix](const Brand& brand) { return std::ranges::count(brand.typePrefixes, prefix) > 0; });
    return prefix == 0 || found == kBrands.end() ? BrandIndex::None : static_cast<BrandIndex>(found - kBrands.begin());
}

std::string GetCodecName(int32_t index)
{
    return GetAt(kStoredCodecs, index, {});
}

int32_t GetCodecIndex(std::string_view name)
{
    const auto found = std::ranges::find(kStoredCodecs, name);
    return found == kStoredCodecs.end() ? 0 : static_cast<int32_t>(found - kStoredCodecs.begin());
}

std::string GetAudioCodecName(int32_t decoderIndex)
{
    return GetAt(kDecoderCodecs, decoderIndex, {});
}

std::string GetQualityLabel(int32_t quality)
{
    for (const auto& [value, label] : kQualityLabels)
    {
        if (value == quality)
            return Translate(label);
    }
    return kUndefined;
}

std::string GetRotationLabel(int32_t degrees)
{
    return std::ranges::count(kOldRotations, degrees) > 0 ? std::to_string(degrees) + "°" : kUndefined;
}

std::string GetDisplayModeLabel(int32_t mode)
{
    return GetAt(kDisplayModes, mode, kUndefined);
}

std::string GetFrameRateLabel(int32_t rate)
{
    if (rate < 0)
        return kUndefined;
    if (rate == 0)
        return Translate(kUnlimited);
    // From the slow range on, the code is one picture every (code - 100000) seconds.
    if (rate >= kSlowFrameRateBase)
        return std::to_string(rate - kSlowFrameRateBase) + " " + Translate("seconde(s) entre deux images");
    const char* unit = rate >= kFirstRatePerMinute ? "image(s) par minute" : "image(s) par seconde";
    return std::to_string(rate) + " " + Translate(unit);
}

std::string GetBitRateLabel(int32_t kilobits)
{
    if (kilobits == -1)
        return kUndefined;
    return kilobits == 0 ? Translate(kUnlimited) : std::to_string(kilobits) + " kb/s";
}

int32_t ConvertOldRotation(int32_t stored)
{
    return ConvertOldCode(kOldRotations, stored);
}

int32_t ConvertOldQuality(int32_t stored)
{
    return ConvertOldCode(kOldQualities, stored);
}
