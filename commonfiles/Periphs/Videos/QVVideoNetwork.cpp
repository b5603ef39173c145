#include "Periphs/Videos/QVVideoNetwork.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

namespace
{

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

void CQVVideoNetwork::Fail(std::string_view reason, Retry pace, TLinkFault fault)
{
    if (!IsStopRequested())
        QV_WARNING("stream", "stream %s failed : %.*s", GetLabel().c_str(), QV_TEXT(reason));
    if (fault.code == LinkFault::None && !m_http.IsConnected())
        fault.code = m_http.GetSocket().GetConnectFault();
    SetFault(std::move(fault));
    CQVVideoNetwork::Disconnect();
    m_phase = Phase::Failed;
    EndConnection(pace);
}

void CQVVideoNetwork::Configure()
{
    if (m_http.IsConnected())
        m_http.GetSocket().ReceiveWaiting();
    if (m_phase == Phase::Start)
    {
        m_requests.Start(m_readReplies);
        m_phase = Phase::Configuring;
    }
    if (m_phase == Phase::Configuring)
    {
        const ConfigRequestSeries::Progress progress = m_requests.Step();
        m_http.TransferFlowStat(GetFlowStat());
        if (progress == ConfigRequestSeries::Progress::Failed)
            return Fail("configuration request not accepted");
        if (progress == ConfigRequestSeries::Progress::Waiting)
            return;
        m_delay.Start(GetStreamDelay());
        m_phase = Phase::Delay;
    }
    if (m_phase == Phase::Delay)
    {
        RestartTimeout();
        if (m_delay.IsExpired())
            m_phase = Phase::Opening;
        else
            GetThread().WakeWithin(m_delay.GetRemaining());
    }
}
