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
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    TDeviceModel model = row;
    model.streamCounts = {2, 2};
    model.firstStream = model.secondStream = {{kCodecH264, caps}, {kCodecMJPEG, caps}};
    model.audioIn = model.audioOut = {kCodecG711Mu};
    return model;
}

} // namespace

// No search starts for these cameras, so they have no model rules.
TDriverRows ListHuntRows()
{
    TDriverRows rows;
    for (const TDeviceModel& row : kModels)
        rows.types.push_back({row.type, MakerOf<CQVPeriphHunt>(row, Describe)});
    return rows;
}
