#include "Periphs/Drivers/FiberSensys/QVPeriphFiberSensysAPI.h"

#include "System/Config/SettingsArchive.h"

void CQVPeriphFiberSensysAPI::ExchangeDriverKeys(SettingsArchive& archive)
{
    archive.Value({"CONFIG_TYPENAME", ""}, GetDescriptor().identity.name);
}
