#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Linkcom/QVPeriphLinkcom.h"

// The door phone sends one to five pictures a second.
TDriverRows ListLinkcomRows()
{
    const DeviceMaker make = [] {
        const TVideoCodecCaps caps{
            .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 5)};
        return std::make_unique<CQVPeriphLinkcom>(TDeviceModel{.type = 0x01140001,
                                                               .name = "Linkcom Slim IP Door Phone",
                                                               .firstStream = {{kCodecMJPEG, caps}},
                                                               .secondStream = {{kCodecMJPEG, caps}},
                                                               .sipAudio = true});
    };
    return {.types = {{0x01140001, make}}, .rules = {{BrandIndex::Linkcom, AnyModel(), make}}};
}
