// One SMTP connection, from the greeting to QUIT. It lives on the stack of the thread that sends, and every wait ends when that
// thread is asked to stop. After a failure it is of no further use.
#pragma once

#include "Network/Protocols/Mail/MailSettings.h"
#include "Network/Protocols/Mail/QVMessage.h"
#include "Network/QVSocketSSL.h"

#include <algorithm>

class SmtpSession
{
public:
    // RFC 5321 (4.5.3.2) asks a client to wait 10 minutes for the reply to the final ".", since a server may check the whole
    // mail first, and 5 minutes for every other reply, since a server may pause before its greeting or check a receiver at
    // length: one that answers within seconds but later than we wait would never get a mail. Whoever waits less for the end
    // waits no longer for any reply.
    SmtpSession(MailSettings settings, uint32_t finalReplyTimeoutMs)
        : m_settings(std::move(settings)), m_finalReplyTimeoutMs(finalReplyTimeoutMs),
          m_replyTimeoutMs(std::min(kReplyTimeoutMs, finalReplyTimeoutMs))
    {
    }

    [[nodiscard]] MailError Connect(); // up to and including the authentication
    [[nodiscard]] MailError SendOne(const CQVMessage& message);
    void Quit();

    // After a failure: whether the server could not be reached, fell silent or answered 4xx, so that a later attempt may succeed.
    // A 5xx reply, a failed TLS handshake and a server that offers no mechanism we know have refused for good.
    bool IsTemporaryFailure() const { return !m_refused && m_replyCode != '5'; }

    // After a failure: whether the whole mail went out and no reply to its final "." came on a connection that stayed open, so
    // that the server may have taken it. A server that lost the connection before it said so has not taken the mail.
    bool IsUnanswered() const { return m_contentSent && m_replyCode == 0 && !m_socket.HasError(); }

private:
    MailError Open();
    MailError StartTls();
    MailError JudgeHandshake();
    bool SayHello();
    bool Authenticate();
    bool NameReceivers(const CQVMessage& message);

    // Each answers whether the reply was positive.
    bool SendCommand(std::string_view command);
    bool SendSecret(std::string_view command); // not logged
    bool ReadReply(uint32_t timeoutMs);

    static constexpr uint32_t kReplyTimeoutMs = 5 * 60'000;

    const MailSettings m_settings;
    const uint32_t m_finalReplyTimeoutMs;
    const uint32_t m_replyTimeoutMs;
    CQVSocketSSL m_socket;
    std::string m_reply;
    char m_replyCode = 0; // the first digit of the last whole reply, 0 without one
    bool m_refused = false;
    bool m_contentSent = false; // of the message under way, up to its final "."
};
