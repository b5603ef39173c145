#include "Network/Protocols/Mail/SmtpSession.h"

#include "Network/Protocols/Mail/MailContent.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/Text.h"

namespace
{

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kQuitReplyTimeoutMs = 3000;
constexpr uint32_t kWaitSliceMs = 250;
constexpr size_t kMaxReplySize = 64 * 1024;
constexpr size_t kLoggedContentSize = 2048; // the headers and the text, without the bulk of the attachments
constexpr size_t kCodeLength = 3;

bool IsLastLine(std::string_view line)
{
    return line.size() >= kCodeLength && std::ranges::all_of(line.substr(0, kCodeLength), IsAsciiDigit) &&
           (line.size() == kCodeLength || line[kCodeLength] == ' ');
}

// The line that ends a reply and bears its code; nothing while the reply is incomplete.
std::optional<std::string_view> FindLastLine(std::string_view reply)
{
    for (size_t end = reply.find("\r\n"); end != std::string_view::npos; end = reply.find("\r\n"))
    {
        if (IsLastLine(reply.substr(0, end)))
            return reply.substr(0, end);
        reply.remove_prefix(end + 2);
    }
    return std::nullopt;
}

} // namespace

MailError SmtpSession::Connect()
{
    if (const MailError error = Open(); error != MailError::None)
        return error;
    if (!SayHello())
        return MailError::Hello;
    if (m_settings.security == MailSecurity::StartTls)
    {
        if (const MailError error = StartTls(); error != MailError::None)
            return error;
    }
    return !m_settings.authRequired || Authenticate() ? MailError::None : MailError::Authentication;
}

MailError SmtpSession::Open()
{
    QV_INFO("mail", "smtp connection");
    m_socket.SetVerifyPeer(true);
    m_socket.SetSendTimeout(CQVSocket::kUploadSendStallMs);
    if (m_settings.server.empty() || !m_socket.Create() ||
        !m_socket.Connect(m_settings.port, m_settings.server, kConnectTimeoutMs))
        return MailError::Connection;
    if (m_settings.security == MailSecurity::Tls && !m_socket.Negotiate(kConnectTimeoutMs))
        return JudgeHandshake();
    return ReadReply(m_replyTimeoutMs) ? MailError::None : MailError::Connection;
}

MailError SmtpSession::StartTls()
{
    QV_INFO("mail", "send start tls");
    if (!SendCommand("STARTTLS"))
        return MailError::StartTls;
    if (!m_socket.Negotiate(kConnectTimeoutMs))
        return JudgeHandshake();
    return SayHello() ? MailError::None : MailError::Hello;
}

// A server that let the handshake run out of time may be busy; one that refused it, or whose certificate cannot be trusted, has
// refused for good.
MailError SmtpSession::JudgeHandshake()
{
    using enum CQVSocketSSL::Failure;
    const CQVSocketSSL::Failure failure = m_socket.GetFailure();
    QV_INFO("mail", "tls refused : %s", m_socket.GetFailureText().c_str());
    if (failure == TimedOut)
        return MailError::Connection;
    m_refused = true;
    return failure == Untrusted ? MailError::Certificate : MailError::Handshake;
}

bool SmtpSession::SayHello()
{
    QV_INFO("mail", "send helo");
    return SendCommand("EHLO " + m_settings.server);
}

// The latest reply is that to EHLO, which names the mechanisms.
bool SmtpSession::Authenticate()
{
    if (Contains(m_reply, "LOGIN"))
    {
        QV_INFO("mail", "send authentification login");
        return SendCommand("AUTH LOGIN") && SendSecret(Base64Encode(m_settings.user)) &&
               SendSecret(Base64Encode(m_settings.password));
    }
    if (Contains(m_reply, "PLAIN"))
    {
        QV_INFO("mail", "send authentification plain");
        return SendSecret("AUTH PLAIN " + Base64Encode('\0' + m_settings.user + '\0' + m_settings.password));
    }
    m_refused = true;
    return false;
}

MailError SmtpSession::SendOne(const CQVMessage& message)
{
    m_contentSent = false;
    QV_INFO("mail", "send from");
    if (!SendCommand("MAIL FROM: <" + m_settings.senderAddress + ">"))
        return MailError::Sender;
    if (!NameReceivers(message))
        return MailError::Receiver;

    QV_INFO("mail", "send message");
    if (!SendCommand("DATA"))
        return MailError::Data;
    const std::string content = ComposeMail(message, m_settings, GetCurrentFileTime());
    QV_DEBUG("mail", "%s", content.substr(0, kLoggedContentSize).c_str());
    if (!m_socket.SendText(content))
        return MailError::Content;
    QV_DEBUG("mail", ".");
    m_contentSent = m_socket.SendText(".\r\n");
    return m_contentSent && ReadReply(m_finalReplyTimeoutMs) ? MailError::None : MailError::Content;
}

bool SmtpSession::NameReceivers(const CQVMessage& message)
{
    QV_INFO("mail", "send to");
    return std::ranges::all_of(message.GetReceivers(),
                               [this](const auto& receiver) { return SendCommand("RCPT TO: <" + receiver.address + ">"); });
}

void SmtpSession::Quit()
{
    QV_INFO("mail", "send quit");
    QV_DEBUG("mail", "QUIT");
    // The mails are taken already, so a server that is slow to say goodbye holds nothing up for long.
    if (m_socket.SendText("QUIT\r\n"))
        ReadReply(std::min(kQuitReplyTimeoutMs, m_replyTimeoutMs));
}

bool SmtpSession::SendCommand(std::string_view command)
{
    QV_DEBUG("mail", "%.*s", QV_TEXT(command));
    return SendSecret(command);
}

bool SmtpSession::SendSecret(std::string_view command)
{
    return m_socket.SendText(StripLineEnds(command) + "\r\n") && ReadReply(m_replyTimeoutMs);
}

bool SmtpSession::ReadReply(uint32_t timeoutMs)
{
    m_reply.clear();
    const CQVTimeout timeout(timeoutMs);
    for (bool lastLook = false; !lastLook && !FindLastLine(m_reply) && m_reply.size() < kMaxReplySize;)
    {
        lastLook = timeout.IsExpired() || !m_socket.IsConnected() || CQVThread::IsCurrentStopRequested();
        std::string received;
        if (m_socket.WaitForData(1, std::min(timeout.GetRemaining(), kWaitSliceMs)) && m_socket.ReadText(received))
            m_reply += received;
    }
    QV_DEBUG("mail", "%s", m_reply.c_str());

    const auto last = FindLastLine(m_reply);
    m_replyCode = last ? last->front() : 0;
    return m_replyCode == '2' || m_replyCode == '3';
}
