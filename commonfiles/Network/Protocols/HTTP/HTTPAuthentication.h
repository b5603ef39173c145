// Basic and Digest authentication (RFC 2617, and RFC 2069 without qop) for both ends of HTTP, RTSP and SIP.
// The functions are for any thread; an object belongs to one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class AuthScheme
{
    None,
    Basic,
    Digest
};

std::string MD5HexOfText(std::string_view text);
std::string MD5HexOfPair(std::string_view first, std::string_view second); // joined by a colon

// An empty `clientNonce` is drawn first.
std::string ComputeDigestResponse(std::string_view method, std::string_view uri, std::string_view realm, std::string_view user,
                                  std::string_view password, std::string_view nonce, std::string_view nonceCount,
                                  std::string_view algorithm, std::string_view qop, std::string_view entityBody,
                                  std::string& clientNonce);

// The client's end.

struct DigestChallenge
{
    std::string realm;
    std::string nonce;
    std::string algorithm; // empty, or MD5 or MD5-sess as the server spells it
    std::string qop;       // empty, "auth" or "auth-int"
    bool stale = false;
};

bool OffersBasic(std::string_view response);

// The first challenge of the response that we can answer; those of other algorithms are passed over.
std::optional<DigestChallenge> FindDigestChallenge(std::string_view response, std::string_view headerName = "WWW-Authenticate");

std::string BuildBasicAuthorization(std::string_view user, std::string_view password); // the whole line, with its CR LF

// Answers one server's challenges, counting the uses of each nonce.
class DigestSigner
{
public:
    void SetChallenge(DigestChallenge challenge);
    const DigestChallenge& GetChallenge() const { return m_challenge; }

    // The whole line, with its CR LF; empty until a challenge with a realm and a nonce is set.
    std::string BuildAuthorization(std::string_view method, std::string_view uri, std::string_view user,
                                   std::string_view password);

private:
    DigestChallenge m_challenge;
    std::string m_clientNonce;
    uint32_t m_nonceCount = 1;
};

// The server's end. The parsers take the value of the Authorization header, and give nothing for another scheme.

struct BasicCredentials
{
    std::string user;
    std::string password; // all that follows the first colon; may be empty
};

struct DigestCredentials
{
    std::string user;
    std::string realm;
    std::string nonce;
    std::string uri;
    std::string response;

    // Whether the response, in the form without qop, was made with this password. The caller checks realm, nonce and uri.
    bool Proves(std::string_view method, std::string_view password) const;
};

std::optional<BasicCredentials> ParseBasicCredentials(std::string_view authorization);
std::optional<DigestCredentials> ParseDigestCredentials(std::string_view authorization);

// Whole lines, with their CR LF.
std::string BuildBasicChallenge(std::string_view realm);
std::string BuildDigestChallenge(std::string_view realm, std::string_view nonce, bool stale = false);

// Takes the same time wherever the two differ.
bool SecretsMatch(std::string_view first, std::string_view second);
