// One HTTP/1.1 connection, direct or through a proxy, plain or over TLS. The owner drives the exchange: it sends the head, sends
// the body, and polls for the answer's head. It belongs to one thread; see CQVBaseSocket::SetInterrupt for breaking it off.
#pragma once

#include "monitor/commonfiles/Network/QVSSLSocket.h"

namespace Monitor
{

class CQVHTTPClient : public CQVObject
{
public:
    enum class Scheme
    {
        None,
        Basic,
        Digest
    };

    struct TProxy
    {
        std::string host;
        uint16_t port = 80; // 0: the server's own port
    };

    struct TCredentials
    {
        Scheme scheme = Scheme::None;
        std::string user;
        std::string password;

        // For Digest, from the server's challenge, which the owner reads.
        std::string realm;
        std::string nonce;
        std::string algorithm;
        std::string qop;
        std::string clientNonce; // drawn at first use when empty
    };

    ~CQVHTTPClient() override { Disconnect(); }
    const char* GetClassName() const override { return "CQVHTTPClient"; }

    void UseTLS(const std::string& caFile = {}) { m_caFile = caFile; } // no file: the machine's trusted roots
    void UseProxy(const TProxy& proxy) { m_proxy = proxy; }
    void SetCredentials(const TCredentials& credentials) { m_credentials = credentials; }

    [[nodiscard]] bool Connect(const std::string& host, uint16_t port); // true at once when it believes itself connected
    void Disconnect();
    CQVSSLSocket& GetSocket() { return m_socket; }

    // `extraLines` are whole lines, each with its CR LF.
    bool SendPost(const std::string& path, const std::string& contentType, size_t contentLength,
                  const std::string& extraLines = {});
    bool SendConnect(const std::string& extraLines = {});
    bool SendText(const std::string& text);

    std::optional<std::string> ReadHeader();           // never waits; the body stays in the socket
    static int GetStatusCode(std::string_view header); // -1 when it is no answer

    std::string GetAuthorization(const std::string& method, const std::string& target); // a whole line, or empty

private:
    bool Open();
    bool OpenTunnel();
    uint16_t GetProxyPort() const { return m_proxy->port != 0 ? m_proxy->port : m_port; }
    void LogProxy(const char* event) const;
    std::string GetAuthority() const;
    bool SendHead(const char* event, const std::string& method, const std::string& target, const std::string& lines);
    std::string GetDigestAuthorization(const std::string& method, const std::string& target);
    std::string GetDigestResponse(const std::string& method, const std::string& target, const std::string& count) const;

    CQVSSLSocket m_socket;
    bool m_connected = false;
    std::string m_host;
    uint16_t m_port = 80;
    std::optional<std::string> m_caFile; // set for TLS
    std::optional<TProxy> m_proxy;
    TCredentials m_credentials;
    uint32_t m_nonceCount = 1;
};

} // namespace Monitor
