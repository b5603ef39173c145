#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Mobotix/QVPeriphMobotix.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

enum class MobotixLenses
{
    One,
    Twin,       // the camera, the left or the right lens
    Hemispheric // the full circle, the corrected view or the panorama
};

struct TMobotixExtra
{
    MobotixLenses lenses;
    bool fullSensorFirst;
};

using TMobotixRow = TModelRow<TMobotixExtra>;

// The lenses of each model are those of the vendor's public data sheets; where a family mixes them, one.
const TMobotixRow kModels[] = {
    {{.type = 0x01040000, .name = "MOBOTIX"}, {MobotixLenses::One, false}},
    {{.type = 0x01040001, .name = "MOBOTIX M12/D12"}, {MobotixLenses::Twin, false}},
    {{.type = 0x01040002, .name = "MOBOTIX M22/D22"}, {MobotixLenses::One, false}},
    {{.type = 0x01040003, .name = "MOBOTIX Q22M"}, {MobotixLenses::Hemispheric, false}},
    {{.type = 0x01040004, .name = "MOBOTIX M24/D24"}, {MobotixLenses::Twin, false}},
    {{.type = 0x01040005, .name = "MOBOTIX Q24M"}, {MobotixLenses::Hemispheric, false}},
    {{.type = 0x01040006, .name = "MOBOTIX T24"}, {MobotixLenses::One, false}},
    {{.type = 0x01040007, .name = "MOBOTIX M14/D14"}, {MobotixLenses::Twin, false}},
    {{.type = 0x01040008, .name = "MOBOTIX M15/D15/S15"}, {MobotixLenses::Twin, true}},
    {{.type = 0x0104000a, .name = "MOBOTIX c25/i25"}, {MobotixLenses::Hemispheric, true}},
    {{.type = 0x0104000b, .name = "MOBOTIX Q25"}, {MobotixLenses::Hemispheric, true}},
    {{.type = 0x0104000c, .name = "MOBOTIX T25"}, {MobotixLenses::One, true}},
    {{.type = 0x0104000d, .name = "MOBOTIX M25/D25"}, {MobotixLenses::One, true}},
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

TDeviceModel Describe(const TMobotixRow& row)
{
    TCapabilityList sizes = GenericVendorSizes();
    if (row.extra.fullSensorFirst)
        sizes = SizeList({"2592x1944", "2048x1536", "1920x1080", "1280x960", "1280x720", "800x600", "640x480", "320x240"});
    const TVideoCodecCaps mjpeg{.resolutions = sizes, .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    TVideoCodecCaps mxpeg = mjpeg;
    mxpeg.gov = true;
    const std::vector<TVideoCodecModel> codecs{{kCodecMxPEG, mxpeg}, {kCodecMJPEG, mjpeg}};
    TDeviceModel model = row.model;
    model.streamCounts = {2, 2};
    model.displayModes = DisplayModes(row.extra.lenses);
    model.rotations = {0, 180};
    model.firstStream = model.secondStream = codecs;
    model.sipAudio = true;
    return model;
}

DeviceMaker MakeRow(const TMobotixRow& row)
{
    return [&row] {
        return std::make_unique<CQVPeriphMobotix>(Describe(row), row.model.type == kM12D12, row.extra.fullSensorFirst);
    };
}

const TRowsByType kRows{kModels, MakeRow, "a Mobotix type code"};

} // namespace

TDriverRows ListMobotixRows()
{
    TDriverRows rows{.types = {}};
    for (const TMobotixRow& row : kModels)
    {
        rows.types.push_back({row.model.type, MakeRow(row)});
        if (row.model.type == 0x01040008)
            rows.types.push_back({kM15Alias, MakeRow(row), {}, CatalogueEntry::Hidden});
    }
    constexpr auto mobotix = BrandIndex::Mobotix;
    rows.rules = {
        {mobotix, ModelBeginsWith({"M12", "D12", "V12"}), kRows.Maker(0x01040001)},
        {mobotix, ModelBeginsWith({"M22", "D22"}), kRows.Maker(0x01040002)},
        {mobotix, ModelBeginsWith({"Q22"}), kRows.Maker(0x01040003)},
        {mobotix, ModelBeginsWith({"M24", "D24"}), kRows.Maker(0x01040004)},
        {mobotix, ModelBeginsWith({"Q24"}), kRows.Maker(0x01040005)},
        {mobotix, ModelBeginsWith({"T24"}), kRows.Maker(0x01040006)},
        {mobotix, ModelBeginsWith({"D14", "S14", "V14"}), kRows.Maker(0x01040007)},
        {mobotix, ModelBeginsWith({"M15", "D15", "S15", "V15"}), kRows.Maker(0x01040008)},
        {mobotix, ModelBeginsWith({"c25", "i25"}), kRows.Maker(0x0104000a)},
        {mobotix, ModelBeginsWith({"Q25"}), kRows.Maker(0x0104000b)},
        {mobotix, ModelBeginsWith({"T25"}), kRows.Maker(0x0104000c)},
        {mobotix, ModelBeginsWith({"M25", "D25"}), kRows.Maker(0x0104000d)},
    };
    return rows;
}
