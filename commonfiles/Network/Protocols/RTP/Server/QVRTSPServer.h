// The RTSP 1.0 server (RFC 2326) that re-streams the live sources, over UDP, interleaved TCP, or the HTTP tunnels that the web
// server hands over. It knows nothing of cameras: everything comes from its CQVRTSPWrapper. The application owns it; delete stops
// it before any of its destructors runs (CQVStopFirst), and an owner that holds it inside itself, as the application does, stops
// it first.
//
// Each client has a thread, so a slow one delays nobody else. The thread "CQVRTSPServer" gathers the counts of the bytes
// that went over TCP, and destroys the sessions that have ended. Start and Stop belong to one thread; any thread may call the
// rest. The lock of the tunnels comes before those of a connection, and is never held while a session is destroyed.
#pragma once

#include "Network/Protocols/HTTP/HTTPTunnelReceiver.h"
#include "Network/Protocols/RTP/Server/QVRTSPWrapper.h"
#include "Network/QVSocket.h"

#include <map>

class CQVSockRTSP;

class CQVRTSPServer : public CQVSocket, public HTTPTunnelReceiver
{
public:
    // How long one half of a tunnel waits for the other.
    static constexpr uint32_t kTunnelPairingMs = 30'000;

    CQVRTSPServer();
    ~CQVRTSPServer() override; // where a session is a whole type

    std::string_view GetClassName() const override { return "CQVRTSPServer"; }

    // A former source lasts until its last client has left.
    void SetWrapper(std::unique_ptr<CQVRTSPWrapper> source) { m_source = std::move(source); }
    CQVRTSPWrapper* GetWrapper() const { return m_source.Get().get(); }

    [[nodiscard]] bool Start(uint16_t port); // false without a source, or when the port cannot be listened on
    void Stop();

    bool AcceptTunnel(std::unique_ptr<CQVSocket> connection, std::string_view method, std::string_view url,
                      std::string_view headers) override;

    std::vector<TInfos> GetClientInfos() const; // direct clients, then tunnels

protected:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;

    void StopBeforeDestroy() override { Stop(); }

private:
    using Tunnels = std::map<std::string, std::unique_ptr<CQVSockRTSP>>; // by cookie

    bool ServerStep();
    void GatherFlowStats();
    Tunnels DetachEndedTunnels();
    bool HasTunnels() const;
    std::unique_ptr<CQVSockRTSP> MakeSession();
    bool AdmitsTunnel(const std::string& address);

    CQVAtomic<std::shared_ptr<CQVRTSPWrapper>> m_source;
    mutable std::mutex m_tunnelMutex;
    Tunnels m_tunnels;
    // The caps of this listener, for the tunnels that the web server hands over: they left its listener and are no seats of ours.
    std::unique_ptr<CQVAdmission> m_tunnelAdmission;
    std::atomic<bool> m_started{false};
    CQVThread m_thread{"CQVRTSPServer", [this] { return ServerStep(); }};
};
