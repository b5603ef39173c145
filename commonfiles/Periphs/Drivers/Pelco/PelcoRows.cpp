/*
 * Lists three Pelco models that share one driver and one generic H.264 and MJPEG description, and
 * ties each model name to its type code.
 */
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Pelco/QVPeriphPelco.h"

namespace
{

constexpr PeriphType kIMS0C10 = 0x011f0001;
constexpr PeriphType kD5118 = 0x011f0002;
constexpr PeriphType kIL10 = 0x011f0003;

const TDeviceModel kModels[] = {
    {.type = kIMS0C10, .name = "Pelco IMS0C10"},
    {.type = kD5118, .name = "Pelco D5118"},
    {.type = kIL10, .name = "Pelco IL10"},
};

const TRowsByType kRows{kModels, DriverOf<CQVPeriphPelco, DescribeGenericH264AndMjpeg>, "a Pelco type code"};

} // namespace

TDriverRows ListPelcoRows()
{
    // Names are matched without the brand that kModels puts in front, since the first field gives
    // it.
    return kRows.List({
        {BrandIndex::Pelco, ModelEquals({"IMS0C10"}), kRows.Maker(kIMS0C10)},
        {BrandIndex::Pelco, ModelEquals({"D5118"}), kRows.Maker(kD5118)},
        {BrandIndex::Pelco, ModelEquals({"IL10"}), kRows.Maker(kIL10)},
    });
}
