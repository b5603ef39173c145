// One SMTP connection, from the greeting to QUIT. It lives on the stack of the thread that sends, and every wait ends when that
// thread is asked to stop. After a failure it is of no further use.
#pragma once

#include "Network/Protocols/Mail/MailSettings.h"
#include "Network/Protocols/Mail/QVMessage.h"
#include "Network/QVSocketSSL.h"

class SmtpSession
{
public:
    // RFC 5321 (4.5.3.2.6) asks a client to wait 10 minutes for the reply to the final ".", since a server may check the whole
    // mail first. Every other reply is awaited 3 s.
    SmtpSession(MailSettings settings, uint32_t finalReplyTimeoutMs)
        : m_settings(std::move(settings)), m_finalReplyTimeoutMs(finalReplyTimeoutMs)
    {
    }

    [[nodiscard]] MailError Connect(); // up to and including the authentication
    [[nodiscard]] MailError SendOne(const CQVMessage& message);
    void Quit();

    // After a failure: whether the server could not be reached, fell silent or answered 4xx, so that a later attempt may succeed.
    // A 5xx reply, a failed TLS handshake and a server that offers no mechanism we know have refused for good.
    bool IsTemporaryFailure() const { return !m_refused && m_replyCode != '5'; }

    // After a failure: whether the whole mail went out and no reply to its final "." came, so that the server may have taken it.
    bool IsUnanswered() const { return m_contentSent && m_replyCode == 0; }

private:
    MailError Open();
    MailError StartTls();
    MailError JudgeHandshake();
    bool SayHello();
    bool Authenticate();
    bool NameReceivers(const CQVMessage& message);

    // Each answers whether the reply was positive.
    bool SendCommand(std::string_view command, uint32_t replyTimeoutMs = kReplyTimeoutMs);
    bool SendSecret(std::string_view command, uint32_t replyTimeoutMs = kReplyTimeoutMs); // not logged
    bool ReadReply(uint32_t timeoutMs = kReplyTimeoutMs);

    static constexpr uint32_t kReplyTimeoutMs = 3000;

    const MailSettings m_settings;
    const uint32_t m_finalReplyTimeoutMs;
    CQVSocketSSL m_socket;
    std::string m_reply;
    char m_replyCode = 0; // the first digit of the last whole reply, 0 without one
    bool m_refused = false;
    bool m_contentSent = false; // of the message under way, up to its final "."
};
