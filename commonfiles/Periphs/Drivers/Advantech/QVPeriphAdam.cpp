/*
 * Sets up a device without channels or streams on the Modbus port; its exchange with the module is
 * left to the CQVModuleIOAdam that CreateModuleIO attaches.
 */
#include "Periphs/Drivers/Advantech/QVPeriphAdam.h"

#include "Periphs/Drivers/Advantech/QVModuleIOAdam.h"

CQVPeriphAdamBasic::CQVPeriphAdamBasic() : CQVPeriphAdamBasic(kType, "Advantech ADAM (Modbus TCP)", {.inputs = 16, .outputs = 16})
{
}

CQVPeriphAdamBasic::CQVPeriphAdamBasic(PeriphType type, std::string_view name, TIOCaps io)
    : CQVPeriphModel({.type = type, .name = std::string(name), .channelCount = 0, .streamCounts = {}, .io = io})
{
    SetPort(kModbusPort);
    SetOffersDefaultParameters(false); // it has no streams to keep settings of
}

CQVModuleIOBasic* CQVPeriphAdamBasic::CreateModuleIO()
{
    return Attach(std::make_unique<CQVModuleIOAdam>());
}
