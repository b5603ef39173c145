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
    return WithSameStreams(row, {kCodecMJPEG, kCodecMPEG4});
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphSurvision, Describe>, "a Survision type code"};

} // namespace

TDriverRows ListSurvisionRows()
{
    return kRows.List({
        {BrandIndex::Survision, AnyModel(), kRows.Maker(kNppType), "SURVISION - "},
    });
}
