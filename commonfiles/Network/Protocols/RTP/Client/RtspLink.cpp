/*
 * Opens the sockets that a route's transport needs and sends every request, talk-back frame and
 * header line the way that transport wants it. Open keeps the route, and the later calls branch on
 * its transport, so it comes before them. ChooseSockets then sorts the sockets into the one that
 * brings replies and the others, which ReceiveWaiting reads. Over SeparateTcp the second
 * connection is only bound in Open, and is made by OpenSeparateConnection once the server's port
 * is known.
 */
#include "Network/Protocols/RTP/Client/RtspLink.h"

#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/Format.h"

#include <algorithm>

namespace
{

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr size_t kCookieLength = 22;

// Servers do not count the body of the POST, but proxies want a length.
constexpr size_t kNominalPostLength = 32767;

} // namespace

void RtspLink::SetReader(CQVThread* reader)
{
    m_reader = reader;
    // All six sockets get the reader, not only those in use, so it holds for whichever transport a
    // later Open chooses.
    for (CQVSocket* socket : GetSockets())
        socket->SetReader(reader);
}

bool RtspLink::Open(const RtspRoute& route)
{
    m_route = route;
    m_connectFault = LinkFault::None;
    ChooseSockets();
    switch (m_route.transport)
    {
    // The local ports come first: if none can be had, no connection is tried and m_connectFault
    // stays None.
    case RtspTransport::Udp: return OpenUdpPorts() && OpenRtspConnection();
    case RtspTransport::SeparateTcp: return BindSeparateConnection() && OpenRtspConnection();
    case RtspTransport::Interleaved: return OpenRtspConnection();
    case RtspTransport::HttpTunnel: return OpenTunnel();
    }
    return false;
}

void RtspLink::ChooseSockets()
{
    switch (m_route.transport)
    {
    case RtspTransport::Udp: m_used = {&m_rtsp, &m_rtp, &m_rtcp}; break;
    case RtspTransport::SeparateTcp: m_used = {&m_rtsp, &m_separate, nullptr}; break;
    case RtspTransport::Interleaved: m_used = {&m_rtsp, nullptr, nullptr}; break;
    case RtspTransport::HttpTunnel: m_used = {&m_get.GetSocket(), &m_post.GetSocket(), nullptr}; break;
    }
    // The sockets in use stand at the front, so the first null gives their count: 2 for
    // SeparateTcp, and 3 for Udp, where no null is found and the search stops at the end.
    m_usedCount = static_cast<size_t>(std::ranges::find(m_used, nullptr) - m_used.begin());
    // Over the tunnel, requests leave by the POST half and replies come back on the GET half.
    m_replySocket = m_route.transport == RtspTransport::HttpTunnel ? &m_get.GetSocket() : &m_rtsp;
    // At most two are left beside the reply socket, which is what m_others holds: RTP and RTCP for
    // Udp, one for SeparateTcp or the tunnel, none for Interleaved.
    m_otherCount = 0;
    for (CQVSocket* socket : GetUsedSockets())
        if (socket != m_replySocket)
            m_others[m_otherCount++] = socket;
}

bool RtspLink::OpenUdpPorts()
{
    m_rtp.UseMediaCapacity();
    const bool opened = m_ports.AcquirePairInTurn([this](uint16_t port) {
        QV_INFO(kRtspLog, "open rtp port %d/%d", port, port + 1);
        if (m_rtp.Create(CQVSocketUDP::Mode::Unicast, port) && m_rtcp.Create(CQVSocketUDP::Mode::Unicast, port + 1))
            return true;
        // RTP may have got its port although RTCP did not get the next one; it is closed so that
        // it can be created again on another pair.
        m_rtp.Close();
        return false;
    });
    if (!opened)
        QV_INFO(kRtspLog, "failed open rtp port %d/%d", m_ports.GetFirst(), m_ports.GetFirst() + 1);
    return opened;
}

// The port is bound before SETUP announces it, while another can still be chosen.
bool RtspLink::BindSeparateConnection()
{
    const bool bound = m_ports.AcquirePair([this](uint16_t port) { return m_separate.Create(port); });
    if (!bound)
        QV_INFO(kRtspLog, "failed create tcp tunnel on port %d", m_ports.GetFirst());
    return bound;
}

bool RtspLink::OpenRtspConnection()
{
    QV_INFO(kRtspLog, "tcp connection at %s:%d", m_route.host.c_str(), m_route.port);
    const bool connected = m_rtsp.Create() && m_rtsp.Connect(m_route.port, m_route.host, kConnectTimeoutMs);
    if (!connected)
    {
        m_connectFault = m_rtsp.GetConnectFault();
        QV_INFO(kRtspLog, "failed tcp connection at %s:%d", m_route.host.c_str(), m_route.port);
    }
    return connected;
}

bool RtspLink::OpenTunnel()
{
    QV_INFO(kRtspLog, "http tunnel connection at %s:%d", m_route.host.c_str(), m_route.port);
    for (CQVHTTPSClient* half : {&m_get, &m_post})
    {
        half->SetSecure(m_route.secure);
        half->SetUseProxy(m_route.useProxy);
        half->SetTargetHost(m_route.proxyRequest);
        if (!half->Connect(m_route.host, m_route.port, kConnectTimeoutMs))
        {
            m_connectFault = half->GetSocket().GetConnectFault();
            QV_INFO(kRtspLog, "failed http tunnel connection at %s:%d", m_route.host.c_str(), m_route.port);
            return false;
        }
    }
    // Made anew at each opening, and sent by both SendTunnelGet and SendTunnelPost: the same
    // cookie on both is how the server knows that the two connections are one tunnel.
    m_cookieLine = HeaderLine("x-sessioncookie", RandomString(kCookieLength));
    return true;
}

bool RtspLink::OpenSeparateConnection(uint16_t serverPort, uint32_t sessionNumber)
{
    QV_INFO(kRtspLog, "create tcp tunnel at port %d to %d", m_ports.GetFirst(), serverPort);
    if (!m_separate.Connect(serverPort, m_route.host, kConnectTimeoutMs))
    {
        m_connectFault = m_separate.GetConnectFault();
        QV_INFO(kRtspLog, "failed create tcp tunnel on port %d to %d", m_ports.GetFirst(), serverPort);
        return false;
    }
    // The session number goes out before anything else on this connection, ahead of the frames
    // that SendMedia later writes to it.
    m_separate.WriteInt32(static_cast<int32_t>(sessionNumber));
    return m_separate.Flush();
}

void RtspLink::SendTunnelGet(std::string_view authorization)
{
    m_get.SendGet(m_route.path, m_cookieLine + HeaderLine("Accept", kTunnelContentType) + std::string(authorization));
}

void RtspLink::SendTunnelPost(std::string_view authorization)
{
    // This sends the head of the POST alone; its body is the Base64 text that SendRequest adds
    // piece by piece.
    m_post.SendPost(m_route.path, kTunnelContentType, kNominalPostLength, m_cookieLine + std::string(authorization));
}

void RtspLink::LogClosing() const
{
    const int port = m_ports.GetFirst();
    switch (m_route.transport)
    {
    case RtspTransport::Udp: return QV_INFO(kRtspLog, "close rtp ports %d-%d", port, port + 1);
    case RtspTransport::SeparateTcp: return QV_INFO(kRtspLog, "close tcp ports %d-%d", port, port + 1);
    case RtspTransport::Interleaved: return QV_INFO(kRtspLog, "close tcp");
    case RtspTransport::HttpTunnel: return QV_INFO(kRtspLog, "close http tunnels");
    }
}

// Closes the sockets of every transport, whichever was open. The local ports stay acquired until
// ReleasePorts.
void RtspLink::Close()
{
    m_rtp.Close();
    m_rtcp.Close();
    m_separate.Close();
    m_rtsp.Close();
    m_get.Disconnect();
    m_post.Disconnect();
}

// With channel 2, Interleaved gives "RTP/AVP/TCP;unicast;interleaved=2-3"; with a first port of
// 5000, Udp gives "RTP/AVP;unicast;client_port=5000-5001". The tunnel names neither channels nor
// ports.
std::string RtspLink::BuildTransportLine(uint8_t channel) const
{
    std::string value = m_route.transport == RtspTransport::Udp ? "RTP/AVP;unicast" : "RTP/AVP/TCP;unicast";
    if (m_route.transport == RtspTransport::Interleaved)
        value += Format(";interleaved=%d-%d", channel, channel + 1);
    else if (m_route.transport != RtspTransport::HttpTunnel)
        value += Format(";client_port=%d-%d", m_ports.GetFirst(), m_ports.GetFirst() + 1);
    return HeaderLine("Transport", value);
}

void RtspLink::SendRequest(ByteSpan request)
{
    if (m_route.transport == RtspTransport::HttpTunnel)
        m_post.Send(AsBytes(Base64Encode(request)));
    else
        m_rtsp.Send(request);
}

void RtspLink::SendMedia(ByteSpan frames)
{
    // Only SeparateTcp has a connection for media alone. Interleaved frames share the one of the
    // requests, and in the tunnel they must be Base64 as the requests are, so both go through
    // SendRequest.
    if (m_route.transport == RtspTransport::SeparateTcp)
        m_separate.Send(frames);
    else
        SendRequest(frames);
}

bool RtspLink::ReceiveWaiting(bool mediaFlows)
{
    bool more = false;
    // The reply socket is not among these. The result is gathered with |=, which does not stop at
    // the first true, so that each of the others is read even when one already holds more.
    for (CQVSocket* socket : std::span(m_others).first(m_otherCount))
        if (socket != &m_separate || !mediaFlows)
            more |= socket->ReceiveWaiting();
    return more;
}

void RtspLink::TransferFlowStat(CQVFlowStat& total)
{
    for (CQVSocket* socket : GetUsedSockets())
        socket->TransferFlowStat(total);
}
