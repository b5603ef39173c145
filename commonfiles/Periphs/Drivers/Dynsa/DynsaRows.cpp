// The Dynsa model with a driver of its own. The Dynlan 415 speaks the IPCam interface and is driven there.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Dynsa/QVPeriphDynsa.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kDynlan415IrG2Type = 0x011a0002;

const TDeviceModel kModels[] = {{.type = kDynlan415IrG2Type, .name = "Dynsa Dynlan 415 IR G2"}};

TDeviceModel Describe(const TDeviceModel& row)
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    TDeviceModel model = row;
    model.firstStream = model.secondStream = SameCaps({kCodecMJPEG, kCodecH264}, caps);
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphDynsa, Describe>, "a Dynsa type code"};

} // namespace

TDriverRows ListDynsaRows()
{
    TDriverRows rows{.types = kRows.Types()};
    return rows;
}
