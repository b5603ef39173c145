// The base of the protocols that a link to a receiving centre can speak (docs/alerts.md). The link owns one while it runs, and
// only the link's thread uses it. A step makes at most one exchange, and every wait in it ends when that thread is asked to stop.
#pragma once

#include "Alarm/AlarmSettings.h"
#include "Alarm/QVAlarmEvent.h"
#include "Network/QVSocket.h"
#include "System/Containers/QVFifo.h"

class AlarmTransmitter
{
public:
    using Queue = CQVFifo<CQVAlarmEvent>;

    static constexpr uint32_t kResponseTimeoutMs = 10'000;
    static constexpr uint32_t kRetryPauseMs = 1000;
    static constexpr std::string_view kJournalChannel = "alarm"; // the sub-category of the journal's records

    virtual ~AlarmTransmitter() = default;

    virtual bool Step() = 0; // false when there is nothing to do for now
    bool HoldsEvent() const { return m_event.has_value(); }
    const CQVAlarmEvent& GetHeldEvent() const { return *m_event; }

    static std::string_view GetLogCategory(AlarmType type);

protected:
    AlarmTransmitter(const AlarmSettings& settings, Queue& queue);

    // How the last attempt at an event failed.
    enum class Failure
    {
        Unreachable, // no connection
        Unanswered,  // nothing whole within the response time
        Refused      // an answer without the acknowledgement
    };

    bool TakeEvent(); // true when there is an event in hand, new or not
    // Give the event in hand up, with one warning and one record in the event journal that name it, the centre and why.
    void GiveUp(int32_t attempts, Failure last);
    void DropEvent(std::string_view journalReason, std::string_view logReason); // the first translated, the second English

    bool OpenConnection(uint16_t port);
    bool ConnectToCentre();        // the same, with its log lines
    std::string GetTarget() const; // the centre, as "host:port"

    // What has arrived once `isComplete` holds for it, or once the response timer has expired. The connection stays open.
    std::string AwaitAnswer(bool (*isComplete)(std::string_view answer));

    const AlarmSettings m_settings;
    const std::string_view m_category;
    std::optional<CQVAlarmEvent> m_event;
    std::unique_ptr<CQVSocket> m_socket = std::make_unique<CQVSocket>();
    CQVTimeout m_responseTimer;

private:
    Queue& m_queue;
};
