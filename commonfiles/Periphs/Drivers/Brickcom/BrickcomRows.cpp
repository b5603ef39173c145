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

DeviceMaker Maker(PeriphType type)
{
    return MakerOf<CQVPeriphBrickcom>(GetRow(kModels, type, &TDeviceModel::type, "a Brickcom type code"), Describe);
}

} // namespace

TDriverRows ListBrickcomRows()
{
    TDriverRows rows;
    for (const TDeviceModel& row : kModels)
        rows.types.push_back({row.type, MakerOf<CQVPeriphBrickcom>(row, Describe)});
    rows.rules = {
        {BrandIndex::Brickcom, ModelEquals({"VD-100Ae"}), Maker(kVd100aType)},
    };
    return rows;
}
