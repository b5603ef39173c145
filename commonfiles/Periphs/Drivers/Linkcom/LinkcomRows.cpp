#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Linkcom/QVPeriphLinkcom.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kDoorPhoneType = 0x01140001;

const TDeviceModel kModels[] = {{.type = kDoorPhoneType, .name = "Linkcom Slim IP Door Phone"}};

// The door phone sends one to five pictures a second.
TDeviceModel Describe(const TDeviceModel& row)
{
    TDeviceModel model = WithSameStreams(row, {kCodecMJPEG}, GenericVendorCaps(5));
    model.sipAudio = true;
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphLinkcom, Describe>, "a Linkcom type code"};

} // namespace

TDriverRows ListLinkcomRows()
{
    return kRows.List({
        {BrandIndex::Linkcom, AnyModel(), kRows.Maker(kDoorPhoneType)},
    });
}
