// The BlueEyeVideo counter, which the network search finds whatever model it announces.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/BlueEyeVideo/QVPeriphBlueEyeVideoBTOP.h"

TDriverRows ListBlueEyeVideoRows()
{
    const DeviceMaker make = MakeDevice<CQVPeriphBlueEyeVideoBTOP>;
    return {.types = {{CQVPeriphBlueEyeVideoBTOP::kType, make}}, .rules = {{BrandIndex::BlueEyeVideo, AnyModel(), make}}};
}
