#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Eneo/QVPeriphEneo.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kEnc501LType = 0x01170001;

const TDeviceModel kModels[] = {{.type = kEnc501LType, .name = "eneo ENC-501L"}};

TDeviceModel Describe(const TDeviceModel& row)
{
    return WithSameStreams(row, {kCodecMJPEG}, VendorCaps(SizeList({"720x576", "720x288", "352x288"})));
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphEneo, Describe>, "a Eneo type code"};

} // namespace

TDriverRows ListEneoRows()
{
    return kRows.List({
        {BrandIndex::Eneo, ModelEquals({"LC-7214"}), kRows.Maker(kEnc501LType)},
    });
}
