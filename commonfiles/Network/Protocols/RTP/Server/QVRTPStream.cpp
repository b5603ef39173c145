#include "Network/Protocols/RTP/Server/QVRTPStream.h"

#include "System/Random.h"
#include "System/Text/Format.h"

CQVRTPStream::CQVRTPStream(CQVRTSPWrapper& source, uint32_t sessionId)
    : m_source(source), m_sessionId(sessionId), m_encoder(CQVRTPEncoder::Create(source.GetPayloadType(sessionId)))
{
}

CQVRTPStream::~CQVRTPStream()
{
    m_source.CloseSession(m_sessionId);
}

std::string CQVRTPStream::SetUpUdp(const platform::Endpoint& client)
{
    if (!m_ports.IsHeld() &&
        !m_ports.AcquirePair([this](uint16_t port) { return m_udp.Create(CQVSocketUDP::Mode::Unicast, port); }))
        return {};
    m_udpClient = client;
    m_setUp = true;
    return Format("RTP/AVP/UDP;unicast;client_port=%d-%d;server_port=%d-%d", client.port, client.port + 1, m_ports.GetFirst(),
                  m_ports.GetFirst() + 1);
}

std::string CQVRTPStream::SetUpInterleaved(uint8_t channel)
{
    m_udpClient.reset();
    m_channel = channel;
    m_setUp = true;
    return Format("RTP/AVP/TCP;unicast;interleaved=%d-%d", m_channel, m_channel + 1);
}

std::string CQVRTPStream::Play()
{
    m_encoder->BorrowFrames();
    m_encoder->Init(m_source.GetPayloadType(m_sessionId), Random32());
    m_playing = true;
    return Format("seq=%d;rtptime=%u", m_encoder->GetNextSequenceNumber(), m_encoder->GetTimestampOrigin());
}

bool CQVRTPStream::SendNextFrame(CQVSocket& connection)
{
    ByteSpan frame;
    uint32_t timestamp = 0;
    if (!m_source.ReadFrame(m_sessionId, frame, timestamp))
        return false;
    m_encoder->Packetise(frame, timestamp);
    if (m_udpClient)
        SendDatagrams();
    else
        SendInterleaved(connection);
    return true;
}

void CQVRTPStream::SendDatagrams()
{
    while (m_encoder->GetPacket(m_packet))
    {
        m_heads.Clear();
        m_packet.Write(m_heads);
        m_udp.SendTo(std::array{ByteSpan(m_heads), m_packet.borrowed}, *m_udpClient);
    }
}

void CQVRTPStream::SendInterleaved(CQVSocket& connection)
{
    // The heads move while their buffer grows, so they are pointed at only once all are written.
    m_heads.Clear();
    m_written.clear();
    while (m_encoder->GetPacket(m_packet))
    {
        const size_t start = m_heads.GetSize();
        m_packet.WriteInterleaved(m_heads, m_channel);
        m_written.push_back({start, m_heads.GetSize() - start, m_packet.borrowed});
    }

    m_pieces.clear();
    for (const auto& [start, length, body] : m_written)
        m_pieces.insert(m_pieces.end(), {m_heads.GetSpan(start, length), body});
    if (!m_pieces.empty())
        connection.SendGathered(m_pieces);
}
