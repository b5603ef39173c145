/*
 * Takes a video connection from its configuration requests to the point where the derived stream
 * may open its video. Connect only sets Phase::Start; Configure, called again on later steps,
 * moves the phase through Configuring and Delay to Opening and returns whenever it would have to
 * wait. Fail is the way out: it closes the HTTP client, sets Phase::Failed and passes on the pace
 * of the next attempt.
 */
#include "Periphs/Videos/QVVideoNetwork.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"
#include "System/Text/Text.h"

namespace
{

// A reply that came and was turned down is a refusal, even with a success status: asking sooner would bring the same. A
// connection that ended without a whole status line is a device that is not ready yet.
TLinkFault JudgeRefusal(const CQVBuffer& reply)
{
    const std::string_view text = reply.GetText();
    TLinkFault fault = ClassifyStatusLine(text);
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    const size_t space = line.find(' ');
    // The line must be shorter than the text, which proves that its end arrived: "HTTP/1.1 200
    // OK\r\n" becomes a refusal with the detail "200 OK", while a cut-off "HTTP/1.1 20" keeps the
    // fault None.
    if (fault.code == LinkFault::None && line.starts_with("HTTP/") && space != std::string_view::npos &&
        line.size() < text.size())
        fault = {LinkFault::Refusal, std::string(Trim(line.substr(space + 1)))};
    return fault;
}

// Whatever the stream waits for wakes it; this only paces its time-outs while no socket is open.
constexpr uint32_t kIdleMs = 250;

} // namespace

CQVVideoNetwork::CQVVideoNetwork(bool readReplies)
    : m_readReplies(readReplies), m_requests(
                                      m_http, [this](int index) { return GetConfigRequest(index); },
                                      [this](int index, const CQVBuffer& reply) { return JudgeReply(index, reply); })
{
    m_http.GetSocket().SetReader(&GetThread());
    GetThread().SetIdleTimeout(kIdleMs);
}

bool CQVVideoNetwork::Connect()
{
    if (!GetPeriph())
        return false;
    m_http.Configure(*GetPeriph());
    m_phase = Phase::Start;
    return true;
}

bool CQVVideoNetwork::Disconnect()
{
    if (m_http.IsConnected())
        m_http.Disconnect();
    return true;
}

std::optional<CQVFluxBasic::TKnockAddress> CQVVideoNetwork::GetKnockAddress() const
{
    const CQVPeriphBasic* device = GetPeriph();
    // The stream's own port wins; 0 means unset and falls back to the device's.
    const uint16_t port = GetPort() ? GetPort() : device ? device->GetPort() : 0;
    if (!device || device->GetAddress().empty() || port == 0)
        return std::nullopt;
    return TKnockAddress{device->GetAddress(), port};
}

void CQVVideoNetwork::Fail(std::string_view reason, Retry pace, TLinkFault fault)
{
    // Asked before the Disconnect below, after which a connection that had been open would look
    // like one that never opened.
    if (fault.code == LinkFault::None && !m_http.IsConnected())
        fault.code = m_http.GetSocket().GetConnectFault();
    SetFault(std::move(fault), reason);
    // The qualified call bypasses derived overrides, so this closes the HTTP client alone.
    CQVVideoNetwork::Disconnect();
    m_phase = Phase::Failed;
    EndConnection(pace);
}

void CQVVideoNetwork::Configure()
{
    if (m_http.IsConnected())
        m_http.GetSocket().ReceiveWaiting();
    // These are separate tests, not a chain of else, so one call can pass through several phases.
    if (m_phase == Phase::Start)
    {
        m_requests.Start(m_readReplies);
        m_phase = Phase::Configuring;
    }
    if (m_phase == Phase::Configuring)
    {
        const ConfigRequestSeries::Progress progress = m_requests.Step();
        // Counted before the outcome is looked at, so that failed and waiting steps add their
        // traffic too.
        m_http.TransferFlowStat(GetFlowStat());
        if (progress == ConfigRequestSeries::Progress::Failed)
            return Fail("configuration request not accepted", Retry::Backoff, JudgeRefusal(m_requests.GetLastReply()));
        if (progress == ConfigRequestSeries::Progress::Waiting)
            return;
        m_delay.Start(GetStreamDelay());
        m_phase = Phase::Delay;
    }
    if (m_phase == Phase::Delay)
    {
        // The wait is deliberate, so it must not count towards the stream's time-out.
        RestartTimeout();
        if (m_delay.IsExpired())
            m_phase = Phase::Opening;
        else
            GetThread().WakeWithin(m_delay.GetRemaining());
    }
}
