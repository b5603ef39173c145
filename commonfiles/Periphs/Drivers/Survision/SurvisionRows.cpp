#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Survision/QVPeriphSurvision.h"

namespace
{

constexpr PeriphType kNppType = 0x01250001;

const TDeviceModel kModels[] = {{.type = kNppType, .name = "SURVISION (NPP V1.30)"}};

// The camera is not configured: it pushes JPEG or MPEG-4 as it is set up, and the lists only say which.
TDeviceModel Describe(const TDeviceModel& row)
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    TDeviceModel model = row;
    model.firstStream = model.secondStream = SameCaps({kCodecMJPEG, kCodecMPEG4}, caps);
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphSurvision, Describe>, "a Survision type code"};

} // namespace

TDriverRows ListSurvisionRows()
{
    TDriverRows rows{.types = kRows.Types()};
    rows.rules = {
        {BrandIndex::Survision, AnyModel(), kRows.Maker(kNppType), "SURVISION - "},
    };
    return rows;
}
