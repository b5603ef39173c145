#include "Network/Protocols/RTP/Server/QVRTPStream.h"

#include "System/Buffer/ByteIO.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "platform/Clock.h"

namespace
{

constexpr uint64_t kUnitsPerSecond = 10'000'000;
constexpr uint64_t kReportPeriod = 5 * kUnitsPerSecond;
constexpr uint64_t kFileTimeOf1900 = 94'354'848'000'000'000; // NTP counts from 1900
constexpr uint64_t kFileTimeOf1970 = 116'444'736'000'000'000;

constexpr uint8_t kRtcpVersion = 0x80;
constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kSourceDescription = 202;
constexpr uint8_t kCname = 1;
constexpr uint16_t kSenderReportWords = 6; // the length field: the size in 32-bit words, less one

uint64_t ToNtp(uint64_t fileTime)
{
    const uint64_t since1900 = fileTime > kFileTimeOf1900 ? fileTime - kFileTimeOf1900 : 0;
    const uint64_t seconds = since1900 / kUnitsPerSecond;
    const uint64_t fraction = ((since1900 % kUnitsPerSecond) << 32) / kUnitsPerSecond;
    return seconds << 32 | fraction;
}

uint64_t FileTimeNow()
{
    return kFileTimeOf1970 + static_cast<uint64_t>(platform::WallTimeMs()) * (kUnitsPerSecond / 1000);
}

} // namespace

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
    const auto bind = [this](uint16_t port) {
        if (!m_udp.Create(CQVSocketUDP::Mode::Unicast, port))
            return false;
        if (m_rtcp.Create(CQVSocketUDP::Mode::Unicast, static_cast<uint16_t>(port + 1)))
            return true;
        m_udp.Close();
        return false;
    };
    if (!m_ports.IsHeld() && !m_ports.AcquirePair(bind))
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

std::string CQVRTPStream::Play(std::string_view cname)
{
    m_encoder->BorrowFrames();
    m_encoder->Init(m_source.GetPayloadType(m_sessionId), Random32());
    m_playing = true;
    m_cname = cname;
    m_lastReportClock.reset();
    m_packetsSent = m_octetsSent = 0;
    return Format("seq=%d;rtptime=%u", m_encoder->GetNextSequenceNumber(), m_encoder->GetTimestampOrigin());
}

bool CQVRTPStream::SendNextFrame(CQVSocket& connection)
{
    ByteSpan frame;
    uint32_t timestamp = 0;
    if (!m_source.ReadFrame(m_sessionId, frame, timestamp))
        return false;
    m_encoder->Packetise(frame, timestamp);
    const bool reported = MakeSenderReport(timestamp - m_encoder->GetTimestampOrigin());
    if (m_udpClient)
    {
        if (reported)
            m_rtcp.SendTo(std::array{ByteSpan(m_report)}, {m_udpClient->address, static_cast<uint16_t>(m_udpClient->port + 1)});
        SendDatagrams();
    }
    else
        SendInterleaved(connection, reported);
    return true;
}

// The counts are those sent before this frame, as the report goes ahead of it.
bool CQVRTPStream::MakeSenderReport(uint32_t rtpTime)
{
    const uint64_t clock = m_source.GetFrameClock(m_sessionId).value_or(FileTimeNow());
    if (m_lastReportClock && clock >= *m_lastReportClock && clock - *m_lastReportClock < kReportPeriod)
        return false;
    m_lastReportClock = clock;

    m_report.Clear();
    ByteWriter writer(m_report, std::endian::big);
    writer.U8(kRtcpVersion).U8(kSenderReport).U16(kSenderReportWords).U32(m_encoder->GetSsrc());
    writer.U64(ToNtp(clock)).U32(rtpTime).U32(m_packetsSent).U32(m_octetsSent);

    const size_t cnameLength = std::min<size_t>(m_cname.size(), UINT8_MAX);
    const size_t chunk = sizeof(uint32_t) + 2 + cnameLength + 1; // the SSRC, the item, and the end of the list
    const size_t padded = (chunk + 3) / 4 * 4;
    writer.U8(kRtcpVersion | 1).U8(kSourceDescription).U16(static_cast<uint16_t>(padded / 4)).U32(m_encoder->GetSsrc());
    writer.U8(kCname).U8(static_cast<uint8_t>(cnameLength)).Text(std::string_view(m_cname).substr(0, cnameLength));
    for (size_t zero = chunk - 1; zero < padded; ++zero)
        writer.U8(0);
    return true;
}

void CQVRTPStream::SendDatagrams()
{
    while (m_encoder->GetPacket(m_packet))
    {
        m_heads.Clear();
        m_packet.Write(m_heads);
        m_udp.SendTo(std::array{ByteSpan(m_heads), m_packet.borrowed}, *m_udpClient);
        ++m_packetsSent;
        m_octetsSent += static_cast<uint32_t>(m_packet.GetSize() - CQVRTPPacket::kHeaderSize);
    }
}

void CQVRTPStream::SendInterleaved(CQVSocket& connection, bool reported)
{
    // The heads move while their buffer grows, so they are pointed at only once all are written.
    m_heads.Clear();
    m_written.clear();
    if (reported)
    {
        ByteWriter(m_heads, std::endian::big)
            .U8('$')
            .U8(static_cast<uint8_t>(m_channel + 1))
            .U16(static_cast<uint16_t>(m_report.GetSize()));
        m_written.push_back({0, m_heads.GetSize(), m_report});
    }
    while (m_encoder->GetPacket(m_packet))
    {
        const size_t start = m_heads.GetSize();
        m_packet.WriteInterleaved(m_heads, m_channel);
        m_written.push_back({start, m_heads.GetSize() - start, m_packet.borrowed});
        ++m_packetsSent;
        m_octetsSent += static_cast<uint32_t>(m_packet.GetSize() - CQVRTPPacket::kHeaderSize);
    }

    m_pieces.clear();
    for (const auto& [start, length, body] : m_written)
        m_pieces.insert(m_pieces.end(), {m_heads.GetSpan(start, length), body});
    if (!m_pieces.empty())
        connection.SendGathered(m_pieces);
}
