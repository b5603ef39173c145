#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Plustek/QVPeriphPlustekP1.h"

namespace
{

constexpr PeriphType kOpticamP1Type = 0x01030001;

const TDeviceModel kModels[] = {{.type = kOpticamP1Type, .name = "PlusTek Opticam P1"}};

// The camera is not configured; its stream is JPEG, one kept a period at the slow rates.
TDeviceModel Describe(const TDeviceModel& row)
{
    return WithSameStreams(row, {kCodecMJPEG});
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphPlustekP1, Describe>, "a Plustek type code"};

} // namespace

TDriverRows ListPlustekRows()
{
    return kRows.List({
        {BrandIndex::PlusTek, AnyModel(), kRows.Maker(kOpticamP1Type)},
    });
}
