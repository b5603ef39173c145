#include "Network/Protocols/RTP/Packets/QVRTCPDecoder.h"

#include "System/Buffer/ByteIO.h"

namespace
{

constexpr size_t kSenderReportSize = 28;
constexpr size_t kSsrcOffset = 4;
constexpr size_t kNtpTimeOffset = 8;
constexpr size_t kMiddleOfNtpTimeOffset = 10;
constexpr size_t kRtpTimestampOffset = 16;

constexpr uint8_t kVersion2WithOneItem = 0x81;
constexpr uint16_t kReportWords = 7;
constexpr uint16_t kDescriptionWords = 4;
constexpr uint8_t kCanonicalNameItem = 1;
constexpr std::string_view kCanonicalName = "--tovu--";

} // namespace

auto CQVRTCPDecoder::ReadSenderReport(ByteSpan packet) -> std::optional<TSenderReport>
{
    if (packet.size() < kSenderReportSize || packet[1] != kSenderReport)
        return std::nullopt;
    return TSenderReport{.ssrc = LoadInteger<uint32_t>(&packet[kSsrcOffset], std::endian::big),
                         .ntpTime = LoadInteger<uint64_t>(&packet[kNtpTimeOffset], std::endian::big),
                         .rtpTimestamp = LoadInteger<uint32_t>(&packet[kRtpTimestampOffset], std::endian::big)};
}

bool CQVRTCPDecoder::Decode(const CQVRTPPacket& latest, ByteSpan datagram)
{
    m_reply.Clear();
    if (datagram.size() < kSenderReportSize || datagram[1] != kSenderReport)
        return true;

    const auto sender = LoadInteger<uint32_t>(&datagram[kSsrcOffset], std::endian::big);
    const auto reportTime = LoadInteger<uint32_t>(&datagram[kMiddleOfNtpTimeOffset], std::endian::big);
    constexpr uint32_t kLoss = 0, kJitter = 0, kDelay = 0;

    // The report and its description are of this receiver, by its own SSRC: a sender that met its own SSRC in them would take it
    // for a collision (RFC 3550 8.2) and change its SSRC.
    ByteWriter reply(m_reply, std::endian::big);
    reply.U8(kVersion2WithOneItem).U8(kReceiverReport).U16(kReportWords).U32(m_ssrc);
    reply.U32(sender).U32(kLoss).U32(latest.sequenceNumber).U32(kJitter).U32(reportTime).U32(kDelay);
    reply.U8(kVersion2WithOneItem).U8(kSourceDescription).U16(kDescriptionWords).U32(m_ssrc);
    reply.U8(kCanonicalNameItem).U8(kCanonicalName.size()).Text(kCanonicalName).Zeros(2);
    return true;
}

bool CQVRTCPDecoder::GetReply(CQVBuffer& reply)
{
    if (m_reply.IsEmpty())
        return false;
    reply.Swap(m_reply);
    m_reply.Clear();
    return true;
}
