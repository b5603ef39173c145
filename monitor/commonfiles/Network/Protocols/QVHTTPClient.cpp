#include "monitor/commonfiles/Network/Protocols/QVHTTPClient.h"

#include "monitor/commonfiles/Network/Protocols/QVHTTP.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Utils/Buffer/QVDigest.h"

namespace Monitor
{
namespace
{

constexpr uint16_t kDefaultPort = 80;
constexpr int64_t kTunnelTimeoutMs = 5000;
constexpr int kClientNonceLength = 12;

bool IsSetAndNot(const std::string& parameter, std::string_view plain)
{
    return !parameter.empty() && ToLowerLatin1(parameter) != plain;
}

std::string Quoted(const std::string& text)
{
    return '"' + text + '"';
}

} // namespace

bool CQVHTTPClient::Connect(const std::string& host, uint16_t port)
{
    if (m_connected)
        return true;
    m_host = host;
    m_port = port;
    LogProxy("connect to");
    m_connected = Open();
    if (!m_connected)
    {
        LogProxy("failed to connect to");
        Disconnect();
    }
    return m_connected;
}

bool CQVHTTPClient::Open()
{
    if (!m_socket.Create() || !(m_proxy ? m_socket.Connect(m_proxy->host, GetProxyPort()) : m_socket.Connect(m_host, m_port)))
        return false;
    return !m_caFile || ((!m_proxy || OpenTunnel()) && m_socket.Handshake(m_host, *m_caFile));
}

bool CQVHTTPClient::OpenTunnel()
{
    if (!SendConnect())
        return false;
    const CQVTimeout limit(kTunnelTimeoutMs);
    std::optional<std::string> answer;
    while (!answer && m_socket.IsConnected() && m_socket.WaitForData(limit))
        answer = ReadHeader();
    return answer && GetStatusCode(*answer) == 200;
}

void CQVHTTPClient::Disconnect()
{
    if (m_connected)
        LogProxy("disconnect from");
    m_socket.Close();
    m_connected = false;
}

void CQVHTTPClient::LogProxy(const char* event) const
{
    if (m_proxy)
        LogInfo("http", "%s %s:%d via proxy %s:%d", event, m_host.c_str(), m_port, m_proxy->host.c_str(), GetProxyPort());
}

std::string CQVHTTPClient::GetAuthority() const
{
    return m_port == kDefaultPort ? m_host : m_host + ':' + UShortToString(m_port);
}

bool CQVHTTPClient::SendPost(const std::string& path, const std::string& contentType, size_t contentLength,
                             const std::string& extraLines)
{
    std::string lines = "Cache-Control: no-cache\r\n";
    if (!contentType.empty())
        lines += "Content-Type: " + contentType + "\r\n";
    if (contentLength != 0)
        lines += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    return SendHead("send http post", "POST", m_proxy ? "http://" + GetAuthority() + path : path, lines + extraLines);
}

bool CQVHTTPClient::SendConnect(const std::string& extraLines)
{
    return SendHead("send http connect", "CONNECT", m_host + ':' + UShortToString(m_port), extraLines);
}

bool CQVHTTPClient::SendHead(const char* event, const std::string& method, const std::string& target, const std::string& lines)
{
    const std::string head = method + ' ' + target + " HTTP/1.1\r\nHost: " + GetAuthority() +
                             "\r\nKeep-Alive: 300\r\nConnection: keep-alive\r\n" + lines + GetAuthorization(method, target) +
                             "\r\n";
    LogHTTPHead("http", event, head);
    return m_socket.Send(head);
}

bool CQVHTTPClient::SendText(const std::string& text)
{
    LogDebug("http", "%s", text.c_str());
    return m_socket.Send(text);
}

// RFC 9110 15.2: answers 100 to 199, save 101, come before the final one, carry no body and are passed over.
std::optional<std::string> CQVHTTPClient::ReadHeader()
{
    for (;;)
    {
        std::optional<std::string> head = ReadHTTPHead(m_socket, "http");
        const int status = head ? GetStatusCode(*head) : -1;
        if (status < 100 || status > 199 || status == 101)
            return head;
        LogInfo("http", "interim http response skipped");
    }
}

int CQVHTTPClient::GetStatusCode(std::string_view header)
{
    constexpr size_t kCodeOffset = 9;
    return header.starts_with("HTTP/1.") ? ParseInt(header.substr(std::min(kCodeOffset, header.size()), 3)) : -1;
}

std::string CQVHTTPClient::GetAuthorization(const std::string& method, const std::string& target)
{
    if (m_credentials.scheme == Scheme::Basic)
        return "Authorization: Basic " + Base64Encode(m_credentials.user + ':' + m_credentials.password) + "\r\n";
    if (m_credentials.scheme == Scheme::Digest && !m_credentials.realm.empty() && !m_credentials.nonce.empty())
        return GetDigestAuthorization(method, target);
    return {};
}

std::string CQVHTTPClient::GetDigestAuthorization(const std::string& method, const std::string& target)
{
    TCredentials& c = m_credentials;
    if (c.clientNonce.empty())
        c.clientNonce = ToLowerLatin1(RandomText(kClientNonceLength));
    const std::string count = FormatString("%08x", m_nonceCount++);

    std::string line = "Authorization: Digest username=" + Quoted(c.user) + ", realm=" + Quoted(c.realm) +
                       ", nonce=" + Quoted(c.nonce) + ", uri=" + Quoted(target);
    if (!c.algorithm.empty())
        line += ", algorithm=" + c.algorithm;
    if (!c.qop.empty())
        line += ", qop=" + Quoted(c.qop) + ", nc=" + count + ", cnonce=" + Quoted(c.clientNonce);
    return line + ", response=" + Quoted(GetDigestResponse(method, target, count)) + "\r\n";
}

// RFC 2617. For "auth-int" the body counts as empty.
std::string CQVHTTPClient::GetDigestResponse(const std::string& method, const std::string& target, const std::string& count) const
{
    const TCredentials& c = m_credentials;
    std::string a1 = c.user + ':' + c.realm + ':' + c.password;
    if (IsSetAndNot(c.algorithm, "md5"))
        a1 = MD5Hex(a1) + ':' + c.nonce + ':' + c.clientNonce;
    std::string a2 = method + ':' + target;
    if (IsSetAndNot(c.qop, "auth"))
        a2 += ':' + MD5Hex("");
    const std::string protection = c.qop.empty() ? "" : count + ':' + c.clientNonce + ':' + c.qop + ':';
    return MD5Hex(MD5Hex(a1) + ':' + c.nonce + ':' + protection + MD5Hex(a2));
}

} // namespace Monitor
