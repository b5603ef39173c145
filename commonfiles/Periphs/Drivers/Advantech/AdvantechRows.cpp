// The Advantech modules, and the model names that the network search finds them by.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Advantech/QVPeriphAdam.h"

// The types table makes a device from its type number, the rules from the brand and model name
// that a search finds. The generic module has a type but no rule, so a search rule here leads only
// to a specific model.
TDriverRows ListAdvantechRows()
{
    return {.types = {{CQVPeriphAdamBasic::kType, MakeDevice<CQVPeriphAdamBasic>},
                      {CQVPeriphAdam6066::kType, MakeDevice<CQVPeriphAdam6066>},
                      {CQVPeriphAdam6050::kType, MakeDevice<CQVPeriphAdam6050>},
                      {CQVPeriphAdam6250::kType, MakeDevice<CQVPeriphAdam6250>}},
            .rules = {{BrandIndex::Advantech, ModelContains({"ADAM6066"}), MakeDevice<CQVPeriphAdam6066>},
                      {BrandIndex::Advantech, ModelContains({"ADAM6050"}), MakeDevice<CQVPeriphAdam6050>},
                      {BrandIndex::Advantech, ModelContains({"ADAM6250"}), MakeDevice<CQVPeriphAdam6250>}}};
}
