// The inputs and outputs of an Advantech ADAM module, over Modbus/TCP at the device's address and port. The inputs are the coils
// from address 0 and the outputs those from address 16, as many of each as the model has. Every poll reads the inputs, then
// writes the outputs whose point now wants another state than the module last took: each run of neighbouring outputs that
// something drives goes in one request, and an output that nothing drives is left as the module has it.
//
// A refused, malformed, foreign or missing reply is logged once, and ends the connection; the stream base connects again at its
// pace, and the inputs are undefined meanwhile. The device owns the module; everything here belongs to the module's thread, whose
// waits end on a stop.
#pragma once

#include "Network/Protocols/Modbus/QVModbusClient.h"
#include "Periphs/ModuleIO/QVModuleIOBasic.h"

class CQVModuleIOAdam : public CQVModuleIOBasic
{
public:
    static constexpr uint16_t kFirstInputCoil = 0;
    static constexpr uint16_t kFirstOutputCoil = 16;
    static constexpr uint32_t kPollPeriodMs = 100;

    CQVModuleIOAdam();

    std::string_view GetClassName() const override { return "CQVModuleIOAdam"; }

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    bool ReadInputs();
    bool DriveOutputs();
    void Fail(std::string_view exchange);

    CQVModbusClient m_client;
    CQVTimeout m_pollPause;
    std::vector<std::optional<bool>> m_taken; // of each output, the state that the module last confirmed
};
