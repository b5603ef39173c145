// The Dynsa model with a driver of its own. The Dynlan 415 speaks the IPCam interface and is driven there.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Dynsa/QVPeriphDynsa.h"

namespace
{

constexpr PeriphType kDynlan415IrG2Type = 0x011a0002;

std::unique_ptr<CQVPeriphBasic> MakeDynlan415IrG2()
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    const std::vector<TVideoCodecModel> codecs = SameCaps({kCodecMJPEG, kCodecH264}, caps);
    return std::make_unique<CQVPeriphDynsa>(TDeviceModel{
        .type = kDynlan415IrG2Type, .name = "Dynsa Dynlan 415 IR G2", .firstStream = codecs, .secondStream = codecs});
}

} // namespace

TDriverRows ListDynsaRows()
{
    return {.types = {{kDynlan415IrG2Type, MakeDynlan415IrG2}}};
}
