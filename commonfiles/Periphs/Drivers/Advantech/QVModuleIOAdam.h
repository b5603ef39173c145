// The inputs and outputs of an Advantech ADAM module, over Modbus/TCP at the device's address and port. The inputs are the coils
// from address 0 and the outputs those from address 16, as many of each as the model has. Every poll reads the inputs, then
// writes the outputs whose point now wants another state than the module last took: each run of neighbouring outputs that
// something drives goes in one request, and an output that nothing drives is left as the module has it.
//
// A malformed, foreign or missing reply is logged once, and ends the connection; so does a refused read. The stream base connects
// again at its pace, and the inputs are undefined meanwhile. A refused write (a Modbus exception) leaves the connection as it is:
// the inputs go on being read, the refused outputs read as undefined (their device fault) and are written again at the pace of
// CQVRetryPace, and a warning and a journal record name the first refusal of each episode, until every output is taken again.
// An output that a lost connection kept from the module carries the device fault too, until the module takes it. The device owns
// the module; everything here belongs to the module's thread, whose waits end on a stop.
#pragma once

#include "Network/Protocols/Modbus/QVModbusClient.h"
#include "Periphs/ModuleIO/QVModuleIOBasic.h"
#include "System/QVRetryPace.h"

#include <span>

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
    // False when the connection is over. `changed` are the outputs of the run that something drives anew.
    bool WriteRun(size_t first, size_t end, const bool* coils, std::span<const size_t> changed);
    void ReportRefusedWrite(std::span<const size_t> changed);
    void Fail(std::string_view exchange);
    void MarkUntakenOutputs();

    CQVModbusClient m_client;
    CQVTimeout m_pollPause;
    std::vector<std::optional<bool>> m_taken; // of each output, the state that the module last confirmed
    std::vector<bool> m_refused;              // of each output, whether the module refused its last write
    CQVRetryPace m_writePace;
    CQVTimeout m_writePause;        // before a refused output is written again
    bool m_refusalReported = false; // in this episode of refusals
};
