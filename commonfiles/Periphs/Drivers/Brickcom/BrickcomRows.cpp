// The Brickcom model, and the model name that finds it.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Brickcom/QVPeriphBrickcom.h"

namespace
{

constexpr PeriphType kVd100aType = 0x01180001;

std::unique_ptr<CQVPeriphBasic> MakeVd100a()
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    const std::vector<TVideoCodecModel> codecs = SameCaps({kCodecMJPEG, kCodecMPEG4, kCodecH264}, caps);
    return std::make_unique<CQVPeriphBrickcom>(
        TDeviceModel{.type = kVd100aType, .name = "Brickcom VD-100Ae", .firstStream = codecs, .secondStream = codecs});
}

} // namespace

TDriverRows ListBrickcomRows()
{
    return {.types = {{kVd100aType, MakeVd100a}}, .rules = {{BrandIndex::Brickcom, ModelEquals({"VD-100Ae"}), MakeVd100a}}};
}
