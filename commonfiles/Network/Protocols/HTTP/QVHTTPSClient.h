// The HTTP client for a peer that may or may not want TLS. With TLS off it is exactly CQVHTTPClient.
// Used on the thread of its owner alone, as CQVHTTPClient.
#pragma once

#include "Network/Protocols/HTTP/QVHTTPClient.h"
#include "Network/QVSocketSSL.h"

class CQVHTTPSClient : public CQVHTTPClient
{
public:
    CQVHTTPSClient() : CQVHTTPClient(std::make_unique<CQVSocketSSL>()) {}

    std::string_view GetClassName() const override { return "CQVHTTPSClient"; }

    // Both count from the next connection on.
    void SetSecure(bool secure) { m_secure = secure; }
    void SetVerifyPeer(bool verify) { GetTlsSocket().SetVerifyPeer(verify); }
    // How the last connection's handshake failed, None when it did not fail there.
    CQVSocketSSL::Failure GetTlsFailure() { return GetTlsSocket().GetFailure(); }

protected:
    bool PrepareConnection(uint32_t timeoutMs) override { return !m_secure || GetTlsSocket().Negotiate(timeoutMs); }

private:
    CQVSocketSSL& GetTlsSocket() { return static_cast<CQVSocketSSL&>(GetSocket()); }

    bool m_secure = false;
};
