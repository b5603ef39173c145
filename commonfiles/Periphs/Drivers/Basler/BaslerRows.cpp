// The Basler model, and the model names that find it.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Basler/QVPeriphBasler.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kBip640Type = 0x01230001;

const TDeviceModel kModels[] = {{.type = kBip640Type, .name = "Basler BIP2-640c-dn"}};

TDeviceModel Describe(const TDeviceModel& row)
{
    TDeviceModel model = WithSameStreams(row, {kCodecMJPEG, kCodecMPEG4, kCodecH264});
    model.rotations = {0, 90, 180, 270};
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphBasler, Describe>, "a Basler type code"};

} // namespace

TDriverRows ListBaslerRows()
{
    return kRows.List({
        {BrandIndex::Basler, ModelContains({"BIP-2"}), kRows.Maker(kBip640Type)},
    });
}
