// The inputs and outputs of a Bosch device over RCP+, with one client for each direction. Inputs are read in turn every 500 ms;
// each output follows the raw side of its point. An input whose read the device refuses is undefined; a command that goes
// unanswered, or a refused output, makes every input undefined for 5 s, after which everything is asked again. The command
// numbers are those of the device's RCP+ examples, not of a published list.
//
// The device owns it; everything here belongs to the module's thread.
#pragma once

#include "Network/Protocols/RCP/QVRCPPlusClient.h"
#include "Periphs/ModuleIO/QVModuleIOBasic.h"

class CQVPeriphBoschONVIF;

class CQVModuleIOBosch : public CQVModuleIOBasic
{
public:
    static constexpr uint16_t kReadInput = 0x01c0;
    static constexpr uint16_t kWriteOutput = 0x01c1;

    explicit CQVModuleIOBosch(const CQVPeriphBoschONVIF& device) : m_device(device) {}

    std::string_view GetClassName() const override { return "CQVModuleIOBosch"; }

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    bool Exchange(CQVRCPPlusClient& client, const TRCPPlusCommand& command, TRCPResult& result);
    bool Ask(CQVRCPPlusClient& client, const TRCPPlusCommand& command, TRCPResult& result);
    bool ReadInputs();
    bool FollowOutputs();
    void EnterErrorState();

    const CQVPeriphBoschONVIF& m_device;
    CQVRCPPlusClient m_inputClient;
    CQVRCPPlusClient m_outputClient;
    std::vector<std::optional<bool>> m_outputStates; // as the device has taken them
    CQVTimeout m_pollPeriod;
    CQVTimeout m_errorPause;
};
