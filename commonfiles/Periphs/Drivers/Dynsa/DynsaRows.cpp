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
    return WithSameStreams(row, {kCodecMJPEG, kCodecH264});
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphDynsa, Describe>, "a Dynsa type code"};

} // namespace

TDriverRows ListDynsaRows()
{
    return kRows.List();
}
