// Answers a camera's challenges for the RTSP client: nothing until it is asked, then Basic if that is offered, else Digest. Each
// scheme gets one try in a session, so that wrong credentials end it. It belongs to the client's thread.
#pragma once

#include "Network/Protocols/HTTP/HTTPAuthentication.h"

class RtspAuthenticator
{
public:
    void SetCredentials(std::string_view user, std::string_view password);
    bool HasCredentials() const { return !m_user.empty() || !m_password.empty(); }
    void Restart(); // for a new session

    // Whether the refused request is worth sending again.
    [[nodiscard]] bool CheckChallenge(std::string_view reply);

    // The whole line, with its CR LF; empty until a challenge has been met.
    std::string BuildAuthorization(std::string_view method, std::string_view uri);

private:
    std::string m_user;
    std::string m_password;
    AuthScheme m_scheme = AuthScheme::None;
    bool m_basicTried = false;
    bool m_digestTried = false;
    DigestSigner m_digest;
};
