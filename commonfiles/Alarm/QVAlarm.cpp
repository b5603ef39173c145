/*
 * Runs one link to a receiving centre. SendEvent puts events into a bounded queue whose wake
 * source rouses the thread, and ThreadStep lets the transmitter that Start made for the configured
 * type take them from there. Stop ends the thread, whose stop hook, DropUnsent, names the events
 * left over and destroys the transmitter, so the next Start makes a new one from the settings of
 * that moment.
 */
#include "Alarm/QVAlarm.h"

#include "Alarm/Transmitters/IMMIXTransmitter.h"
#include "Alarm/Transmitters/PFIGTransmitter.h"
#include "Alarm/Transmitters/SIATransmitter.h"
#include "System/Log.h"
#include "System/Random.h"

namespace
{

constexpr size_t kTransmitterIdLength = 12;
constexpr int32_t kMsPerMinute = 60'000;

int32_t MinutesToPeriod(int32_t minutes)
{
    // Clamping before the multiplication keeps the product within int32_t: 40'000 minutes becomes
    // 35'791, which gives 2'147'460'000 ms. A negative entry becomes 0.
    return std::clamp(minutes, 0, INT32_MAX / kMsPerMinute) * kMsPerMinute;
}

std::unique_ptr<AlarmTransmitter> CreateTransmitter(const AlarmSettings& settings, AlarmTransmitter::Queue& queue)
{
    switch (settings.type)
    {
    case AlarmType::PFIG: return std::make_unique<PFIGTransmitter>(settings, queue);
    case AlarmType::SIA: return std::make_unique<SIATransmitter>(settings, queue);
    case AlarmType::IMMIX: return std::make_unique<IMMIXTransmitter>(settings, queue);
    // The type may come from stored settings. The link then runs without a transmitter, and its
    // queue only fills.
    default: return nullptr;
    }
}

} // namespace

CQVAlarm::CQVAlarm()
{
    SetGUID(NewGUID());
    m_settings.transmitterId = RandomString(kTransmitterIdLength);
    m_thread.WakeOn(m_queue.GetWakeSource());
    m_thread.SetOnStop([this] { DropUnsent(); });
}

CQVAlarm::~CQVAlarm() = default; // where the transmitter is a whole type

void CQVAlarm::SendEvent(const CQVAlarmEvent& event)
{
    if (event.GetCode().empty())
        return;
    if (const std::optional<CQVAlarmEvent> dropped = m_queue.PushDroppingOldest(event))
        m_overflow.Note(dropped->GetAlertName());
}

bool CQVAlarm::Start()
{
    // A second start must not replace the transmitter that the running thread is using.
    if (m_thread.IsStarted())
        return true;
    m_overflow.SetQueueName(GetName()); // the link's own queue, among those of the other links
    m_transmitter = CreateTransmitter(m_settings, m_queue);
    return m_thread.Start();
}

void CQVAlarm::Stop()
{
    m_thread.Stop();
}

void CQVAlarm::DropUnsent()
{
    // Earlier overflow drops are reported first, ahead of the events lost to the stop.
    m_overflow.Report();
    std::vector<std::string> unsent;
    if (m_transmitter && m_transmitter->HoldsEvent())
        unsent.push_back(m_transmitter->GetHeldEvent().GetAlertName());
    // Emptying the queue also keeps a later Start from sending these old events.
    for (const CQVAlarmEvent& event : m_queue.PopAll())
        unsent.push_back(event.GetAlertName());
    m_transmitter.reset();
    m_overflow.ReportUnsent(unsent, "stopped with " + std::to_string(unsent.size()) + " event(s) unsent");
}

bool CQVAlarm::ThreadStep()
{
    // While the queue is full more drops may follow, so the report waits and covers them together.
    if (!m_queue.IsFull())
        m_overflow.Report();
    return m_transmitter && m_transmitter->Step();
}

void CQVAlarm::SetKeepAlive(int32_t minutes)
{
    m_settings.keepAliveMs = MinutesToPeriod(minutes);
}

int32_t CQVAlarm::GetKeepAlive() const
{
    // Rounds down: a stored period of 90'000 ms reads as 1 minute.
    return m_settings.keepAliveMs / kMsPerMinute;
}

void CQVAlarm::SetCyclic(int32_t minutes)
{
    m_settings.cyclicMs = MinutesToPeriod(minutes);
}

int32_t CQVAlarm::GetCyclic() const
{
    return m_settings.cyclicMs / kMsPerMinute;
}

void CQVListAlarm::StartAll()
{
    for (const auto& link : *this)
        link->Start();
}

void CQVListAlarm::StopAll()
{
    for (const auto& link : *this)
        link->Stop();
}

void CQVAlarm::Exchange(SettingsArchive& archive)
{
    using enum SettingsArchive::Width;
    archive.Identity(*this);
    archive.Value({"TYPE", "type"}, m_settings.type);
    archive.Value({"ADDRESS", "address"}, m_settings.address);
    archive.Value({"PORT", "port"}, m_settings.port, Short);
    archive.Value({"TRID", "trid"}, m_settings.transmitterId);
    archive.Value({"ACCOUNT", "account"}, m_settings.account);
    archive.Value({"PREFIX", "prefix"}, m_settings.prefix);
    archive.Value({"RECEIVER", "receiver"}, m_settings.receiver);
    archive.Value({"FORMAT", "format"}, m_settings.format);
    // Stored in milliseconds, unlike the minutes of SetCyclic.
    archive.Value({"CYCLIC", "cyclic"}, m_settings.cyclicMs);
    archive.Value({"CYCLIC_CODE", "cyclic-code"}, m_settings.cyclicCode);
    archive.Value({"NB_TEST", "nb-test"}, m_settings.maxAttempts);
    archive.Value({"SNUMBER", "snumber"}, m_settings.sNumber);
    archive.Value({"KEEPALIVE", "keepalive-time"}, m_settings.keepAliveMs);
    archive.Value({"PORT_KEEPALIVE", "keepalive-port"}, m_settings.keepAlivePort, Short);
}
