#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Hunt/QVPeriphHunt.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

const TDeviceModel kModels[] = {
    {.type = 0x011b0002, .name = "Hunt HLC-79CD"},
    {.type = 0x011b0003, .name = "Hunt HLV-1WCD"},
    {.type = 0x01210001, .name = "Aliansis SNH-79BD serie B"},
    {.type = 0x01210002, .name = "Aliansis SNH-822CD"},
};

TDeviceModel Describe(const TDeviceModel& row)
{
    TDeviceModel model = DescribeGenericH264AndMjpeg(row);
    model.audioIn = model.audioOut = {kCodecG711Mu};
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphHunt, Describe>, "a Hunt type code"};

} // namespace

// No search starts for these cameras, so they have no model rules.
TDriverRows ListHuntRows()
{
    return kRows.List();
}
