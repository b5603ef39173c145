#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Eneo/QVPeriphEneo.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kEnc501LType = 0x01170001;

const TDeviceModel kModels[] = {{.type = kEnc501LType, .name = "eneo ENC-501L"}};

TDeviceModel Describe(const TDeviceModel& row)
{
    const TVideoCodecCaps caps{.resolutions = SizeList({"720x576", "720x288", "352x288"}),
                               .qualities = kVendorQualities,
                               .frameRates = RateRange(1, 30)};
    TDeviceModel model = row;
    model.firstStream = model.secondStream = {{kCodecMJPEG, caps}};
    return model;
}

DeviceMaker Maker(PeriphType type)
{
    return MakerOf<CQVPeriphEneo>(GetRow(kModels, type, &TDeviceModel::type, "a Eneo type code"), Describe);
}

} // namespace

TDriverRows ListEneoRows()
{
    TDriverRows rows;
    for (const TDeviceModel& row : kModels)
        rows.types.push_back({row.type, MakerOf<CQVPeriphEneo>(row, Describe)});
    rows.rules = {
        {BrandIndex::Eneo, ModelEquals({"LC-7214"}), Maker(kEnc501LType)},
    };
    return rows;
}
