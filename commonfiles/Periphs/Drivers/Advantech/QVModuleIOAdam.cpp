#include "Periphs/Drivers/Advantech/QVModuleIOAdam.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

namespace
{

// What the client says of a request that failed, for the operator.
TLinkFault DescribeFailure(const CQVModbusClient& client)
{
    if (!client.IsConnected())
        return {LinkFault::Closed};
    if (client.GetLastErrorText() == "Timeout")
        return {LinkFault::TimedOut};
    return {LinkFault::Refusal, client.GetLastErrorText()};
}

} // namespace

CQVModuleIOAdam::CQVModuleIOAdam()
{
    GetThread().SetIdleTimeout(kPollPeriodMs);
}

bool CQVModuleIOAdam::Connect()
{
    const CQVPeriphBasic* device = GetPeriph();
    if (!device)
        return false;
    m_pollPause = {};
    m_taken.assign(GetOutputs().size(), std::nullopt);
    if (m_client.Connect(device->GetAddress(), device->GetPort()))
        return true;
    SetFault({m_client.GetConnectFault()});
    if (!IsStopRequested())
        QV_WARNING("io", "%s : no Modbus connection", device->GetLabel().c_str());
    return false;
}

bool CQVModuleIOAdam::Disconnect()
{
    m_client.Disconnect();
    return true;
}

bool CQVModuleIOAdam::Process()
{
    if (m_pollPause.IsExpired())
    {
        m_pollPause.Start(kPollPeriodMs);
        if (!ReadInputs())
            Fail("read");
        else if (!DriveOutputs())
            Fail("write");
        else
        {
            SetConnected(true);
            RestartTimeout();
        }
        m_client.TransferFlowStat(GetFlowStat());
    }
    GetThread().WakeWithinClock(m_pollPause.GetRemaining());
    return false;
}

bool CQVModuleIOAdam::ReadInputs()
{
    const std::vector<CQVInputLogic*>& inputs = GetInputs();
    if (inputs.empty())
        return true;
    const std::unique_ptr<bool[]> coils = std::make_unique<bool[]>(inputs.size()); // a vector<bool> holds no bools
    if (!m_client.ReadCoils(kFirstInputCoil, std::span(coils.get(), inputs.size())))
        return false;
    for (size_t index = 0; index < inputs.size(); ++index)
        inputs[index]->SetRawValue(coils[index] ? 1 : 0);
    return true;
}

bool CQVModuleIOAdam::DriveOutputs()
{
    const std::vector<CQVOutputLogic*>& outputs = GetOutputs();
    m_taken.resize(outputs.size());
    std::vector<std::optional<bool>> wanted;
    for (const CQVOutputLogic* output : outputs)
        wanted.push_back(output->IsRawUndefined() ? std::nullopt : std::optional(output->GetRawValue() != 0));

    for (size_t first = 0; first < outputs.size();)
    {
        if (!wanted[first])
        {
            ++first;
            continue;
        }
        size_t end = first;
        bool changed = false;
        const std::unique_ptr<bool[]> coils = std::make_unique<bool[]>(outputs.size() - first);
        for (; end < outputs.size() && wanted[end]; ++end)
        {
            changed |= m_taken[end] != wanted[end];
            coils[end - first] = *wanted[end];
        }
        if (changed)
        {
            const auto address = static_cast<uint16_t>(kFirstOutputCoil + first);
            if (!m_client.WriteCoils(address, std::span<const bool>(coils.get(), end - first)))
                return false;
            std::copy(wanted.begin() + static_cast<ptrdiff_t>(first), wanted.begin() + static_cast<ptrdiff_t>(end),
                      m_taken.begin() + static_cast<ptrdiff_t>(first));
        }
        first = end;
    }
    return true;
}

void CQVModuleIOAdam::Fail(std::string_view exchange)
{
    TLinkFault fault = DescribeFailure(m_client);
    if (!IsStopRequested())
        QV_WARNING("io", "%s : Modbus %.*s of the coils failed (%s), connecting again", GetPeriph()->GetLabel().c_str(),
                   QV_TEXT(exchange), m_client.IsConnected() ? m_client.GetLastErrorText().c_str() : "connection lost");
    SetFault(std::move(fault));
    EndConnection();
}
