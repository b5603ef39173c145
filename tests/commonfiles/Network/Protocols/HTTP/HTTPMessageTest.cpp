#include "Network/Protocols/HTTP/QVHTTPClient.h"

#include "System/Encoding.h"

using testing::HasSubstr;

namespace
{

CQVBuffer Message(std::string_view text)
{
    return CQVBuffer(AsBytes(text));
}

CQVBuffer Refusal(std::string_view headers)
{
    return Message("HTTP/1.0 401 Authorization Required\r\n" + std::string(headers) + "\r\n\r\n");
}

TEST(HTTPMessage, HeaderNamesAreWholeAndStayInTheHeader)
{
    const CQVBuffer response = Message("HTTP/1.0 404 Not Found\nX-Content-Type-Options: nosniff\nContent-Location: /a\n"
                                       "content-type:text/html \n\nLocation: /b\r\n\r\n");
    EXPECT_EQ(CQVHTTPClient::GetStatusCode(response), 404);
    EXPECT_EQ(CQVHTTPClient::GetHeaderValue(response, "Content-Type"), "text/html");
    EXPECT_EQ(CQVHTTPClient::GetHeaderValue(response, "Location"), "");
    EXPECT_EQ(CQVHTTPClient::GetHeaderValue(response, "Content"), "");
    EXPECT_EQ(CQVHTTPClient::GetBody(response), "Location: /b\r\n\r\n");
    EXPECT_EQ(CQVHTTPClient::GetStatusCode({}), -1);
    EXPECT_EQ(CQVHTTPClient::GetStatusCode(Message("HTTP/1")), 0);
}

TEST(HTTPMessage, Redirections)
{
    const auto follow = [](const std::string& status, const std::string& location) {
        const auto to = CQVHTTPClient::GetRedirection(Message("HTTP/1.1 " + status + "\r\nLocation: " + location + "\r\n\r\n"));
        return to ? to->scheme + " " + to->host + " " + std::to_string(to->port) + " " + to->path : "none";
    };
    EXPECT_EQ(follow("302", "https://10.1.2.3:8443/a/b"), "https 10.1.2.3 8443 /a/b");
    EXPECT_EQ(follow("301", "https://host/x?back=http://other:81"), "https host 443 /x?back=http://other:81");
    EXPECT_EQ(follow("307", "http://10.0.0.5"), "http 10.0.0.5 80 ");
    EXPECT_EQ(follow("302", "/relative"), "none");
    EXPECT_EQ(follow("200", "http://host/"), "none");
}

TEST(HTTPMessage, ChunkedBodies)
{
    EXPECT_EQ(DecodeChunkedBody("3;ext=1\r\nabc\r\n\r\nA\r\n0\r\n\r\n12345\r\n0\r\n"), "abc0\r\n\r\n12345");
    for (const char* bad :
         {"3\r\nabc\r\n", "9\r\nabc\r\n0\r\n", "-5\r\n0\r\n\r\n", "FFFFFFFB\r\n0\r\n\r\n", "100000000000000000\r\n0\r\n"})
        EXPECT_EQ(DecodeChunkedBody(bad), std::nullopt) << bad;
}

TEST(HTTPMessage, SecretsAreMasked)
{
    const std::pair<const char*, const char*> cases[] = {
        {"GET /a?user=me&pwd=s3 cret HTTP/1.1\r\nHost: h:81\r\n", "GET /a?user=me&pwd=*** HTTP/1.1\r\nHost: h:81\r\n"},
        {"Proxy-Authorization: Basic czNjcmV0\r\nAccept: */*", "Proxy-Authorization: ***\r\nAccept: */*"},
        {"Location: rtsp://me:s3@cret@host:554/a@b", "Location: rtsp://me:***@host:554/a@b"},
        {"root.User.Password=s3cret&x=1", "root.User.Password=***&x=1"},
        {R"(<w:Password Type="t">s3cret</w:Password><Name>me</Name>)", R"(<w:Password Type="t">***</w:Password><Name>me</Name>)"},
        {"<pass><![CDATA[s3<cret]]></pass>", "<pass>***</pass>"},
        {R"(<login name="me" password='s3cret'/>)", R"(<login name="me" password='***'/>)"},
        {R"({"apiKey": "s3\"cret", "to": "me"})", R"({"apiKey": "***", "to": "me"})"},
        {"password=\"unfinished\\", "password=\"***"},
        {"wrong password", "wrong password"},
    };
    for (const auto& [message, masked] : cases)
        EXPECT_EQ(MaskSecrets(message), masked);
}

TEST(HTTPAuthentication, ComputesThePublishedExample)
{
    std::string clientNonce = "0a4f113b";
    EXPECT_EQ(ComputeDigestResponse("GET", "/dir/index.html", "testrealm@host.com", "Mufasa", "Circle Of Life",
                                    "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "", "auth", "", clientNonce),
              "6629fae49393a05397450978507c4ef1");
}

TEST(HTTPAuthentication, AnswersTheOneChallengeThatItCan)
{
    CQVHTTPClient client;
    client.SetAuthentication(AuthScheme::Digest, "me", "secret");
    EXPECT_EQ(client.BuildAuthorization("GET", "/"), "");
    client.ParseAuthenticationChallenge(Refusal(
        "WWW-Authenticate: Basic realm=\"basic\"\r\n"
        "WWW-Authenticate: Digest realm=\"sha\", nonce=\"0\", algorithm=SHA-256\r\n"
        "www-authenticate: Negotiate, Digest qop=\"auth-int, auth\",realm=\"a, nonce=b\", nonce=1=, algorithm=\"MD5-sess\""));
    EXPECT_THAT(client.BuildAuthorization("GET", "/x,y"),
                testing::MatchesRegex("Authorization: Digest username=\"me\", realm=\"a, nonce=b\", nonce=\"1=\", uri=\"/x,y\", "
                                      "algorithm=MD5-sess, qop=\"auth\", nc=00000001, cnonce=\"[a-z0-9]{12}\", "
                                      "response=\"[a-f0-9]{32}\"\r\n"));
    EXPECT_THAT(client.BuildAuthorization("GET", "/"), HasSubstr("nc=00000002"));
    client.ParseAuthenticationChallenge(Refusal("WWW-Authenticate: Digest realm=\"r\", nonce=\"2\", qop=auth"));
    EXPECT_THAT(client.BuildAuthorization("GET", "/"), HasSubstr("nc=00000001"));
}

TEST(HTTPAuthentication, RetriesOnlyWhenItCanDoBetter)
{
    const struct
    {
        AuthScheme scheme;
        const char* challenge;
        bool retry;
    } cases[] = {
        {AuthScheme::None, "Basic realm=\"r\"", true},
        {AuthScheme::Basic, "Basic realm=\"r\"", false},
        {AuthScheme::Basic, "Digest realm=\"r\", nonce=\"n\"", true},
        {AuthScheme::Basic, "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", false},
        {AuthScheme::Digest, "Digest realm=\"stale=true\", nonce=\"n\", stale=false", false},
        {AuthScheme::Digest, "Digest realm=\"r\", nonce=\"n\", stale=true", true},
        {AuthScheme::Digest, "Digest realm=\"r\", nonce=\"n\", stale=\"TRUE\"", true},
    };
    CQVHTTPClient client;
    for (const auto& [scheme, challenge, retry] : cases)
    {
        client.SetAuthentication(scheme, "me", "secret");
        EXPECT_EQ(client.ShouldRetryAuthentication(Refusal(std::string("WWW-Authenticate: ") + challenge)), retry) << challenge;
    }
}

} // namespace
