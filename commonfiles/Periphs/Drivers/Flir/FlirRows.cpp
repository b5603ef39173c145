#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Flir/QVPeriphFlir.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kF612 = 0x011e0001;
constexpr PeriphType kNG1500TH = 0x01110009;

const TDeviceModel kModels[] = {{.type = kF612, .name = "FLIR F-612"}, {.type = kNG1500TH, .name = "NG 1500TH"}};

// Nothing sets the camera's encoder: the SDP tells which of the two the frames are.
DeviceMaker Maker(PeriphType type)
{
    return MakerOf<CQVPeriphFlir>(GetRow(kModels, type, &TDeviceModel::type, "a FLIR type code"), DescribeGenericH264AndMjpeg);
}

} // namespace

TDriverRows ListFlirRows()
{
    TDriverRows rows;
    for (const TDeviceModel& row : kModels)
        rows.types.push_back({row.type, MakerOf<CQVPeriphFlir>(row, DescribeGenericH264AndMjpeg)});
    rows.rules = {
        {BrandIndex::FLIR, ModelContains({"flir612"}), Maker(kF612)},
        {BrandIndex::NG, ModelEquals({"NG-1500TH"}), Maker(kNG1500TH)},
    };
    return rows;
}
