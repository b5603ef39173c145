// The connections of one RTSP client, for each of its four transports: how they are opened, where requests and talk-back go, and
// where replies and media come from. It knows nothing of the session. The client owns it, and uses it from its own thread.
#pragma once

#include "Network/Protocols/HTTP/QVHTTPSClient.h"
#include "Network/Protocols/RTP/Client/RtspSettings.h"
#include "Network/Protocols/RTP/LocalPorts.h"
#include "Network/QVSocketUDP.h"

#include <array>

class RtspLink
{
public:
    void SetReader(CQVThread* reader);

    // Each blocks for 5 s a connection at most, and logs its failure.
    [[nodiscard]] bool Open(const RtspRoute& route);
    [[nodiscard]] bool OpenSeparateConnection(uint16_t serverPort, uint32_t sessionNumber);
    LinkFault GetConnectFault() const { return m_connectFault; } // of the last failure of either; None when it was local

    // The two halves of the tunnel. `authorization` is a whole header line, or empty.
    void SendTunnelGet(std::string_view authorization);
    void SendTunnelPost(std::string_view authorization);

    void LogClosing() const;
    void Close();
    void ReleasePorts() { m_ports.Release(); }

    // The header line of a SETUP. `channel` is the one to ask for, where the transport asks for any.
    std::string BuildTransportLine(uint8_t channel) const;

    void SendRequest(ByteSpan request);
    void SendMedia(ByteSpan frames);

    // Before any of the sockets below is read; true when one of them may hold more. The media's inputs read the reply connection
    // themselves (RtspInput::Receive), and the separate one too once `mediaFlows`: until then its bytes wait in its ring, so that
    // they do not keep waking the thread.
    bool ReceiveWaiting(bool mediaFlows);
    CQVSocket& GetReplySocket() { return *m_replySocket; }
    CQVSocket& GetSeparateSocket() { return m_separate; }
    CQVThread* GetReader() const { return m_reader; } // null when each socket has a read thread
    CQVSocketUDP& GetRtpSocket() { return m_rtp; }
    const CQVSocketUDP& GetRtpSocket() const { return m_rtp; }
    CQVSocketUDP& GetRtcpSocket() { return m_rtcp; }

    void TransferFlowStat(CQVFlowStat& total);

private:
    std::array<CQVSocket*, 6> GetSockets()
    {
        return {&m_rtsp, &m_separate, &m_rtp, &m_rtcp, &m_get.GetSocket(), &m_post.GetSocket()};
    }
    // The sockets of the route's transport, which alone are ever open: a step reads and counts these only.
    void ChooseSockets();
    std::span<CQVSocket* const> GetUsedSockets() const { return std::span(m_used).first(m_usedCount); }
    bool OpenUdpPorts();
    bool BindSeparateConnection();
    bool OpenRtspConnection();
    bool OpenTunnel();

    // What a stream's every step reads lies together: the reader, the reply connection, and the other sockets of the transport,
    // which ChooseSockets sets (none over interleaved TCP).
    CQVThread* m_reader = nullptr;
    CQVSocket* m_replySocket = &m_rtsp;
    std::array<CQVSocket*, 2> m_others{};
    size_t m_otherCount = 0;

    RtspRoute m_route;
    LinkFault m_connectFault = LinkFault::None;
    std::string m_cookieLine;
    LocalPorts m_ports;
    CQVSocket m_rtsp;
    CQVSocket m_separate;
    CQVSocketUDP m_rtp;
    CQVSocketUDP m_rtcp;
    CQVHTTPSClient m_get;
    CQVHTTPSClient m_post;
    std::array<CQVSocket*, 3> m_used{};
    size_t m_usedCount = 0;
};
