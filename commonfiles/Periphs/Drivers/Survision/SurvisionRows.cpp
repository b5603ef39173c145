#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Survision/QVPeriphSurvision.h"

// The camera is not configured: it pushes JPEG or MPEG-4 as it is set up, and the lists only say which.
TDriverRows ListSurvisionRows()
{
    const DeviceMaker make = [] {
        const TVideoCodecCaps caps{
            .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
        const std::vector<TVideoCodecModel> codecs = SameCaps({kCodecMJPEG, kCodecMPEG4}, caps);
        return std::make_unique<CQVPeriphSurvision>(
            TDeviceModel{.type = 0x01250001, .name = "SURVISION (NPP V1.30)", .firstStream = codecs, .secondStream = codecs});
    };
    return {.types = {{0x01250001, make}}, .rules = {{BrandIndex::Survision, AnyModel(), make, "SURVISION - "}}};
}
