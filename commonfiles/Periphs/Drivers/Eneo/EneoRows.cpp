#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Eneo/QVPeriphEneo.h"

TDriverRows ListEneoRows()
{
    const DeviceMaker make = [] {
        const TVideoCodecCaps caps{.resolutions = SizeList({"720x576", "720x288", "352x288"}),
                                   .qualities = kVendorQualities,
                                   .frameRates = RateRange(1, 30)};
        return std::make_unique<CQVPeriphEneo>(TDeviceModel{.type = 0x01170001,
                                                            .name = "eneo ENC-501L",
                                                            .firstStream = {{kCodecMJPEG, caps}},
                                                            .secondStream = {{kCodecMJPEG, caps}}});
    };
    return {.types = {{0x01170001, make}}, .rules = {{BrandIndex::Eneo, ModelEquals({"LC-7214"}), make}}};
}
