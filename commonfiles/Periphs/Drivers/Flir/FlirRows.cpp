#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Flir/QVPeriphFlir.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kF612 = 0x011e0001;
constexpr PeriphType kNG1500TH = 0x01110009;

const TDeviceModel kModels[] = {{.type = kF612, .name = "FLIR F-612"}, {.type = kNG1500TH, .name = "NG 1500TH"}};

// Nothing sets the camera's encoder: the SDP tells which of the two the frames are.
const TRowsByType kRows{kModels, DriverOf<CQVPeriphFlir, DescribeGenericH264AndMjpeg>, "a FLIR type code"};

} // namespace

TDriverRows ListFlirRows()
{
    return kRows.List({
        {BrandIndex::FLIR, ModelContains({"flir612"}), kRows.Maker(kF612)},
        {BrandIndex::NG, ModelEquals({"NG-1500TH"}), kRows.Maker(kNG1500TH)},
    });
}
