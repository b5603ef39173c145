#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Plustek/QVPeriphPlustekP1.h"

// The camera is not configured; its stream is JPEG, one kept a period at the slow rates.
TDriverRows ListPlustekRows()
{
    const DeviceMaker make = [] {
        const TVideoCodecCaps caps{
            .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
        return std::make_unique<CQVPeriphPlustekP1>(TDeviceModel{.type = 0x01030001,
                                                                 .name = "PlusTek Opticam P1",
                                                                 .firstStream = {{kCodecMJPEG, caps}},
                                                                 .secondStream = {{kCodecMJPEG, caps}}});
    };
    return {.types = {{0x01030001, make}}, .rules = {{BrandIndex::PlusTek, AnyModel(), make}}};
}
