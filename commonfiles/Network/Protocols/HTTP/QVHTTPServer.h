// The base of the embedded web server. A derived class makes its own kind of CQVHTTPSocket in CreateAcceptedSocket and looks up
// the users. The listen thread calls those, so delete stops the server, its thread and its connections before any of its
// destructors runs (CQVStopFirst), and an owner that holds it inside itself stops it first.
//
// The thread "CQVHTTPServer" gathers the byte counts for TransferFlowStat, hands tunnels over and destroys the connections that
// have ended. The user look-ups and the nonces are reached from every request thread at once; the lock of the nonces is a leaf.
#pragma once

#include "Network/Protocols/HTTP/HTTPTunnelReceiver.h"
#include "Network/Protocols/HTTP/QVHTTPSocket.h"

#include <deque>

class CQVHTTPServer : public CQVSocket
{
public:
    static constexpr int64_t kNonceLifetimeMs = 5 * 60 * 1000;

    CQVHTTPServer();

    std::string_view GetClassName() const override { return "CQVHTTPServer"; }

    [[nodiscard]] bool Start(uint16_t port);
    void Stop();

    // Once this returns, the former receiver is no longer called.
    void SetRTSPServer(HTTPTunnelReceiver* receiver) { m_tunnelReceiver = receiver; }

    // Each answers the user's record, or null.
    virtual CQVObject* FindUser(std::string_view /*user*/, std::string_view /*password*/) { return nullptr; }
    virtual CQVObject* GetUserPassword(std::string_view /*user*/, std::string& /*password*/) { return nullptr; }

    // A Digest answer counts only with a nonce that was issued here, for the same realm and not too long ago.
    std::string IssueNonce(std::string_view realm);
    bool IsNonceValid(std::string_view realm, std::string_view nonce) const;

protected:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;

    void StopBeforeDestroy() override { Stop(); }

private:
    struct IssuedNonce
    {
        std::string realm;
        std::string nonce;
        int64_t issueTickMs;
    };

    bool ServeStep();
    void GatherFlowStats();
    void HandOverTunnels();
    std::unique_ptr<CQVHTTPSocket> DetachNextTunnel();

    bool m_running = false;
    CQVAtomic<HTTPTunnelReceiver*> m_tunnelReceiver;
    CQVAtomic<std::deque<IssuedNonce>> m_nonces; // oldest first
    CQVThread m_serverThread{"CQVHTTPServer", [this] { return ServeStep(); }};
};
