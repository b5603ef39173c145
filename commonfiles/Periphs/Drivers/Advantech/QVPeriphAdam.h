// The Advantech ADAM modules: digital inputs and relays with no video, read and driven over Modbus/TCP by their I/O module
// (QVModuleIOAdam.h). The device's port is the Modbus port. Each model class has the inputs and relays of its data sheet; the
// generic class has 16 of each, the most that the coil map of the family gives. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/QVPeriphModel.h"

class CQVPeriphAdamBasic : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x04010000;
    static constexpr uint16_t kModbusPort = 502;

    CQVPeriphAdamBasic();

    std::string_view GetClassName() const override { return "CQVPeriphAdamBasic"; }
    CQVModuleIOBasic* CreateModuleIO() override;

protected:
    CQVPeriphAdamBasic(PeriphType type, std::string_view name, TIOCaps io);
};

class CQVPeriphAdam6066 : public CQVPeriphAdamBasic
{
public:
    static constexpr PeriphType kType = 0x04010001;
    CQVPeriphAdam6066() : CQVPeriphAdamBasic(kType, "Advantech ADAM-6066", {.inputs = 6, .outputs = 6}) {}
    std::string_view GetClassName() const override { return "CQVPeriphAdam6066"; }
};

class CQVPeriphAdam6050 : public CQVPeriphAdamBasic
{
public:
    static constexpr PeriphType kType = 0x04010002;
    CQVPeriphAdam6050() : CQVPeriphAdamBasic(kType, "Advantech ADAM-6050", {.inputs = 12, .outputs = 6}) {}
    std::string_view GetClassName() const override { return "CQVPeriphAdam6050"; }
};

class CQVPeriphAdam6250 : public CQVPeriphAdamBasic
{
public:
    static constexpr PeriphType kType = 0x04010003;
    CQVPeriphAdam6250() : CQVPeriphAdamBasic(kType, "Advantech ADAM-6250", {.inputs = 8, .outputs = 7}) {}
    std::string_view GetClassName() const override { return "CQVPeriphAdam6250"; }
};
