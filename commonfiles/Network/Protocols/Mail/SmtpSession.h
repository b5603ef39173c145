// One SMTP connection, from the greeting to QUIT. It lives on the stack of the thread that sends, and every wait ends when that
// thread is asked to stop. After a failure it is of no further use.
#pragma once

#include "Network/Protocols/Mail/MailSettings.h"
#include "Network/Protocols/Mail/QVMessage.h"
#include "Network/QVSocketSSL.h"

class SmtpSession
{
public:
    explicit SmtpSession(MailSettings settings) : m_settings(std::move(settings)) {}

    [[nodiscard]] MailError Connect(); // up to and including the authentication
    [[nodiscard]] MailError SendOne(const CQVMessage& message);
    void Quit();

    // After a failure: whether the server could not be reached, fell silent or answered 4xx, so that a later attempt may succeed.
    // A 5xx reply, a failed TLS handshake and a server that offers no mechanism we know have refused for good.
    bool IsTemporaryFailure() const { return !m_refused && m_replyCode != '5'; }

private:
    MailError Open();
    MailError StartTls();
    bool SayHello();
    bool Authenticate();
    bool NameReceivers(const CQVMessage& message);

    // Each answers whether the reply was positive.
    bool SendCommand(std::string_view command);
    bool SendSecret(std::string_view command); // not logged
    bool ReadReply();

    const MailSettings m_settings;
    CQVSocketSSL m_socket;
    std::string m_reply;
    char m_replyCode = 0; // the first digit of the last whole reply, 0 without one
    bool m_refused = false;
};
