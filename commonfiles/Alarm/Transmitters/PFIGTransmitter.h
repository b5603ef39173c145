// XML over TCP: one connection for each attempt at an event, with a new message id. An event that the centre does not
// acknowledge is sent again, and an acknowledgement that comes late is heard, as AlarmTransmitter.h says.
// Used on its link's thread alone (AlarmTransmitter.h).
#pragma once

#include "Alarm/Transmitters/AlarmTransmitter.h"

class PFIGTransmitter : public AlarmTransmitter
{
public:
    PFIGTransmitter(const AlarmSettings& settings, Queue& queue) : AlarmTransmitter(settings, queue) {}

    bool Step() override;

private:
    void Attempt();
    void SendRequest();
    std::string BuildBody();

    uint32_t m_nextId = 0;
};
