#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Mobotix/QVPeriphMobotix.h"

namespace
{

enum class MobotixLenses
{
    One,
    Twin,       // the camera, the left or the right lens
    Hemispheric // the full circle, the corrected view or the panorama
};

struct TMobotixModel
{
    PeriphType type;
    std::string_view name;
    MobotixLenses lenses;
    bool fullSensorFirst;
    std::vector<std::string_view> announced; // the beginnings of the texts that a search finds
};

// The lenses of each model are those of the vendor's public data sheets; where a family mixes them, one.
const TMobotixModel kModels[] = {
    {0x01040000, "MOBOTIX", MobotixLenses::One, false, {}},
    {0x01040001, "MOBOTIX M12/D12", MobotixLenses::Twin, false, {"M12", "D12", "V12"}},
    {0x01040002, "MOBOTIX M22/D22", MobotixLenses::One, false, {"M22", "D22"}},
    {0x01040003, "MOBOTIX Q22M", MobotixLenses::Hemispheric, false, {"Q22"}},
    {0x01040004, "MOBOTIX M24/D24", MobotixLenses::Twin, false, {"M24", "D24"}},
    {0x01040005, "MOBOTIX Q24M", MobotixLenses::Hemispheric, false, {"Q24"}},
    {0x01040006, "MOBOTIX T24", MobotixLenses::One, false, {"T24"}},
    {0x01040007, "MOBOTIX M14/D14", MobotixLenses::Twin, false, {"D14", "S14", "V14"}},
    {0x01040008, "MOBOTIX M15/D15/S15", MobotixLenses::Twin, true, {"M15", "D15", "S15", "V15"}},
    {0x0104000a, "MOBOTIX c25/i25", MobotixLenses::Hemispheric, true, {"c25", "i25"}},
    {0x0104000b, "MOBOTIX Q25", MobotixLenses::Hemispheric, true, {"Q25"}},
    {0x0104000c, "MOBOTIX T25", MobotixLenses::One, true, {"T25"}},
    {0x0104000d, "MOBOTIX M25/D25", MobotixLenses::One, true, {"M25", "D25"}},
};

constexpr PeriphType kM15Alias = 0x01040009; // an older code of the M15/D15/S15
constexpr PeriphType kM12D12 = 0x01040001;   // the one whose rotation names both images

TCapabilityList DisplayModes(MobotixLenses lenses)
{
    switch (lenses)
    {
    case MobotixLenses::One: return {};
    case MobotixLenses::Twin: {
        TCapabilityList modes = RateRange(24, 41);
        for (const int32_t mode : {3, 4, 5, 6})
            modes.Add(mode);
        return modes;
    }
    case MobotixLenses::Hemispheric: return {1, 2, 7, 9, 10, 23};
    }
    return {};
}

TDeviceModel Describe(const TMobotixModel& model)
{
    TCapabilityList sizes = GenericVendorSizes();
    if (model.fullSensorFirst)
        sizes = SortedSizeList({"2592x1944", "2048x1536", "1920x1080", "1280x960", "1280x720", "800x600", "640x480", "320x240"});
    const TVideoCodecCaps mjpeg{.resolutions = sizes, .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    TVideoCodecCaps mxpeg = mjpeg;
    mxpeg.gov = true;
    const std::vector<TVideoCodecModel> codecs{{kCodecMxPEG, mxpeg}, {kCodecMJPEG, mjpeg}};
    return {.type = model.type,
            .name = std::string(model.name),
            .streamCounts = {2, 2},
            .displayModes = DisplayModes(model.lenses),
            .rotations = {0, 180},
            .firstStream = codecs,
            .secondStream = codecs,
            .sipAudio = true};
}

DeviceMaker Maker(const TMobotixModel& model)
{
    return [&model] { return std::make_unique<CQVPeriphMobotix>(Describe(model), model.type == kM12D12, model.fullSensorFirst); };
}

} // namespace

TDriverRows ListMobotixRows()
{
    TDriverRows rows{.types = {}};
    for (const TMobotixModel& model : kModels)
    {
        rows.types.push_back({model.type, Maker(model)});
        if (model.type == 0x01040008)
            rows.types.push_back({kM15Alias, Maker(model), {}, CatalogueEntry::Hidden});
        if (!model.announced.empty())
            rows.rules.push_back({BrandIndex::Mobotix, ModelBeginsWith(model.announced), Maker(model)});
    }
    return rows;
}
