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
    const TVideoCodecCaps caps{.resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 5)};
    TDeviceModel model = row;
    model.firstStream = model.secondStream = {{kCodecMJPEG, caps}};
    model.sipAudio = true;
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphLinkcom, Describe>, "a Linkcom type code"};

} // namespace

TDriverRows ListLinkcomRows()
{
    TDriverRows rows{.types = kRows.Types()};
    rows.rules = {
        {BrandIndex::Linkcom, AnyModel(), kRows.Maker(kDoorPhoneType)},
    };
    return rows;
}
