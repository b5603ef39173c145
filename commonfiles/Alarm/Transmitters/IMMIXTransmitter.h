// One mail for each event, kept and sent again as AlarmTransmitter.h says while the centre's mail server cannot take it, and a
// sign of life that only opens a connection. Used on its link's thread alone (AlarmTransmitter.h).
#pragma once

#include "Alarm/Transmitters/AlarmTransmitter.h"
#include "Network/Protocols/Mail/QVMail.h"

class IMMIXTransmitter : public AlarmTransmitter
{
public:
    static constexpr uint32_t kProbeRetryPauseMs = 1000;

    IMMIXTransmitter(const AlarmSettings& settings, Queue& queue);

    bool Step() override;

private:
    bool IsProbeDue() const;
    void Probe();
    CQVDeliveryRetry::Outcome MailEvent();
    std::string BuildBody() const;

    CQVMail m_mail;
    CQVTimeout m_keepAliveTimer;
    bool m_probeFailed = false;
};
