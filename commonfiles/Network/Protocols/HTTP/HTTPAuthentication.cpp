#include "Network/Protocols/HTTP/HTTPAuthentication.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <algorithm>
#include <map>

namespace
{

constexpr size_t kClientNonceLength = 12;

// One challenge or one set of credentials. The scheme and the names are in lower case.
struct AuthItem
{
    std::string scheme;
    std::map<std::string, std::string> fields;
};

std::string_view TakeUpToAnyOf(std::string_view& text, std::string_view ends)
{
    const std::string_view taken = text.substr(0, text.find_first_of(ends));
    text.remove_prefix(taken.size());
    return taken;
}

std::string TakeValue(std::string_view& text)
{
    if (!text.starts_with('"'))
        return std::string(TakeUpToAnyOf(text, ", \t"));

    std::string value;
    size_t at = 1;
    for (; at < text.size() && text[at] != '"'; ++at)
    {
        // A backslash before anything else is left alone: many clients do not escape the one in "DOMAIN\user".
        if (text.substr(at).starts_with("\\\"") || text.substr(at).starts_with("\\\\"))
            ++at;
        value += text[at];
    }
    text.remove_prefix(std::min(at + 1, text.size()));
    return value;
}

// `Digest realm="a, b", qop=auth, Basic realm="c"` holds two items: a word that no '=' follows begins the next one.
std::vector<AuthItem> ParseAuthItems(std::string_view text)
{
    std::vector<AuthItem> items;
    for (text = TrimLeft(text, ", \t;"); !text.empty(); text = TrimLeft(text, ", \t;"))
    {
        std::string word = MakeLowerLatin1(TakeUpToAnyOf(text, "=, \t"));
        text = TrimLeft(text, " \t");
        if (!text.starts_with('='))
        {
            items.push_back({std::move(word), {}});
            continue;
        }
        text = TrimLeft(text.substr(1), " \t");
        std::string value = TakeValue(text);
        if (!items.empty())
            items.back().fields.emplace(std::move(word), std::move(value));
    }
    return items;
}

std::vector<AuthItem> FindChallenges(std::string_view response, std::string_view headerName, std::string_view scheme)
{
    std::vector<AuthItem> challenges;
    for (std::string_view line : FindHeaderValues(response, headerName))
        std::ranges::copy_if(ParseAuthItems(line), std::back_inserter(challenges),
                             [&](const AuthItem& item) { return item.scheme == scheme; });
    return challenges;
}

bool IsPlainMD5(std::string_view algorithm)
{
    return algorithm.empty() || EqualsNoCase(algorithm, "MD5");
}

std::string Quote(std::string_view value)
{
    std::string quoted(1, '"');
    for (const char c : value)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c != '\r' && c != '\n')
            quoted += c;
    }
    return quoted + '"';
}

std::string JoinWithColons(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (std::string_view part : parts)
        joined.append(part).push_back(':');
    joined.pop_back();
    return joined;
}

} // namespace

std::string MD5HexOfText(std::string_view text)
{
    return MD5Hex(text);
}

std::string MD5HexOfPair(std::string_view first, std::string_view second)
{
    return MD5HexOfText(JoinWithColons({first, second}));
}

std::string ComputeDigestResponse(std::string_view method, std::string_view uri, std::string_view realm, std::string_view user,
                                  std::string_view password, std::string_view nonce, std::string_view nonceCount,
                                  std::string_view algorithm, std::string_view qop, std::string_view entityBody,
                                  std::string& clientNonce)
{
    if (clientNonce.empty())
        clientNonce = MakeLowerLatin1(RandomString(kClientNonceLength));

    std::string secret = MD5HexOfText(JoinWithColons({user, realm, password}));
    if (!IsPlainMD5(algorithm))
        secret = MD5HexOfText(JoinWithColons({secret, nonce, clientNonce}));

    const bool coversBody = !qop.empty() && !EqualsNoCase(qop, "auth");
    const std::string request =
        coversBody ? MD5HexOfText(JoinWithColons({method, uri, MD5HexOfText(entityBody)})) : MD5HexOfPair(method, uri);

    return MD5HexOfPair(secret, qop.empty() ? JoinWithColons({nonce, request})
                                            : JoinWithColons({nonce, nonceCount, clientNonce, qop, request}));
}

bool OffersBasic(std::string_view response)
{
    return !FindChallenges(response, "WWW-Authenticate", "basic").empty();
}

std::optional<DigestChallenge> FindDigestChallenge(std::string_view response, std::string_view headerName)
{
    for (AuthItem& item : FindChallenges(response, headerName, "digest"))
    {
        auto& fields = item.fields;
        if (!IsPlainMD5(fields["algorithm"]) && !EqualsNoCase(fields["algorithm"], "MD5-sess"))
            continue;
        const std::string qop = fields["qop"].empty() ? "" : EqualsNoCase(fields["qop"], "auth-int") ? "auth-int" : "auth";
        return DigestChallenge{fields["realm"], fields["nonce"], fields["algorithm"], qop, EqualsNoCase(fields["stale"], "true")};
    }
    return std::nullopt;
}

std::string BuildBasicAuthorization(std::string_view user, std::string_view password)
{
    return "Authorization: Basic " + Base64Encode(JoinWithColons({user, password})) + "\r\n";
}

void DigestSigner::SetChallenge(DigestChallenge challenge)
{
    if (challenge.qop == "auth-int")
        QV_INFO("http", "unsupported digest authentification option");
    if (challenge.nonce != m_challenge.nonce)
        m_nonceCount = 1;
    m_challenge = std::move(challenge);
}

std::string DigestSigner::BuildAuthorization(std::string_view method, std::string_view uri, std::string_view user,
                                             std::string_view password)
{
    const auto& [realm, nonce, algorithm, qop, stale] = m_challenge;
    if (realm.empty() || nonce.empty())
        return {};
    const std::string count = Format("%08x", m_nonceCount++);
    const std::string response =
        ComputeDigestResponse(method, uri, realm, user, password, nonce, count, algorithm, qop, {}, m_clientNonce);

    std::string line = "Authorization: Digest username=" + Quote(user) + ", realm=" + Quote(realm) + ", nonce=" + Quote(nonce) +
                       ", uri=" + Quote(uri);
    if (!algorithm.empty())
        line += ", algorithm=" + algorithm;
    if (!qop.empty())
        line += ", qop=" + Quote(qop) + ", nc=" + count + ", cnonce=" + Quote(m_clientNonce);
    return line + ", response=" + Quote(response) + "\r\n";
}

bool DigestCredentials::Proves(std::string_view method, std::string_view password) const
{
    std::string unusedClientNonce;
    return SecretsMatch(response,
                        ComputeDigestResponse(method, uri, realm, user, password, nonce, {}, {}, {}, {}, unusedClientNonce));
}

std::optional<BasicCredentials> ParseBasicCredentials(std::string_view authorization)
{
    constexpr std::string_view kPrefix = "Basic ";
    const auto decoded =
        StartsWithNoCase(authorization, kPrefix) ? Base64Decode(authorization.substr(kPrefix.size())) : std::nullopt;
    const size_t colon = decoded ? decoded->FindByte(':') : CQVBuffer::npos;
    if (colon == CQVBuffer::npos)
        return std::nullopt;
    const std::string_view text = decoded->GetText();
    return BasicCredentials{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

std::optional<DigestCredentials> ParseDigestCredentials(std::string_view authorization)
{
    std::vector<AuthItem> items = ParseAuthItems(authorization);
    if (items.empty() || items.front().scheme != "digest")
        return std::nullopt;
    auto& fields = items.front().fields;
    return DigestCredentials{fields["username"], fields["realm"], fields["nonce"], fields["uri"], fields["response"]};
}

std::string BuildBasicChallenge(std::string_view realm)
{
    return "WWW-Authenticate: Basic realm=" + Quote(realm) + "\r\n";
}

std::string BuildDigestChallenge(std::string_view realm, std::string_view nonce, bool stale)
{
    return "WWW-Authenticate: Digest realm=" + Quote(realm) + ", nonce=" + Quote(nonce) + (stale ? ", stale=true\r\n" : "\r\n");
}

bool SecretsMatch(std::string_view first, std::string_view second)
{
    if (first.size() != second.size())
        return false;
    volatile int difference = 0;
    for (size_t i = 0; i < first.size(); ++i)
        difference = difference | (first[i] ^ second[i]);
    return difference == 0;
}
