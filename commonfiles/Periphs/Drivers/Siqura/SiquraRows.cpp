#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Siqura/QVPeriphSiqura.h"

namespace
{

constexpr PeriphType kHsd820h1Type = 0x01220001;

const TDeviceModel kModels[] = {{.type = kHsd820h1Type, .name = "Siqura HSD820H1"}};

TDeviceModel Describe(const TDeviceModel& row)
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    TDeviceModel model = row;
    model.streamCounts = {2, 2};
    model.rotations = {0, 180};
    model.firstStream = model.secondStream = {{kCodecH264, caps}, {kCodecMPEG4, caps}, {kCodecMJPEG, caps}};
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphSiqura, Describe>, "a Siqura type code"};

} // namespace

TDriverRows ListSiquraRows()
{
    TDriverRows rows{.types = kRows.Types()};
    rows.rules = {
        {BrandIndex::Siqura, ModelContains({"HSD820H1"}), kRows.Maker(kHsd820h1Type)},
    };
    return rows;
}
