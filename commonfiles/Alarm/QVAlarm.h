// A link to one alarm receiving centre: a queue of events, and a thread that transmits them one at a time (docs/alerts.md).
// CQVListAlarm, which the application owns, owns the links.
//
// Any thread may call SendEvent. All the rest belongs to the application's thread; a running link works on the copy of the
// settings that Start took. Its thread calls none of its virtual functions, so the thread is its last member: it stops first as
// the link is destroyed, and a stop of either kind names what was left unsent once it has ended.
#pragma once

#include "Alarm/AlarmSettings.h"
#include "Alarm/QVAlarmEvent.h"
#include "System/Config/ConfigList.h"
#include "System/Containers/QVFifo.h"
#include "System/QVQueueOverflow.h"
#include "System/Thread/QVThread.h"

class AlarmTransmitter;

class CQVAlarm : public CQVObject, public SettingsForms<CQVAlarm>
{
public:
    struct TEventType
    {
        std::string code;
        std::string description; // translated
    };

    static constexpr size_t kQueueCapacity = 50;

    CQVAlarm();
    ~CQVAlarm() override;

    std::string_view GetClassName() const override { return "CQVAlarm"; }

    // The codes that such a centre knows, as a help for entry. The format counts for SIA only.
    static std::vector<TEventType> ListEventTypes(AlarmType type, SIAFormat format);

    // Queues a copy, also before the start. An event without a code is ignored. A full queue drops its oldest, and names what
    // it dropped, by code and zone, once it has room again.
    void SendEvent(const CQVAlarmEvent& event);
    size_t GetQueuedCount() const { return m_queue.GetSize(); }

    bool Start();
    void Stop(); // drops what is still unsent

    void SetType(AlarmType type) { m_settings.type = type; }
    AlarmType GetType() const { return m_settings.type; }
    void SetAddress(std::string_view address) { m_settings.address = address; }
    const std::string& GetAddress() const { return m_settings.address; }
    void SetPort(uint16_t port) { m_settings.port = port; }
    uint16_t GetPort() const { return m_settings.port; }
    void SetTRID(std::string_view transmitterId) { m_settings.transmitterId = transmitterId; }
    const std::string& GetTRID() const { return m_settings.transmitterId; }
    void SetAccount(std::string_view account) { m_settings.account = account; }
    const std::string& GetAccount() const { return m_settings.account; }
    void SetFormat(SIAFormat format) { m_settings.format = format; }
    SIAFormat GetFormat() const { return m_settings.format; }
    void SetCyclicCode(std::string_view code) { m_settings.cyclicCode = code; }
    const std::string& GetCyclicCode() const { return m_settings.cyclicCode; }
    void SetMaxAttempts(int32_t attempts) { m_settings.maxAttempts = attempts; }
    int32_t GetMaxAttempts() const { return m_settings.maxAttempts; }
    void SetSNumber(std::string_view number) { m_settings.sNumber = number; }
    const std::string& GetSNumber() const { return m_settings.sNumber; }
    void SetKeepAlivePort(uint16_t port) { m_settings.keepAlivePort = port; }
    uint16_t GetKeepAlivePort() const { return m_settings.keepAlivePort; }

    // Periods in whole minutes; 0 is "off".
    void SetKeepAlive(int32_t minutes);
    int32_t GetKeepAlive() const;
    void SetCyclic(int32_t minutes);
    int32_t GetCyclic() const;

    void Exchange(SettingsArchive& archive);

private:
    bool ThreadStep();
    void DropUnsent(); // once the thread has ended

    AlarmSettings m_settings;
    CQVFifo<CQVAlarmEvent> m_queue{kQueueCapacity};
    CQVQueueOverflow m_overflow{"alarm", "alarm"};   // as AlarmTransmitter::kJournalChannel
    std::unique_ptr<AlarmTransmitter> m_transmitter; // from Start to Stop, if the type is known
    CQVThread m_thread{"CQVAlarm", [this] { return ThreadStep(); }};
};

class CQVListAlarm : public ConfigList<CQVAlarm>
{
public:
    CQVListAlarm() : ConfigList({"ALARMS", "ALARM", "alarms", "alarm"}) {}

    void StartAll();
    void StopAll();
};
