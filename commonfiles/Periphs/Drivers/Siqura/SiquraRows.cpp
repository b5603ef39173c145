#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Siqura/QVPeriphSiqura.h"

TDriverRows ListSiquraRows()
{
    const DeviceMaker make = [] {
        const TVideoCodecCaps caps{
            .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
        const std::vector<TVideoCodecModel> codecs{{kCodecH264, caps}, {kCodecMPEG4, caps}, {kCodecMJPEG, caps}};
        return std::make_unique<CQVPeriphSiqura>(TDeviceModel{.type = 0x01220001,
                                                              .name = "Siqura HSD820H1",
                                                              .streamCounts = {2, 2},
                                                              .rotations = {0, 180},
                                                              .firstStream = codecs,
                                                              .secondStream = codecs});
    };
    return {.types = {{0x01220001, make}}, .rules = {{BrandIndex::Siqura, ModelContains({"HSD820H1"}), make}}};
}
