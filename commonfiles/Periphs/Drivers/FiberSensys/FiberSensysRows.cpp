// The Fiber SenSys device, which the network search finds whatever model it announces.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/FiberSensys/QVPeriphFiberSensysAPI.h"

TDriverRows ListFiberSensysRows()
{
    const DeviceMaker make = MakeDevice<CQVPeriphFiberSensysAPI>;
    return {.types = {{CQVPeriphFiberSensysAPI::kType, make}},
            .rules = {{BrandIndex::FiberSenSys, AnyModel(), make, "Fiber SenSys "}}};
}
