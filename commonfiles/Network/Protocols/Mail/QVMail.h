// The mail sender. The application owns the one that alerts queue their messages to, FindModule<CQVMail>("CQVMail"); its thread
// sends all that wait over one connection, oldest first. A message that fails because the server could not be reached or answered
// 4xx stays in hand, ahead of the queue, and is tried again as CQVDeliveryRetry says; one that is refused is dropped, and one
// that went out whole without a reply to its end is sent once more at most. Other instances are never started and only use
// SendNow or TryNow, which try once.
//
// Any thread may call anything but Start and Stop. A dialogue works on a copy of the settings, so no call waits for the network
// except SendNow, which a stop of the calling CQVThread cuts short. The thread calls none of its virtual functions and is its
// last member, so it stops first as the sender is destroyed; an owner that started it stops it before, so that what is left
// unsent is named.
#pragma once

#include "Network/Protocols/Mail/MailSettings.h"
#include "Network/Protocols/Mail/QVMessage.h"
#include "System/Config/SettingsArchive.h"
#include "System/Containers/QVAtomic.h"
#include "System/Containers/QVFifo.h"
#include "System/QVDeliveryRetry.h"
#include "System/QVQueueOverflow.h"
#include "System/QVTimeout.h"
#include "System/Thread/QVThread.h"

class SmtpSession;

class CQVMail : public CQVObject, public SettingsForms<CQVMail>
{
public:
    static constexpr size_t kQueueCapacity = 10;
    static constexpr uint32_t kStartDelayMs = 10'000;
    static constexpr uint32_t kFinalReplyTimeoutMs = 10 * 60'000; // as RFC 5321 asks; every other reply is awaited 5 min

    CQVMail();

    std::string_view GetClassName() const override { return "CQVMail"; }

    void SetServer(std::string_view server, uint16_t port);
    void SetAuthentication(bool required, std::string_view user, std::string_view password); // "off" also turns TLS off
    void SetSecurity(MailSecurity security);
    void SetSender(std::string_view name, std::string_view address);
    void SetDefaultSender(std::string_view applicationName); // that name without blanks, at the domain of Setup.ini

    std::string GetServer() const { return m_settings.Get().server; }
    uint16_t GetPort() const { return m_settings.Get().port; }
    bool GetAuthRequired() const { return m_settings.Get().authRequired; }
    std::string GetUser() const { return m_settings.Get().user; }
    std::string GetPassword() const { return m_settings.Get().password; }
    MailSecurity GetSecurity() const { return m_settings.Get().security; }
    std::string GetSenderName() const { return m_settings.Get().senderName; }
    std::string GetSenderAddress() const { return m_settings.Get().senderAddress; }
    MailError GetLastError() const { return m_lastError; }

    void Reset(); // default settings and an empty queue
    void Start();
    void Stop();

    // Ignored without a receiver. A full queue drops its oldest, and names what it dropped once it has room again.
    void QueueMessage(const CQVMessage& message);
    size_t GetQueuedCount() const { return m_queue.GetSize(); } // without the one in hand
    // The reply to the mail's final "." may take minutes; whoever waits in person may prefer to wait less.
    [[nodiscard]] bool SendNow(const CQVMessage& message, uint32_t finalReplyTimeoutMs = kFinalReplyTimeoutMs);
    // The same, telling a server that could not be reached, or put the message off, from one that refused it, for an owner
    // that keeps the message in hand by its own CQVDeliveryRetry.
    [[nodiscard]] CQVDeliveryRetry::Outcome TryNow(const CQVMessage& message,
                                                   uint32_t finalReplyTimeoutMs = kFinalReplyTimeoutMs);

    // The cursor stands on the parent of the sender's branch or element.
    void Exchange(SettingsArchive& archive);

private:
    bool ThreadStep();
    void SendWaiting(const MailSettings& settings);
    bool Conclude(MailError error, const CQVMessage& message);
    static CQVDeliveryRetry::Outcome OutcomeOf(bool sent, const SmtpSession& session);

    CQVAtomic<MailSettings> m_settings;
    CQVFifo<CQVMessage> m_queue{kQueueCapacity};
    std::optional<CQVMessage> m_inHand; // the thread's: the oldest message, taken from the queue and not yet sent
    CQVDeliveryRetry m_retry{"mail", "mail"};
    CQVQueueOverflow m_overflow{"mail", "mail"};
    std::atomic<MailError> m_lastError{MailError::None};
    CQVTimeout m_startDelay;
    CQVThread m_thread{"CQVMail", [this] { return ThreadStep(); }};
};
