// XML over TCP: one connection for each event, which is sent again until the centre acknowledges it.
// Used on its link's thread alone (AlarmTransmitter.h).
#pragma once

#include "Alarm/Transmitters/AlarmTransmitter.h"

class PFIGTransmitter : public AlarmTransmitter
{
public:
    PFIGTransmitter(const AlarmSettings& settings, Queue& queue) : AlarmTransmitter(settings, queue) {}

    bool Step() override;

private:
    void SendRequest();
    std::string BuildBody();

    uint32_t m_nextId = 0;
    CQVTimeout m_retryPause;
};
