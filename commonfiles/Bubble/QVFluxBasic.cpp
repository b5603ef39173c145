#include "Bubble/QVFluxBasic.h"

#include "Network/QVSocket.h"
#include "System/App/Audit.h"
#include "System/App/QVApp.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "System/Log.h"

#include <algorithm>

namespace
{

// The age is what limits a steady stream. After a hold-up of the network, many seconds of it arrive before the recording can
// look.
constexpr uint32_t kRingCount = 1000;
constexpr uint32_t kRingAgeMs = 1000;
constexpr uint32_t kRingMegabytes = 32;

constexpr uint32_t kSilenceLimitMs = 30'000;

// From the start of one knock to the next; a knock gives up when the next one is due.
constexpr uint32_t kKnockPeriodMs = 1000;

bool IsUnreachable(LinkFault code)
{
    return code == LinkFault::Refused || code == LinkFault::NoRoute || code == LinkFault::TimedOut;
}

} // namespace

bool CQVIOConnexionFlux::ReadIn()
{
    if (const CQVFluxBasic* flux = m_flux)
        SetRawValue(flux->IsConnected());
    return CQVInputLogic::ReadIn();
}

CQVFluxBasic::CQVFluxBasic(FluxKind kind)
    : m_kind(kind), m_distributor(std::make_shared<CQVBubbleDistributor>(kRingCount, kRingAgeMs, kRingMegabytes)),
      m_thread("CQVFluxBasic", [this] { return ThreadStep(); })
{
    m_connectionPoint.SetFlux(this);
    CQVFluxBasic::SetGUID(NewGUID());
}

CQVFluxBasic::~CQVFluxBasic()
{
    CQVFluxBasic::Stop();
}

void CQVFluxBasic::SetGUID(CQVGUID guid)
{
    CQVObject::SetGUID(guid);
    ShareIdentity();
}

void CQVFluxBasic::SetName(std::string_view name)
{
    CQVObject::SetName(name);
    ShareIdentity();
}

CQVGUID CQVFluxBasic::RenewGUID()
{
    SetGUID(NewGUID());
    return GetGUID();
}

void CQVFluxBasic::ShareIdentity()
{
    m_distributor->SetStreamGUID(GetGUID());
    m_connectionPoint.SetOwnerGUID(GetGUID());
    m_connectionPoint.SetOwnerName(GetName());
}

void CQVFluxBasic::CopySettings(const CQVFluxBasic& other, bool withIdentity)
{
    if (withIdentity)
    {
        SetGUID(other.GetGUID());
        SetDevice(other.GetPeriph());
        m_connectionPoint.SetGUID(other.m_connectionPoint.GetGUID());
    }
    CQVFluxBasic::SetName(other.GetName());
    m_kind = other.m_kind;
}

std::string CQVFluxBasic::GetLabel() const
{
    // The point's copy of the name is guarded, so the stream's thread may ask while the owner renames it.
    const std::string name = m_connectionPoint.GetOwnerName();
    return m_kind == FluxKind::Video ? name + " - " + std::to_string(GetChannel()) : name;
}

void CQVFluxBasic::AddFlowStat(size_t received, size_t sent)
{
    m_flowStat.AddReceived(received);
    m_flowStat.AddSent(sent);
}

bool CQVFluxBasic::Start()
{
    const CQVAutoCriticalSection lock(m_startStop);
    if (m_started.exchange(true))
        return true;
    m_step = Step::Connect;
    m_retries.Reset();
    m_pause = {};
    m_knocking = false;
    m_faultReported = false;
    SetFault({});
    m_thread.SetName(GetClassName());
    Report("start", AuditEvent::StreamStarted); // ahead of anything that the thread reports
    m_started = m_thread.Start();
    return m_started;
}

void CQVFluxBasic::Stop()
{
    const CQVAutoCriticalSection lock(m_startStop);
    if (!m_started.exchange(false))
        return;
    m_thread.RequestStop();
    InterruptWaits();
    m_thread.Stop();
    Disconnect();
    Report("stop", AuditEvent::StreamStopped);
    ChangeState(FluxState::Disconnected);
    m_pause = {}; // a stopped stream tries nothing
    SetFault({});
}

void CQVFluxBasic::SetConnected(bool connected)
{
    ChangeState(connected ? FluxState::Receiving : FluxState::Disconnected);
}

// The connection point reads the state at every cycle of the automaton, which sleeps until a point's source tells it.
void CQVFluxBasic::ChangeState(FluxState state)
{
    if ((m_state.exchange(state) == FluxState::Receiving) != (state == FluxState::Receiving))
        CQVIOBasic::NotifyChange();
}

void CQVFluxBasic::Report(const char* transition, AuditEvent event) const
{
    const std::string label = GetLabel();
    QV_INFO("stream", "%s stream %s (%s)", transition, label.c_str(), m_distributor->GetStreamGUID().ToString().c_str());
    AuditLog(event, {label});
}

bool CQVFluxBasic::ThreadStep()
{
    bool worked = false;
    if (m_step == Step::Connect)
        TryToConnect();
    if (m_step == Step::AwaitData)
        worked = AwaitData();
    if (m_step == Step::Receive)
        worked |= Receive();
    if (m_step == Step::Disconnect)
        DropConnection();
    if (m_step == Step::Pause)
        WaitOutPause();
    if (m_step == Step::Knock)
        Knock();
    return worked;
}

void CQVFluxBasic::EndConnection(Retry pace)
{
    m_ended = pace;
}

void CQVFluxBasic::SetFault(TLinkFault fault, std::string_view why)
{
    const std::lock_guard lock(m_faultMutex);
    m_fault = std::move(fault);
    m_why = why;
}

TLinkFault CQVFluxBasic::GetFault() const
{
    const std::lock_guard lock(m_faultMutex);
    return m_fault;
}

void CQVFluxBasic::TryToConnect()
{
    ChangeState(FluxState::Connecting);
    m_ended.reset();
    if (Connect())
    {
        m_distributor->Clear();
        m_watchdog.Start(kSilenceLimitMs);
        m_step = Step::AwaitData;
    }
    else
    {
        StartPause();
    }
}

bool CQVFluxBasic::AwaitData()
{
    const bool worked = Process();
    if (IsConnected() && !m_ended)
    {
        m_retries.Reset();
        m_faultReported = false;
        SetFault({});
        m_watchdog.Start(kSilenceLimitMs);
        Report("connection", AuditEvent::StreamConnected);
        m_step = Step::Receive;
    }
    else if (m_ended || m_watchdog.IsExpired())
    {
        NoteSilence();
        m_step = Step::Disconnect;
    }
    return worked;
}

bool CQVFluxBasic::Receive()
{
    const bool worked = Process();
    if (m_ended || m_watchdog.IsExpired())
    {
        NoteSilence();
        Report("disconnection", AuditEvent::StreamDisconnected);
        m_step = Step::Disconnect;
    }
    return worked;
}

void CQVFluxBasic::NoteSilence()
{
    if (m_ended)
        return;
    SetFault({LinkFault::TimedOut});
    if (!IsStopRequested())
        QV_WARNING("stream", "stream %s failed : no data for %u s", GetLabel().c_str(), kSilenceLimitMs / 1000);
}

// What the connection delivered stays in the ring for the readers that are still behind, such as the recording, until the next
// connection begins.
void CQVFluxBasic::DropConnection()
{
    Disconnect();
    SetConnected(false);
    StartPause();
}

// A device that answered and refused would answer the same at once: it waits the doubling pauses, as does a name that has no
// address. One that cannot be reached is knocked at every second, which costs it a SYN and costs no full attempt, no request
// and no log line while it stays away; one that answered but was not ready is asked again every second. A stream that names no
// address to knock at keeps the doubling pauses for everything.
void CQVFluxBasic::StartPause()
{
    ReportFault();
    const TLinkFault fault = GetFault();
    const bool refused = IsRefusedByAnswer(fault) || fault.code == LinkFault::UnknownHost;
    const bool fastPace = m_ended != Retry::Slowest && !refused && GetKnockAddress();
    m_knocking = fastPace && IsUnreachable(fault.code);
    if (fastPace)
        m_pause.Start(CQVRetryPace::WithJitter(kKnockPeriodMs));
    else
        m_pause.Start(m_ended == Retry::Slowest ? CQVRetryPace::Slowest() : m_retries.Next());
    m_step = Step::Pause;
}

void CQVFluxBasic::Knock()
{
    m_pause.Start(CQVRetryPace::WithJitter(kKnockPeriodMs));
    const std::optional<TKnockAddress> address = GetKnockAddress();
    const LinkFault fault = address ? KnockTcp(address->host, address->port, m_pause.GetRemaining()) : LinkFault::None;
    if (m_thread.IsCurrent() && m_thread.IsStopRequested())
        return;
    if (fault == LinkFault::None)
    {
        m_knocking = false;
        m_step = Step::Connect;
        m_thread.Wake();
        return;
    }
    {
        const std::lock_guard lock(m_faultMutex);
        m_fault = {fault};
    }
    m_step = Step::Pause;
}

// The windows show every failure; the log and the journal hear of the first one since data last came, so that a device that
// stays away for a week costs one line.
void CQVFluxBasic::ReportFault()
{
    if (m_faultReported || IsStopRequested())
        return;
    TLinkFault fault;
    std::string why;
    {
        const std::lock_guard lock(m_faultMutex);
        fault = m_fault;
        why = m_why;
    }
    if (fault.code == LinkFault::None && why.empty())
        return;
    m_faultReported = true;
    const std::string label = GetLabel();
    std::string text(fault.code == LinkFault::None ? why : GetLinkFaultName(fault.code));
    if (!fault.detail.empty())
        text += " " + fault.detail;
    if (fault.code != LinkFault::None && !why.empty())
        text += " (" + why + ")";
    QV_ERROR("stream", "stream %s receives nothing : %s", label.c_str(), text.c_str());
    if (fault.code != LinkFault::None)
        JournalEvent("STREAM", "ERROR", {}, label + " : " + DescribeLinkFault(fault));
}

// The stream's own thread sleeps here, deaf to what the family named: that is closed, or of no interest until the next attempt.
void CQVFluxBasic::WaitOutPause()
{
    while (!m_pause.IsExpired())
    {
        if (!m_thread.IsCurrent() || !CQVThread::SleepOnClock(m_pause.GetRemaining()))
            return;
    }
    m_step = m_knocking ? Step::Knock : Step::Connect;
    m_thread.Wake();
}

// The base's own setters: those of a derived stream reach into what it has not loaded yet.
void CQVFluxBasic::Exchange(SettingsArchive& archive)
{
    CQVGUID guid = GetGUID();
    std::string name = GetName();
    archive.Value({"GUID", "identifier"}, guid);
    archive.Value({"NAME", "name"}, name);
    archive.Value({"STORE", "store"}, m_stored);
    m_storeSettings.Exchange(archive, "STORE_USEGLOBAL");
    archive.Section({"IO", "io"}, [&] { archive.Object(m_connectionPoint); });
    if (!archive.IsLoading())
        return;
    CQVObject::SetGUID(guid);
    CQVObject::SetName(name);
    ShareIdentity();
}
