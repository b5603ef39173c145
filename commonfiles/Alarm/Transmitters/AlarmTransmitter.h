// The base of the protocols that a link to a receiving centre can speak (docs/alerts.md). The link owns one while it runs, and
// only the link's thread uses it. A step makes at most one exchange, and every wait in it ends when that thread is asked to stop.
//
// The event in hand waits ahead of the queue, so that the centre gets the events in the order in which they came. A centre that
// speaks XML or SIA must acknowledge each one: one that cannot be reached, or stays silent, keeps it for as long as the other
// alert channels keep theirs, and one that refuses it keeps it until it has refused the link's maximum of attempts
// (CQVDeliveryRetry). Each attempt has a connection of its own, so what comes on it answers that attempt and no other: one whose
// answer did not come in time is kept a while, and an acknowledgement that comes on it late ends the attempts at its event (or,
// for an event already given up or delivered, is only logged), so that a centre that is slow rather than away does not see its
// events sent again for ever. A centre that takes its events by mail keeps them the same way while its mail server cannot be
// reached or puts them off, and as the mail sender does when the server took the whole mail and did not answer.
#pragma once

#include "Alarm/AlarmSettings.h"
#include "Alarm/QVAlarmEvent.h"
#include "Network/QVSocket.h"
#include "System/Containers/QVFifo.h"
#include "System/QVDeliveryRetry.h"

#include <deque>

class AlarmTransmitter
{
public:
    using Queue = CQVFifo<CQVAlarmEvent>;

    static constexpr uint32_t kResponseTimeoutMs = 10'000;
    static constexpr uint32_t kLateAnswerMs = kResponseTimeoutMs; // beyond the attempt's own response time
    static constexpr size_t kMaxLateAnswers = 4;
    static constexpr std::string_view kJournalChannel = "alarm"; // the sub-category of the journal's records

    virtual ~AlarmTransmitter() = default;

    virtual bool Step() = 0; // false when there is nothing to do for now
    bool HoldsEvent() const { return m_event.has_value(); }
    const CQVAlarmEvent& GetHeldEvent() const { return *m_event; }

    static std::string_view GetLogCategory(AlarmType type);

protected:
    AlarmTransmitter(const AlarmSettings& settings, Queue& queue);

    // How an attempt at the event in hand ended.
    enum class Result
    {
        Acknowledged,
        Unreachable, // no connection, or one lost before a whole answer
        Unanswered,  // nothing whole within the response time
        Refused      // a whole answer without the acknowledgement
    };

    // How a protocol reads its centre's answer.
    struct AnswerForm
    {
        bool (*isComplete)(std::string_view answer);
        bool (*isAcknowledged)(std::string_view answer);
    };

    bool TakeEvent(); // true when there is an event in hand, new or not
    void HoldEvent(CQVAlarmEvent event);
    // Whether the event in hand, if any, may be tried now; if not, the thread is woken when it may.
    bool IsRetryDue() const;
    // After an attempt: true when the event in hand is settled, delivered or given up with one warning and one record in the
    // event journal that name it, the centre and why.
    bool Conclude(Result result);
    bool Settle(CQVDeliveryRetry::Outcome outcome); // the same, for a protocol whose outcomes are those of the mail sender
    void DropEvent(std::string_view journalReason, std::string_view logReason); // the first translated, the second English
    // The event in hand was delivered or given up.
    virtual void OnSettled() {}

    // After an attempt at the event in hand on m_socket, which it ends or keeps for a late answer: the event is settled by the
    // attempt's result, unless a late answer to an earlier attempt settled it first.
    void EndAttempt(Result result, AnswerForm form);
    bool HearLateAnswers(); // true when an acknowledgement came late

    bool OpenConnection(uint16_t port);
    bool ConnectToCentre();        // the same, with its log lines
    std::string GetTarget() const; // the centre, as "host:port"

    // What has arrived once `isComplete` holds for it, once the connection ends or once the response timer has expired. The
    // connection stays open.
    std::string AwaitAnswer(bool (*isComplete)(std::string_view answer));

    const AlarmSettings m_settings;
    const std::string_view m_category;
    std::optional<CQVAlarmEvent> m_event;
    std::unique_ptr<CQVSocket> m_socket = std::make_unique<CQVSocket>();
    CQVTimeout m_responseTimer;

private:
    struct TLateAnswer
    {
        std::unique_ptr<CQVSocket> socket;
        AnswerForm form;
        uint64_t event = 0; // the serial of the event that it carried
        std::string alert;
        CQVTimeout expiry{kLateAnswerMs};
        CQVBuffer answer;
    };

    void KeepForLateAnswer(AnswerForm form); // in the place of m_socket

    Queue& m_queue;
    CQVDeliveryRetry m_retry;
    uint64_t m_eventSerial = 0; // of the event in hand
    std::deque<TLateAnswer> m_late;
};
