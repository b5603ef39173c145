// The HTTP/1.1 client of every driver and sender. It keeps one connection, and never retries, follows a redirection or times out
// by itself: its owner does, from its own step.
//
//     m_thread.WakeOn(client.GetWakeSource());
//     client.Connect(host, port, 5000) && client.SendGet(path);
//     ... if (client.ReadResponse(response)) status = CQVHTTPClient::GetStatusCode(response);
//
// After a 401 for which ShouldRetryAuthentication holds: SetAuthentication(Digest), ParseAuthenticationChallenge, Disconnect, and
// the request again. One thread uses it at a time, and it has no lock.
#pragma once

#include "Network/Protocols/HTTP/HTTPAuthentication.h"
#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/QVSocket.h"

class CQVHTTPClient : public CQVObject
{
public:
    struct TRedirection
    {
        std::string scheme; // "http" or "https"
        std::string host;
        uint16_t port = 0;
        std::string path; // may be empty
    };

    static constexpr uint16_t kHttpPort = 80;
    static constexpr uint16_t kHttpsPort = 443;

    CQVHTTPClient() : CQVHTTPClient(std::make_unique<CQVSocket>()) {}
    ~CQVHTTPClient() override;

    std::string_view GetClassName() const override { return "CQVHTTPClient"; }

    CQVSocket& GetSocket() { return *m_socket; }
    const WakeSource& GetWakeSource() const { return m_socket->GetWakeSource(); }

    // True at once when it is connected, whatever the host.
    [[nodiscard]] bool Connect(std::string_view host, uint16_t port, uint32_t timeoutMs);
    [[nodiscard]] bool Reconnect(); // to the same host, if the connection was lost
    void Disconnect();
    bool IsConnected() const { return m_connected; } // until Disconnect; HasError tells whether the peer is still there
    bool HasError() const { return m_socket->HasError() || m_socket->HasOverflowed(); }

    // With a proxy, Connect is given the proxy and requests name the target host.
    void SetUseProxy(bool useProxy) { m_useProxy = useProxy; }
    void SetTargetHost(std::string_view host) { m_targetHost = host; }
    void TransferFlowStat(CQVFlowStat& total) { m_socket->TransferFlowStat(total); }

    void SetAuthentication(AuthScheme scheme, std::string_view user, std::string_view password); // forgets the challenge
    AuthScheme GetAuthenticationScheme() const { return m_scheme; }
    std::string BuildAuthorization(std::string_view method, std::string_view uri);
    bool ShouldRetryAuthentication(const CQVBuffer& response) const;
    void ParseAuthenticationChallenge(const CQVBuffer& response);

    // These send the header; the body follows with one of the three below. Each extra line ends with CR LF.
    bool SendGet(std::string_view path, std::string_view extraHeaders = {});
    bool SendDelete(std::string_view path, std::string_view extraHeaders = {});
    bool SendPost(std::string_view path, std::string_view contentType, size_t contentLength, std::string_view extraHeaders = {});
    bool SendPut(std::string_view path, std::string_view contentType, size_t contentLength, std::string_view extraHeaders = {});
    bool SendText(std::string_view text);
    bool SendBuffer(const CQVBuffer& buffer) { return m_socket->Send(buffer); }
    bool Send(ByteSpan bytes) { return m_socket->Send(bytes); }

    // These never wait. They answer true once `buffer` holds exactly one whole message, which has then left the socket; until
    // then it holds a copy of what is waiting. `progress` is set when new bytes were seen.
    bool ReadResponse(CQVBuffer& buffer,
                      bool* progress = nullptr); // a chunked body stays encoded; of a multipart, the header only
    bool ReadHeader(CQVBuffer& buffer, bool* progress = nullptr);
    bool ReadChunk(CQVBuffer& buffer, bool* progress = nullptr); // with its size line and its CR LF; see ParseChunkHead

    // The same, for a caller that can sleep. False at the time-out, at the end of the connection and on a stop of the caller.
    [[nodiscard]] bool WaitResponse(CQVBuffer& buffer, uint32_t timeoutMs);
    [[nodiscard]] bool WaitHeader(CQVBuffer& buffer, uint32_t timeoutMs);

    size_t GetAvailable() const { return m_socket->GetAvailable(); }
    bool ReadAvailable(CQVBuffer& buffer); // replaces the content, unless nothing is waiting
    bool AppendAvailable(CQVBuffer& buffer);
    bool Read(MutableByteSpan target, bool consume = true); // all of it or nothing

    static int GetStatusCode(const CQVBuffer& response); // -1 without "HTTP/"
    static std::string GetHeaderValue(const CQVBuffer& response, std::string_view name);
    static std::string GetBody(const CQVBuffer& response); // chunks decoded; empty when malformed
    static std::optional<TRedirection> GetRedirection(const CQVBuffer& response);

protected:
    explicit CQVHTTPClient(std::unique_ptr<CQVSocket> socket) : m_socket(std::move(socket)) {}

    // Runs on every new connection, before the first request.
    virtual bool PrepareConnection(uint32_t /*timeoutMs*/) { return true; }

private:
    using Reader = bool (CQVHTTPClient::*)(CQVBuffer&, bool*);

    bool OpenSocket(uint32_t timeoutMs);
    bool FinishConnecting(uint32_t timeoutMs);
    bool SendRequest(std::string_view method, std::string_view path, std::string_view headers);
    void Peek(CQVBuffer& buffer, bool* progress);
    bool WaitFor(Reader reader, CQVBuffer& buffer, uint32_t timeoutMs);

    const std::unique_ptr<CQVSocket> m_socket;
    MessagePeek m_peek;
    bool m_connected = false;
    std::string m_host;
    uint16_t m_port = kHttpPort;
    bool m_useProxy = false;
    std::string m_targetHost;

    AuthScheme m_scheme = AuthScheme::None;
    std::string m_user;
    std::string m_password;
    DigestSigner m_digest;
};
