// The Basler model, and the model names that find it.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Basler/QVPeriphBasler.h"

namespace
{

constexpr PeriphType kBip640Type = 0x01230001;

std::unique_ptr<CQVPeriphBasic> MakeBip640()
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    const std::vector<TVideoCodecModel> codecs = SameCaps({kCodecMJPEG, kCodecMPEG4, kCodecH264}, caps);
    return std::make_unique<CQVPeriphBasler>(TDeviceModel{.type = kBip640Type,
                                                          .name = "Basler BIP2-640c-dn",
                                                          .rotations = {0, 90, 180, 270},
                                                          .firstStream = codecs,
                                                          .secondStream = codecs});
}

} // namespace

TDriverRows ListBaslerRows()
{
    return {.types = {{kBip640Type, MakeBip640}}, .rules = {{BrandIndex::Basler, ModelContains({"BIP-2"}), MakeBip640}}};
}
