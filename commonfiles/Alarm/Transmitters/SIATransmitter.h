// SIA DC-09 over TCP, one connection for each frame: events, which are sent again with their sequence number, and whose
// acknowledgement is heard when it comes late, as AlarmTransmitter.h says; cyclic tests; and line supervision, whose answer
// is only logged. Used on its link's thread alone (AlarmTransmitter.h).
#pragma once

#include "Alarm/Transmitters/AlarmTransmitter.h"
#include "Alarm/Transmitters/SIAFrame.h"

class SIATransmitter : public AlarmTransmitter
{
public:
    SIATransmitter(const AlarmSettings& settings, Queue& queue);

    bool Step() override;

private:
    bool TakeCyclicTest();
    void Transmit();
    void Supervise();
    void OnSettled() override;
    SIAHeader MakeHeader(int32_t sequence) const;

    // One frame and its answer, on a connection that stays open.
    [[nodiscard]] Result Exchange(std::string_view frame, const char* sendLine, const char* receiveLine);

    int32_t m_sequence = 1;
    CQVTimeout m_supervisionTimer;
    CQVTimeout m_cyclicTimer;
};
