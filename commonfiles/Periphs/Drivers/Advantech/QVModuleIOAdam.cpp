/*
 * Keeps one Modbus client in a cycle of polls. Process calls ReadInputs, then DriveOutputs, and
 * hands a false from either to Fail, which ends the connection; a refused write is not such a
 * failure and is settled within WriteRun. m_taken and m_refused run parallel to GetOutputs() and
 * carry the state of the outputs from poll to poll, until Connect clears them.
 */
#include "Periphs/Drivers/Advantech/QVModuleIOAdam.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/JournalComment.h"
#include "System/Log.h"

#include <algorithm>
#include <functional>

namespace
{

// What the client says of a request that failed, for the operator.
TLinkFault DescribeFailure(const CQVModbusClient& client)
{
    using Failure = CQVModbusClient::Failure;
    // A reply of the Foreign kind is shown as a refusal too, with the client's own text.
    switch (client.GetLastFailure())
    {
    case Failure::TimedOut: return {LinkFault::TimedOut};
    case Failure::Malformed: return {LinkFault::Malformed};
    case Failure::Exception:
    case Failure::Foreign: return {LinkFault::Refusal, client.GetLastErrorText()};
    case Failure::None:
    case Failure::Closed: break;
    }
    return {LinkFault::Closed};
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
    // Forgetting what was taken makes the first poll write every driven output again, whatever the
    // module did while it was away.
    m_taken.assign(GetOutputs().size(), std::nullopt);
    m_refused.assign(GetOutputs().size(), false);
    m_writePause = {};
    if (m_client.Connect(device->GetAddress(), device->GetPort()))
        return true;
    SetFault({m_client.GetConnectFault()});
    MarkUntakenOutputs();
    // A stop can also cut the attempt short, and that deserves no warning.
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
        // Started before the exchange, so its duration counts in the period: after 30 ms of
        // traffic, 70 ms of waiting remain.
        m_pollPause.Start(kPollPeriodMs);
        if (!ReadInputs())
            Fail("read");
        else if (!DriveOutputs())
            Fail("write");
        else
        {
            // Reached also when a write was refused, since the module did answer.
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
    // Entries added here start as not taken and not refused, so a new output is written as soon as
    // something drives it.
    m_taken.resize(outputs.size());
    m_refused.resize(outputs.size());
    std::vector<std::optional<bool>> wanted;
    for (const CQVOutputLogic* output : outputs)
        wanted.push_back(output->IsRawUndefined() ? std::nullopt : std::optional(output->GetRawValue() != 0));

    // Splits the outputs into runs without gaps. With on, off, undriven, on, the runs are 0 to 1
    // and 3 alone, written to coils 16 to 17 and 19.
    for (size_t first = 0; first < outputs.size();)
    {
        if (!wanted[first])
        {
            ++first;
            continue;
        }
        size_t end = first;
        std::vector<size_t> changed; // what something drives anew: a refusal names these, not the whole run
        bool refused = false;
        const std::unique_ptr<bool[]> coils = std::make_unique<bool[]>(outputs.size() - first);
        for (; end < outputs.size() && wanted[end]; ++end)
        {
            // An empty m_taken differs from any wanted state, so an output that was refused counts
            // as changed until it is taken.
            if (m_taken[end] != wanted[end])
                changed.push_back(end);
            refused |= m_refused[end];
            coils[end - first] = *wanted[end];
        }
        // A run with nothing changed is not sent. One refused output holds back its whole run
        // until the pause is over, while runs without one are written at once.
        if (!changed.empty() && (!refused || m_writePause.IsExpired()) && !WriteRun(first, end, coils.get(), changed))
            return false;
        first = end;
    }
    // With no output refused any more the episode ends: the next refusal is reported again and the
    // pace starts over.
    if (m_refusalReported && std::ranges::none_of(m_refused, std::identity{}))
    {
        m_refusalReported = false;
        m_writePace.Reset();
    }
    return true;
}

// A refusal leaves the connection in step, so the inputs go on being read while the refused outputs wait for the next attempt.
bool CQVModuleIOAdam::WriteRun(size_t first, size_t end, const bool* coils, std::span<const size_t> changed)
{
    const std::vector<CQVOutputLogic*>& outputs = GetOutputs();
    const auto address = static_cast<uint16_t>(kFirstOutputCoil + first);
    const bool written = m_client.WriteCoils(address, std::span<const bool>(coils, end - first));
    // Only an exception is an answer to this very request; after any other failure the connection
    // cannot be used further.
    if (!written && m_client.GetLastFailure() != CQVModbusClient::Failure::Exception)
        return false;
    for (size_t index = first; index < end; ++index)
    {
        // The reply covers the request as a whole, so a refusal marks every output of the run,
        // even those that had not changed.
        m_taken[index] = written ? std::optional(coils[index - first]) : std::nullopt;
        m_refused[index] = !written;
        outputs[index]->SetDeviceFault(!written);
    }
    if (!written)
        ReportRefusedWrite(changed);
    return true;
}

void CQVModuleIOAdam::ReportRefusedWrite(std::span<const size_t> changed)
{
    // Each refusal takes the next pause, reported or not; only the first of an episode reaches the
    // log and the journal.
    const uint32_t pauseMs = m_writePace.Next();
    m_writePause.Start(pauseMs);
    if (std::exchange(m_refusalReported, true) || IsStopRequested())
        return;
    const std::string label = GetPeriph()->GetLabel();
    std::string point;
    for (const size_t output : changed)
        point += (point.empty() ? "" : ", ") + GetOutputs()[output]->GetName();
    const TLinkFault fault = DescribeFailure(m_client);
    // The fault is what the record is for: the names give way to it.
    const std::string why = std::string(GetLabelSeparator()) + DescribeLinkFault(fault);
    // The min keeps the unsigned subtraction from wrapping: a reason longer than the comment
    // leaves a room of 0 for the names.
    const size_t room = kJournalCommentSize - std::min(kJournalCommentSize, why.size());
    JournalEvent("STREAM", "ERROR", {}, JoinShortened(label, " / ", point, room) + why);
    QV_WARNING("io", "%s : Modbus write of output %s refused (%s), tried again in %u ms", label.c_str(), point.c_str(),
               m_client.GetLastErrorText().c_str(), pauseMs);
}

void CQVModuleIOAdam::Fail(std::string_view exchange)
{
    // Read before EndConnection, while the client still tells of this failure.
    TLinkFault fault = DescribeFailure(m_client);
    if (!IsStopRequested())
        QV_WARNING("io", "%s : Modbus %.*s of the coils failed (%s), connecting again", GetPeriph()->GetLabel().c_str(),
                   QV_TEXT(exchange), m_client.IsConnected() ? m_client.GetLastErrorText().c_str() : "connection lost");
    MarkUntakenOutputs();
    SetFault(std::move(fault));
    EndConnection();
}

// An output whose state the module had not yet taken does not reach it while the connection is down.
void CQVModuleIOAdam::MarkUntakenOutputs()
{
    // The stop is checked at each output, so that an ordinary shutdown does not mark them as
    // faulty.
    for (size_t index = 0; index < GetOutputs().size() && !IsStopRequested(); ++index)
    {
        if (!GetOutputs()[index]->IsRawUndefined() && !m_taken[index])
            GetOutputs()[index]->SetDeviceFault(true);
    }
}
