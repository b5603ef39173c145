// XML over TCP: one connection for each attempt at an event, with a new message id. An event that the centre does not
// acknowledge is sent again as AlarmTransmitter.h says. A connection whose answer did not come in time is kept a while: an
// acknowledgement that comes on it late ends the attempts at its event, or, for an event already given up or delivered, is only
// logged.
// Used on its link's thread alone (AlarmTransmitter.h).
#pragma once

#include "Alarm/Transmitters/AlarmTransmitter.h"

#include <deque>

class PFIGTransmitter : public AlarmTransmitter
{
public:
    PFIGTransmitter(const AlarmSettings& settings, Queue& queue) : AlarmTransmitter(settings, queue) {}

    static constexpr uint32_t kLateAnswerMs = kResponseTimeoutMs; // beyond the attempt's own response time
    static constexpr size_t kMaxLateAnswers = 4;

    bool Step() override;

private:
    struct TLateAnswer
    {
        std::unique_ptr<CQVSocket> socket;
        uint64_t event = 0; // the serial of the event that it carried
        std::string alert;
        CQVTimeout expiry{kLateAnswerMs};
        CQVBuffer answer;
    };

    void Attempt();
    void SendRequest();
    std::string BuildBody();
    void KeepForLateAnswer();
    bool HearLateAnswers(); // true when one came

    uint32_t m_nextId = 0;
    uint64_t m_eventSerial = 0; // of the event in hand
    std::deque<TLateAnswer> m_late;
};
