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
    m_encoder->Init(m_source.GetPayloadType(m_sessionId), Random32());
    m_playing = true;
    return Format("seq=%d;rtptime=%u", m_encoder->GetNextSequenceNumber(), m_encoder->GetTimestampOrigin());
}

bool CQVRTPStream::SendNextFrame(CQVSocket& connection)
{
    uint32_t timestamp = 0;
    if (!m_source.ReadFrame(m_sessionId, m_frame, timestamp))
        return false;
    m_encoder->Packetise(m_frame, timestamp);

    m_output.Clear();
    while (m_encoder->GetPacket(m_packet))
    {
        if (m_udpClient)
        {
            m_packet.Write(m_output);
            m_udp.SendTo(std::array{ByteSpan(m_output)}, *m_udpClient);
            m_output.Clear();
        }
        else
            m_packet.WriteInterleaved(m_output, m_channel);
    }
    if (!m_output.IsEmpty())
        connection.Send(m_output);
    return true;
}
