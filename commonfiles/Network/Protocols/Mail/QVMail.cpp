#include "Network/Protocols/Mail/QVMail.h"

#include "Network/Protocols/Mail/MessageQueue.h"
#include "Network/Protocols/Mail/SmtpSession.h"
#include "System/Config/Setup.h"
#include "System/Text/Text.h"

namespace
{

constexpr uint32_t kStopMs = 2000;
constexpr uint32_t kSettingsPollMs = 250; // while messages wait for a server, which wakes nobody when it is set

} // namespace

CQVMail::CQVMail()
{
    m_thread.WakeOn(m_queue.GetWakeSource());
    m_thread.SetIdleTimeout(platform::kWaitForever); // a queued message wakes it, and its step names what else is due
}

void CQVMail::SetServer(std::string_view server, uint16_t port)
{
    const auto settings = m_settings.Lock();
    settings->server = server;
    settings->port = port;
}

void CQVMail::SetAuthentication(bool required, std::string_view user, std::string_view password)
{
    const auto settings = m_settings.Lock();
    settings->authRequired = required;
    settings->user = user;
    settings->password = password;
    if (!required)
        settings->security = MailSecurity::None;
}

void CQVMail::SetSecurity(MailSecurity security)
{
    m_settings.Lock()->security = security;
}

void CQVMail::SetSender(std::string_view name, std::string_view address)
{
    const auto settings = m_settings.Lock();
    settings->senderName = name;
    settings->senderAddress = address;
}

void CQVMail::SetDefaultSender(std::string_view applicationName)
{
    const std::string name = ReplaceAll(applicationName, " ", "");
    const std::string domain = GetSetupValue("Mail", "Domain");
    SetSender(name, name + "@" + (domain.empty() ? "localhost" : domain));
}

void CQVMail::Reset()
{
    m_settings.Set({});
    m_queue.Clear();
    m_overflow.Report();
}

void CQVMail::Start()
{
    if (m_thread.IsStarted())
        return;
    QV_INFO("mail", "start");
    m_startDelay.Start(kStartDelayMs);
    m_thread.Start();
}

void CQVMail::Stop()
{
    if (!m_thread.IsStarted())
        return;
    m_thread.Stop(kStopMs);
    m_overflow.Report();
    std::vector<std::string> unsent = TakeSubjects(m_queue);
    if (m_inHand)
        unsent.insert(unsent.begin(), std::exchange(m_inHand, std::nullopt)->GetSubject());
    m_retry.Forget();
    m_overflow.ReportUnsent(unsent, std::to_string(unsent.size()) + " message(s) still unsent");
    QV_INFO("mail", "stop");
}

void CQVMail::QueueMessage(const CQVMessage& message)
{
    QueueCopy(m_queue, message, "mail", m_overflow);
}

bool CQVMail::SendNow(const CQVMessage& message, uint32_t finalReplyTimeoutMs)
{
    return TryNow(message, finalReplyTimeoutMs) == CQVDeliveryRetry::Outcome::Delivered;
}

CQVDeliveryRetry::Outcome CQVMail::TryNow(const CQVMessage& message, uint32_t finalReplyTimeoutMs)
{
    SmtpSession session(m_settings.Get(), finalReplyTimeoutMs);
    const MailError error = session.Connect();
    const bool sent = Conclude(error == MailError::None ? session.SendOne(message) : error, message);
    if (sent)
        session.Quit();
    return OutcomeOf(sent, session);
}

CQVDeliveryRetry::Outcome CQVMail::OutcomeOf(bool sent, const SmtpSession& session)
{
    using enum CQVDeliveryRetry::Outcome;
    return sent ? Delivered : session.IsUnanswered() ? Unanswered : session.IsTemporaryFailure() ? Unreachable : Refused;
}

bool CQVMail::ThreadStep()
{
    if (!m_queue.IsFull())
        m_overflow.Report();
    if (!m_inHand && m_queue.IsEmpty())
        return false;
    if (!m_startDelay.IsExpired())
    {
        m_thread.WakeWithinClock(m_startDelay.GetRemaining());
        return false;
    }
    const MailSettings settings = m_settings.Get();
    if (settings.server.empty())
    {
        m_lastError = MailError::Connection;
        m_thread.WakeWithin(kSettingsPollMs);
        return false;
    }
    if (!m_retry.IsDue())
    {
        m_thread.WakeWithinClock(m_retry.GetRemaining());
        return false;
    }
    SendWaiting(settings);
    return true;
}

// Until the first failure, which ends the connection: the message stays in hand for a later attempt, or is dropped, and the
// others wait for the next step.
void CQVMail::SendWaiting(const MailSettings& settings)
{
    SmtpSession session(settings, kFinalReplyTimeoutMs);
    const MailError connectError = session.Connect();
    while (!m_thread.IsStopRequested())
    {
        if (!m_inHand)
            m_inHand = m_queue.Pop();
        if (!m_inHand)
            break;
        const MailError error = connectError == MailError::None ? session.SendOne(*m_inHand) : connectError;
        const bool sent = Conclude(error, *m_inHand);
        if (!m_retry.KeepsAfter(OutcomeOf(sent, session), m_inHand->GetSubject(),
                                settings.server + ":" + std::to_string(settings.port)))
            m_inHand.reset();
        if (!sent)
            return;
    }
    if (connectError == MailError::None)
        session.Quit();
}

bool CQVMail::Conclude(MailError error, const CQVMessage& message)
{
    m_lastError = error;
    if (error != MailError::None)
        QV_INFO("mail", "message '%s' not sent : error %d", message.GetSubject().c_str(), static_cast<int>(error));
    return error == MailError::None;
}

void CQVMail::Exchange(SettingsArchive& archive)
{
    if (archive.IsLoading())
        Reset();
    archive.Section(
        {"MAIL", "mail"},
        [&] {
            const auto settings = m_settings.Lock();
            archive.Value({"SMTP", "address"}, settings->server);
            archive.Value({"PORT", "port"}, settings->port);
            archive.Value({"AUTH_REQUIRED", "authentification-required"}, settings->authRequired);
            archive.Value({"AUTH_USER", "user"}, settings->user);
            archive.Value({"AUTH_PASSWORD", "password"}, settings->password, SettingsArchive::Scrambling::InBoth);
            archive.Value({"SECURITY", "security"}, settings->security);
            archive.Value({"SENDER", "sender-email"}, settings->senderAddress);
            archive.Value({"SENDER_NAME", "sender-name"}, settings->senderName);
        },
        SettingsArchive::Placement::Replace);
}
