// The Brickcom model, and the model name that finds it.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Brickcom/QVPeriphBrickcom.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kVd100aType = 0x01180001;

const TDeviceModel kModels[] = {{.type = kVd100aType, .name = "Brickcom VD-100Ae"}};

TDeviceModel Describe(const TDeviceModel& row)
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    TDeviceModel model = row;
    model.firstStream = model.secondStream = SameCaps({kCodecMJPEG, kCodecMPEG4, kCodecH264}, caps);
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphBrickcom, Describe>, "a Brickcom type code"};

} // namespace

TDriverRows ListBrickcomRows()
{
    TDriverRows rows{.types = kRows.Types()};
    rows.rules = {
        {BrandIndex::Brickcom, ModelEquals({"VD-100Ae"}), kRows.Maker(kVd100aType)},
    };
    return rows;
}
