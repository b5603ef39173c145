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
    return std::clamp(minutes, 0, INT32_MAX / kMsPerMinute) * kMsPerMinute;
}

std::unique_ptr<AlarmTransmitter> CreateTransmitter(const AlarmSettings& settings, AlarmTransmitter::Queue& queue)
{
    switch (settings.type)
    {
    case AlarmType::PFIG: return std::make_unique<PFIGTransmitter>(settings, queue);
    case AlarmType::SIA: return std::make_unique<SIATransmitter>(settings, queue);
    case AlarmType::IMMIX: return std::make_unique<IMMIXTransmitter>(settings, queue);
    default: return nullptr;
    }
}

} // namespace

CQVAlarm::CQVAlarm()
{
    SetGUID(NewGUID());
    m_settings.transmitterId = RandomString(kTransmitterIdLength);
    m_thread.WakeOn(m_queue.GetWakeSource());
}

CQVAlarm::~CQVAlarm()
{
    Stop();
}

void CQVAlarm::SendEvent(const CQVAlarmEvent& event)
{
    if (!event.GetCode().empty() && !m_queue.Push(event))
        QV_WARNING("alarm", "queue full, oldest event dropped");
}

bool CQVAlarm::Start()
{
    if (m_thread.IsStarted())
        return true;
    m_transmitter = CreateTransmitter(m_settings, m_queue);
    return m_thread.Start();
}

void CQVAlarm::Stop()
{
    if (!m_thread.IsStarted())
        return;
    m_thread.Stop();
    const size_t unsent = m_queue.PopAll().size() + (m_transmitter && m_transmitter->HoldsEvent() ? 1 : 0);
    m_transmitter.reset();
    if (unsent > 0)
        QV_WARNING(AlarmTransmitter::GetLogCategory(m_settings.type), "stopped with %zu event(s) unsent", unsent);
}

bool CQVAlarm::ThreadStep()
{
    return m_transmitter && m_transmitter->Step();
}

void CQVAlarm::SetKeepAlive(int32_t minutes)
{
    m_settings.keepAliveMs = MinutesToPeriod(minutes);
}

int32_t CQVAlarm::GetKeepAlive() const
{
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

void CQVAlarm::SaveTVX(CQVTVX& tree) const
{
    tree.AddGUID("GUID", GetGUID());
    tree.AddString("NAME", GetName());
    tree.AddInt("TYPE", m_settings.type);
    tree.AddString("ADDRESS", m_settings.address);
    tree.AddShort("PORT", m_settings.port);
    tree.AddString("TRID", m_settings.transmitterId);
    tree.AddString("ACCOUNT", m_settings.account);
    tree.AddString("PREFIX", m_settings.prefix);
    tree.AddString("RECEIVER", m_settings.receiver);
    tree.AddInt("FORMAT", m_settings.format);
    tree.AddInt("CYCLIC", m_settings.cyclicMs);
    tree.AddString("CYCLIC_CODE", m_settings.cyclicCode);
    tree.AddInt("NB_TEST", m_settings.maxAttempts);
    tree.AddString("SNUMBER", m_settings.sNumber);
    tree.AddInt("KEEPALIVE", m_settings.keepAliveMs);
    tree.AddShort("PORT_KEEPALIVE", m_settings.keepAlivePort);
}

void CQVAlarm::LoadTVX(CQVTVX& tree)
{
    SetGUID(tree.GetGUIDOr("GUID", GetGUID()));
    SetName(tree.GetStringOr("NAME", GetName()));
    tree.GetInt("TYPE", m_settings.type);
    tree.GetString("ADDRESS", m_settings.address);
    tree.GetShort("PORT", m_settings.port);
    tree.GetString("TRID", m_settings.transmitterId);
    tree.GetString("ACCOUNT", m_settings.account);
    tree.GetString("PREFIX", m_settings.prefix);
    tree.GetString("RECEIVER", m_settings.receiver);
    tree.GetInt("FORMAT", m_settings.format);
    tree.GetInt("CYCLIC", m_settings.cyclicMs);
    tree.GetString("CYCLIC_CODE", m_settings.cyclicCode);
    tree.GetInt("NB_TEST", m_settings.maxAttempts);
    tree.GetString("SNUMBER", m_settings.sNumber);
    tree.GetInt("KEEPALIVE", m_settings.keepAliveMs);
    tree.GetShort("PORT_KEEPALIVE", m_settings.keepAlivePort);
}

void CQVAlarm::SaveXML(CQVConfigFile& file) const
{
    file.AddGUID("identifier", GetGUID());
    file.AddString("name", GetName());
    file.AddInt("type", m_settings.type);
    file.AddString("address", m_settings.address);
    file.AddUShort("port", m_settings.port);
    file.AddString("trid", m_settings.transmitterId);
    file.AddString("account", m_settings.account);
    file.AddString("prefix", m_settings.prefix);
    file.AddString("receiver", m_settings.receiver);
    file.AddInt("format", m_settings.format);
    file.AddInt("cyclic", m_settings.cyclicMs);
    file.AddString("cyclic-code", m_settings.cyclicCode);
    file.AddInt("nb-test", m_settings.maxAttempts);
    file.AddString("snumber", m_settings.sNumber);
    file.AddInt("keepalive-time", m_settings.keepAliveMs);
    file.AddUShort("keepalive-port", m_settings.keepAlivePort);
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
