/*
 * Keeps the user and password from session to session, while Restart forgets the scheme, the tries
 * and the digest state. CheckChallenge picks the scheme from the refusal, and BuildAuthorization
 * then writes the line by it.
 */
#include "Network/Protocols/RTP/Client/RtspAuthenticator.h"

void RtspAuthenticator::SetCredentials(std::string_view user, std::string_view password)
{
    m_user = user;
    m_password = password;
}

void RtspAuthenticator::Restart()
{
    m_scheme = AuthScheme::None;
    m_basicTried = m_digestTried = false;
    m_digest = {};
}

bool RtspAuthenticator::CheckChallenge(std::string_view reply)
{
    if (!m_basicTried && OffersBasic(reply))
    {
        m_scheme = AuthScheme::Basic;
        m_basicTried = true;
        return true;
    }
    // When both schemes are offered, the first refusal picks Basic, the second comes here and
    // picks Digest, and the third returns false.
    std::optional<DigestChallenge> challenge = m_digestTried ? std::nullopt : FindDigestChallenge(reply);
    if (!challenge)
        return false;
    m_digest.SetChallenge(std::move(*challenge));
    m_scheme = AuthScheme::Digest;
    m_digestTried = true;
    return true;
}

std::string RtspAuthenticator::BuildAuthorization(std::string_view method, std::string_view uri)
{
    switch (m_scheme)
    {
    case AuthScheme::Basic: return BuildBasicAuthorization(m_user, m_password);
    case AuthScheme::Digest: return m_digest.BuildAuthorization(method, uri, m_user, m_password);
    default: return {};
    }
}
