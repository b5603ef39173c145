// The Optex device, made only from its stored code or from the catalogue.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Optex/QVPeriphOptexPIE1.h"

TDriverRows ListOptexRows()
{
    return {.types = {{CQVPeriphOptexPIE1::kType, MakeDevice<CQVPeriphOptexPIE1>}}};
}
