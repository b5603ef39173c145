#include "Alarm/Transmitters/IMMIXTransmitter.h"

#include "System/Config/Setup.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Text.h"

IMMIXTransmitter::IMMIXTransmitter(const AlarmSettings& settings, Queue& queue)
    : AlarmTransmitter(settings, queue), m_keepAliveTimer(static_cast<uint32_t>(settings.keepAliveMs))
{
    m_mail.SetServer(settings.address, settings.port);
}

bool IMMIXTransmitter::Step()
{
    // A probe goes first once; while its port stays down, alarms go first.
    const bool hasEvent = m_probeFailed || !IsProbeDue() ? TakeEvent() : HoldsEvent();
    if (!hasEvent)
    {
        if (IsProbeDue())
            Probe();
        return false;
    }
    if (!IsRetryDue())
        return false;

    const CQVDeliveryRetry::Outcome outcome = MailEvent();
    QV_INFO(m_category, "%s", outcome == CQVDeliveryRetry::Outcome::Delivered ? "sended" : "send failed");
    Settle(outcome);
    return true;
}

bool IMMIXTransmitter::IsProbeDue() const
{
    return m_settings.keepAliveMs != 0 && m_keepAliveTimer.IsExpired();
}

void IMMIXTransmitter::Probe()
{
    QV_INFO(m_category, "keepalive to %s:%d", m_settings.address.c_str(), m_settings.keepAlivePort);
    m_probeFailed = !OpenConnection(m_settings.keepAlivePort);
    m_socket->Close();
    m_keepAliveTimer.Start(m_probeFailed ? kProbeRetryPauseMs : static_cast<uint32_t>(m_settings.keepAliveMs));
    QV_INFO(m_category, "%s", m_probeFailed ? "keepalive failed" : "keepalive ok");
}

// Without a domain the mail has nowhere to go yet: the event waits for the operator as it would for a server that is away.
CQVDeliveryRetry::Outcome IMMIXTransmitter::MailEvent()
{
    const std::string domain = GetSetupValue("IMMIX", "MailDomain");
    if (domain.empty())
    {
        QV_INFO(m_category, "no mail domain in Setup.ini");
        return CQVDeliveryRetry::Outcome::Unreachable;
    }

    QV_INFO(m_category, "connection to %s:%d", m_settings.address.c_str(), m_settings.port);
    CQVMessage message;
    message.AddReceiver("S" + m_settings.sNumber + ".A" + m_event->GetZone() + "@" + domain);
    message.SetText(BuildBody());
    if (!m_event->GetImage().IsEmpty())
        message.AddAttachment("image", m_event->GetImage());
    QV_INFO(m_category, "send event request");
    QV_DEBUG(m_category, "%s", message.GetText().c_str());
    return m_mail.TryNow(message);
}

std::string IMMIXTransmitter::BuildBody() const
{
    std::string body = "<Alarm>  <VersionInfo>1</VersionInfo>";
    body += "  <Input1>" + EscapeXmlText(m_event->GetZone()) + "</Input1>";
    body += "  <EventType>" + EscapeXmlText(m_event->GetCode()) + "</EventType>";
    body += "  <ExtraText></ExtraText>";
    body += "  <DateTime>" + FormatDateTime(GetCurrentFileTime(), kDateSlashedMinutes, kInLocalTime) + "</DateTime>";
    return body + "  <Location></Location>  <URL></URL></Alarm>";
}
