// SIA DC-09 over TCP, one connection for each frame: events, which are sent again with their sequence number as
// AlarmTransmitter.h says, cyclic tests and line supervision. Used on its link's thread alone (AlarmTransmitter.h).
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
    void NextSequence();
    SIAHeader MakeHeader(int32_t sequence) const;

    // The answer without its checksum; empty when none came. `result` says what it would be if it is no acknowledgement.
    std::string Exchange(std::string_view frame, const char* sendLine, const char* receiveLine, Result& result);

    int32_t m_sequence = 1;
    CQVTimeout m_supervisionTimer;
    CQVTimeout m_cyclicTimer;
};
