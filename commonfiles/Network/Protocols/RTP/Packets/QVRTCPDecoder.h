// Answers the RTCP sender reports of a camera (RFC 3550), so that it sees a live receiver, and reads what they say of the
// sender's clock. It measures nothing: loss, jitter and delay are reported as 0. It has no lock. Used on the thread of its owner
// alone.
#pragma once

#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "System/QVObject.h"

#include <optional>

class CQVRTCPDecoder : public CQVObject
{
public:
    std::string_view GetClassName() const override { return "CQVRTCPDecoder"; }

    // Tells RTCP from RTP on a shared channel, by the second byte of a packet.
    static constexpr bool IsRtcpType(uint8_t type) { return type >= kSenderReport && type <= kApplicationDefined; }

    // What a sender report (RFC 3550 6.4.1) says: the sender's wall clock, in NTP format (seconds since 1900 in the high 32 bits,
    // their fraction in the low ones), at the instant that its RTP timestamp names.
    struct TSenderReport
    {
        uint32_t ssrc = 0;
        uint64_t ntpTime = 0;
        uint32_t rtpTimestamp = 0;
    };

    // Of one RTCP packet of a compound one; nothing for any other kind, or one too short.
    static std::optional<TSenderReport> ReadSenderReport(ByteSpan packet);

    // This receiver's own, drawn apart from every sender's: its reports go out under it.
    virtual void SetSSRC(uint32_t ssrc) { m_ssrc = ssrc; }
    uint32_t GetSSRC() const { return m_ssrc; }

    // Prepares a reply when the datagram begins with a sender report. `latest` is the stream's last packet. Always true.
    virtual bool Decode(const CQVRTPPacket& latest, ByteSpan datagram);

    bool GetReply(CQVBuffer& reply); // once

private:
    enum PacketType : uint8_t
    {
        kSenderReport = 200,
        kReceiverReport = 201,
        kSourceDescription = 202,
        kApplicationDefined = 204
    };

    uint32_t m_ssrc = 0;
    CQVBuffer m_reply;
};
