// The Arecont Vision models. They differ only in their names: the sizes are those that the streams' sensor windows know.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Arecont/QVPeriphArecont.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

const TDeviceModel kModels[] = {
    {.type = 0x010a0001, .name = "Arecont Vision AV3100M"},  {.type = 0x010a0002, .name = "Arecont Vision AV2105"},
    {.type = 0x010a0003, .name = "Arecont Vision AV5105DN"}, {.type = 0x010a0004, .name = "Arecont Vision AV8180"},
    {.type = 0x010a0005, .name = "Arecont Vision AV8185"},   {.type = 0x010a0006, .name = "Arecont Vision AV10005DN"},
};

TDeviceModel Describe(const TDeviceModel& row)
{
    const TVideoCodecCaps caps =
        VendorCaps(SizeList({"3648x2752", "2560x1600", "1920x1200", "1824x1376", "1600x1200", "1280x800", "960x600", "800x600"}));
    TDeviceModel model = WithSameStreams(row, {kCodecMJPEG, kCodecH264}, caps);
    model.rotations = {0, 180};
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphArecont, Describe>, "an Arecont type code"};

} // namespace

TDriverRows ListArecontRows()
{
    return kRows.List();
}
