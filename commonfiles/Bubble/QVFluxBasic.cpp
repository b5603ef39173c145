#include "Bubble/QVFluxBasic.h"

#include "System/App/Audit.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "System/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

// The age is what limits a steady stream. After a hold-up of the network, many seconds of it arrive before the recording can
// look.
constexpr uint32_t kRingCount = 1000;
constexpr uint32_t kRingAgeMs = 1000;
constexpr uint32_t kRingMegabytes = 32;

constexpr uint32_t kSilenceLimitMs = 30'000;

constexpr uint32_t kKnockPeriodMs = CQVKnocker::kPeriodMs;

// While the knocker knocks, how often the stream looks at its device's address again: the operator may have changed it, or the
// name may lead to another address by now.
constexpr uint32_t kKnockAddressCheckMs = 30'000;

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

// Too late for the parts of a derived class, which its thread may still have been using: delete or the owner stopped it before.
// A debug build ends the process on a stream whose thread nobody stopped, so that the owner that forgot shows in the first test.
CQVFluxBasic::~CQVFluxBasic()
{
#ifndef NDEBUG
    if (m_thread.IsStarted())
    {
        std::fprintf(stderr, "stream '%s' destroyed while started: delete or its owner stops it first\n", GetName().c_str());
        std::fflush(stderr);
        std::abort();
    }
#endif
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
    CQVKnocker::Get().Remove(m_knock);
    m_knocking = false;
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
    m_stepTick.reset();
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
        AwaitKnock();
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

// While the knocker knocks, the last knock tells why nothing comes, and when the next one is.
TLinkFault CQVFluxBasic::GetFault() const
{
    if (const LinkFault knocked = m_knock.GetFault(); knocked != LinkFault::None && m_knock.IsKnocking())
        return {knocked};
    const std::lock_guard lock(m_faultMutex);
    return m_fault;
}

void CQVFluxBasic::SetFeedFault(TLinkFault fault)
{
    {
        const std::lock_guard lock(m_faultMutex);
        if (m_feedFault == fault)
            return;
        m_feedFault = std::move(fault);
        m_hasFeedFault.store(m_feedFault.code != LinkFault::None, std::memory_order_release);
    }
    m_thread.Wake();
}

// The feeder's refusal ends the attempt as a refusal of the device would: one error an episode, and no watchdog's time-out.
void CQVFluxBasic::TakeFeedFault()
{
    // The wake that follows a change comes after the flag, so the next step sees it.
    if (!m_hasFeedFault.load(std::memory_order_acquire))
        return;
    {
        const std::lock_guard lock(m_faultMutex);
        if (m_feedFault.code == LinkFault::None)
            return;
        m_fault = m_feedFault;
        m_why = {};
    }
    m_ended = Retry::Slowest;
    ChangeState(FluxState::Disconnected);
}

uint32_t CQVFluxBasic::GetRetryDelay() const
{
    return m_knock.IsKnocking() ? m_knock.GetRemaining() : m_pause.GetRemaining();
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
    TakeFeedFault();
    if (IsConnected() && !m_ended)
    {
        m_retries.Reset();
        m_faultReported = false;
        SetFault({});
        m_watchdog.Start(kSilenceLimitMs);
        Report("connection", AuditEvent::StreamConnected);
        m_step = Step::Receive;
    }
    else if (m_ended || IsSilent())
    {
        NoteSilence();
        m_step = Step::Disconnect;
    }
    return worked;
}

bool CQVFluxBasic::Receive()
{
    const bool worked = Process();
    TakeFeedFault();
    if (m_ended || IsSilent())
    {
        NoteSilence();
        Report("disconnection", AuditEvent::StreamDisconnected);
        m_step = Step::Disconnect;
    }
    return worked;
}

bool CQVFluxBasic::IsSilent() const
{
    return m_stepTick ? m_watchdog.IsExpiredAt(*m_stepTick) : m_watchdog.IsExpired();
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
// address. One that cannot be reached is knocked at every second by the knocker, which costs it a SYN and costs no full attempt,
// no request, no log line and no wake-up of the stream's thread while it stays away; one that answered but was not ready is asked
// again every second. A stream that names no address to knock at keeps the doubling pauses for everything.
void CQVFluxBasic::StartPause()
{
    ReportFault();
    const TLinkFault fault = GetFault();
    const bool refused = IsRefusedByAnswer(fault) || fault.code == LinkFault::UnknownHost;
    const bool fastPace = m_ended != Retry::Slowest && !refused && GetKnockAddress();
    if (fastPace)
        m_pause.Start(CQVRetryPace::WithJitter(kKnockPeriodMs));
    else
        m_pause.Start(m_ended == Retry::Slowest ? CQVRetryPace::Slowest() : m_retries.Next());
    m_step = Step::Pause;
    m_knocking = fastPace && IsUnreachable(fault.code) && StartKnocking();
}

// Hands the device's address to the knocker, whose first knock ends the pause. False when there is nothing to knock at, and
// the pause then ends in a full attempt.
bool CQVFluxBasic::StartKnocking()
{
    const std::optional<TKnockAddress> address = GetKnockAddress();
    const std::optional<uint32_t> host =
        address ? platform::ResolveHost(address->host, CQVThread::IsCurrentStopRequested) : std::nullopt;
    if (host && CQVKnocker::Get().Add(m_knock, {*host, address->port}, m_pause.GetRemaining()))
    {
        m_step = Step::Knock;
        return true;
    }
    CQVKnocker::Get().Remove(m_knock);
    m_step = Step::Pause;
    return false;
}

// The stream's thread sleeps until the knocker hears the device, deaf to what the family named, as through a pause.
void CQVFluxBasic::AwaitKnock()
{
    if (!m_knock.IsAnswered())
    {
        if (!m_thread.IsCurrent())
            return;
        const auto answered = [this] { return m_knock.IsAnswered(); };
        switch (CQVThread::WaitUntil(m_knock.GetWakeSource(), answered, kKnockAddressCheckMs))
        {
        case CQVThread::WaitResult::Interrupted: return;
        case CQVThread::WaitResult::TimedOut:
        case CQVThread::WaitResult::Failed: m_knocking = StartKnocking(); return;
        case CQVThread::WaitResult::Ready: break;
        }
    }
    CQVKnocker::Get().Remove(m_knock);
    m_knocking = false;
    m_step = Step::Connect;
    m_thread.Wake();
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
        JournalEvent("STREAM", "ERROR", {}, label + std::string(GetLabelSeparator()) + DescribeLinkFault(fault));
}

// The stream's own thread sleeps here, deaf to what the family named: that is closed, or of no interest until the next attempt.
void CQVFluxBasic::WaitOutPause()
{
    while (!m_pause.IsExpired())
    {
        if (!m_thread.IsCurrent() || !CQVThread::SleepOnClock(m_pause.GetRemaining()))
            return;
    }
    m_step = Step::Connect;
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
