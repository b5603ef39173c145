#include "Periphs/Drivers/Bosch/QVModuleIOBosch.h"

#include "Periphs/Drivers/Bosch/QVPeriphBosch.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kPollPeriodMs = 500;
constexpr uint32_t kErrorPauseMs = 5000;
constexpr uint32_t kReplyMs = 5000;

} // namespace

bool CQVModuleIOBosch::Connect()
{
    m_device.ConfigureRcpClient(m_inputClient);
    m_device.ConfigureRcpClient(m_outputClient);
    m_outputStates.assign(GetOutputs().size(), std::nullopt);
    m_pollPeriod = {};
    m_errorPause = {};
    return true;
}

bool CQVModuleIOBosch::Disconnect()
{
    m_inputClient.Disconnect();
    m_outputClient.Disconnect();
    return true;
}

bool CQVModuleIOBosch::Process()
{
    if (!m_errorPause.IsExpired())
    {
        GetThread().WakeWithin(m_errorPause.GetRemaining());
        return false;
    }
    bool answered = true;
    if (m_pollPeriod.IsExpired())
    {
        m_pollPeriod.Start(kPollPeriodMs);
        answered = ReadInputs();
    }
    answered = answered && FollowOutputs();
    m_inputClient.TransferFlowStat(GetFlowStat());
    m_outputClient.TransferFlowStat(GetFlowStat());
    if (!answered)
        EnterErrorState();
    else
    {
        SetConnected(true);
        RestartTimeout();
        GetThread().WakeWithin(m_pollPeriod.GetRemaining());
    }
    return false;
}

bool CQVModuleIOBosch::Exchange(CQVRCPPlusClient& client, const TRCPPlusCommand& command, TRCPResult& result)
{
    return Ask(client, command, result) && result.error == TRCPResult::kSuccess;
}

// True when the device answered with a result, its own error code included.
bool CQVModuleIOBosch::Ask(CQVRCPPlusClient& client, const TRCPPlusCommand& command, TRCPResult& result)
{
    TRCPPlusCommand reply;
    return client.SendCommand(command) && client.WaitReply(reply, result, kReplyMs) && result.error != TRCPResult::kNoResult;
}

// A device that refuses the read of one input no longer gives that input, which is undefined while the others go on being read.
bool CQVModuleIOBosch::ReadInputs()
{
    for (size_t index = 0; index < GetInputs().size(); ++index)
    {
        TRCPResult result;
        if (!Ask(m_inputClient,
                 {.command = kReadInput, .direction = RCPDirection::Read, .number = static_cast<uint16_t>(index + 1)}, result))
            return false;
        CQVInputLogic& input = *GetInputs()[index];
        if (result.error == TRCPResult::kSuccess)
            input.SetRawValue(result.value != 0);
        else
            input.SetRawUndefined(true);
    }
    return true;
}

// A point that nothing drives leaves its output alone.
bool CQVModuleIOBosch::FollowOutputs()
{
    for (size_t index = 0; index < GetOutputs().size(); ++index)
    {
        const CQVOutputLogic& output = *GetOutputs()[index];
        if (output.IsRawUndefined())
            continue;
        const bool wanted = output.GetRawValue() != 0;
        if (m_outputStates[index] == wanted)
            continue;
        TRCPResult result;
        if (!Exchange(m_outputClient,
                      {.command = kWriteOutput,
                       .direction = RCPDirection::Write,
                       .number = static_cast<uint16_t>(index + 1),
                       .payload = wanted ? "1" : "0"},
                      result))
        {
            m_outputStates[index].reset();
            return false;
        }
        m_outputStates[index] = wanted;
    }
    return true;
}

void CQVModuleIOBosch::EnterErrorState()
{
    if (!IsStopRequested())
        QV_WARNING("io", "%s : RCP+ inputs and outputs not answered, again in 5 s", m_device.GetLabel().c_str());
    for (CQVInputLogic* input : GetInputs())
        input->SetRawUndefined(true);
    m_outputStates.assign(GetOutputs().size(), std::nullopt);
    m_errorPause.Start(kErrorPauseMs);
    GetThread().WakeWithin(kErrorPauseMs);
}
