#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Siqura/QVPeriphSiqura.h"

namespace
{

constexpr PeriphType kHsd820h1Type = 0x01220001;

const TDeviceModel kModels[] = {{.type = kHsd820h1Type, .name = "Siqura HSD820H1"}};

TDeviceModel Describe(const TDeviceModel& row)
{
    TDeviceModel model = WithSameStreams(row, {kCodecH264, kCodecMPEG4, kCodecMJPEG});
    model.streamCounts = {2, 2};
    model.rotations = {0, 180};
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphSiqura, Describe>, "a Siqura type code"};

} // namespace

TDriverRows ListSiquraRows()
{
    return kRows.List({
        {BrandIndex::Siqura, ModelContains({"HSD820H1"}), kRows.Maker(kHsd820h1Type)},
    });
}
