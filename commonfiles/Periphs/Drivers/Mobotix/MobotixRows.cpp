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
    PeriphType alias = 0; // an older code of the same model
};

constexpr PeriphType kM12D12 = 0x01040001; // the one whose rotation names both images
constexpr PeriphType kM22D22 = 0x01040002;
constexpr PeriphType kQ22M = 0x01040003;
constexpr PeriphType kM24D24 = 0x01040004;
constexpr PeriphType kQ24M = 0x01040005;
constexpr PeriphType kT24 = 0x01040006;
constexpr PeriphType kM14D14 = 0x01040007;
constexpr PeriphType kM15D15S15 = 0x01040008;
constexpr PeriphType kC25I25 = 0x0104000a;
constexpr PeriphType kQ25 = 0x0104000b;
constexpr PeriphType kT25 = 0x0104000c;
constexpr PeriphType kM25D25 = 0x0104000d;
constexpr PeriphType kM15Alias = 0x01040009; // an older code of the M15/D15/S15

using TMobotixRow = TModelRow<TMobotixExtra>;

// The lenses of each model are those of the vendor's public data sheets; where a family mixes them, one.
const TMobotixRow kModels[] = {
    {{.type = 0x01040000, .name = "MOBOTIX"}, {MobotixLenses::One, false}},
    {{.type = kM12D12, .name = "MOBOTIX M12/D12"}, {MobotixLenses::Twin, false}},
    {{.type = kM22D22, .name = "MOBOTIX M22/D22"}, {MobotixLenses::One, false}},
    {{.type = kQ22M, .name = "MOBOTIX Q22M"}, {MobotixLenses::Hemispheric, false}},
    {{.type = kM24D24, .name = "MOBOTIX M24/D24"}, {MobotixLenses::Twin, false}},
    {{.type = kQ24M, .name = "MOBOTIX Q24M"}, {MobotixLenses::Hemispheric, false}},
    {{.type = kT24, .name = "MOBOTIX T24"}, {MobotixLenses::One, false}},
    {{.type = kM14D14, .name = "MOBOTIX M14/D14"}, {MobotixLenses::Twin, false}},
    {{.type = kM15D15S15, .name = "MOBOTIX M15/D15/S15"}, {MobotixLenses::Twin, true, kM15Alias}},
    {{.type = kC25I25, .name = "MOBOTIX c25/i25"}, {MobotixLenses::Hemispheric, true}},
    {{.type = kQ25, .name = "MOBOTIX Q25"}, {MobotixLenses::Hemispheric, true}},
    {{.type = kT25, .name = "MOBOTIX T25"}, {MobotixLenses::One, true}},
    {{.type = kM25D25, .name = "MOBOTIX M25/D25"}, {MobotixLenses::One, true}},
};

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
    const TVideoCodecCaps mjpeg = VendorCaps(sizes);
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

TRowEntry EntryOf(const TMobotixRow& row)
{
    return {.alias = row.extra.alias};
}

const TRowsByType kRows{kModels, MakeRow, "a Mobotix type code", EntryOf};

} // namespace

TDriverRows ListMobotixRows()
{
    constexpr auto mobotix = BrandIndex::Mobotix;
    return kRows.List({
        {mobotix, ModelBeginsWith({"M12", "D12", "V12"}), kRows.Maker(kM12D12)},
        {mobotix, ModelBeginsWith({"M22", "D22"}), kRows.Maker(kM22D22)},
        {mobotix, ModelBeginsWith({"Q22"}), kRows.Maker(kQ22M)},
        {mobotix, ModelBeginsWith({"M24", "D24"}), kRows.Maker(kM24D24)},
        {mobotix, ModelBeginsWith({"Q24"}), kRows.Maker(kQ24M)},
        {mobotix, ModelBeginsWith({"T24"}), kRows.Maker(kT24)},
        {mobotix, ModelBeginsWith({"D14", "S14", "V14"}), kRows.Maker(kM14D14)},
        {mobotix, ModelBeginsWith({"M15", "D15", "S15", "V15"}), kRows.Maker(kM15D15S15)},
        {mobotix, ModelBeginsWith({"c25", "i25"}), kRows.Maker(kC25I25)},
        {mobotix, ModelBeginsWith({"Q25"}), kRows.Maker(kQ25)},
        {mobotix, ModelBeginsWith({"T25"}), kRows.Maker(kT25)},
        {mobotix, ModelBeginsWith({"M25", "D25"}), kRows.Maker(kM25D25)},
    });
}
