// A TCP connection that is plain until a TLS negotiation has succeeded on it. It belongs to one thread, like its base.
#pragma once

#include "monitor/commonfiles/Network/QVSocket.h"

struct ssl_st;

namespace Monitor
{

class CQVSSLSocket : public CQVTCPSocket
{
public:
    ~CQVSSLSocket() override { CQVSSLSocket::Close(); }
    const char* GetClassName() const override { return "CQVSSLSocket"; }

    // Both finish within 5 s, and close the socket when they fail.

    // As a client. The server's certificate must name `host`, and lead to a root in `caFile` or, without one, of the machine.
    [[nodiscard]] bool Handshake(const std::string& host, const std::string& caFile = {});

    // As a server, from one PEM text that holds the certificate and its key.
    [[nodiscard]] bool Accept(std::string_view pem);

    void Close() override;

protected:
    platform::IoResult ReadSome(std::span<char> bytes) override;
    platform::IoResult WriteSome(std::string_view bytes) override;
    const char* GetLayerName() const override { return m_session ? "ssl" : "tcp"; }

private:
    struct TSessionDeleter
    {
        void operator()(ssl_st* session) const;
    };
    using Session = std::unique_ptr<ssl_st, TSessionDeleter>;

    bool Negotiate(Session session);
    bool FinishNegotiation();
    platform::IoResult Interpret(int result);

    Session m_session;
};

} // namespace Monitor
