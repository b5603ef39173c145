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
    return WithSameStreams(row, {kCodecMJPEG, kCodecMPEG4, kCodecH264});
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphBrickcom, Describe>, "a Brickcom type code"};

} // namespace

// The rule finds its driver through the type code, so a further model needs a row in kModels as
// well as a rule here, both with the same type.
TDriverRows ListBrickcomRows()
{
    return kRows.List({
        {BrandIndex::Brickcom, ModelEquals({"VD-100Ae"}), kRows.Maker(kVd100aType)},
    });
}
