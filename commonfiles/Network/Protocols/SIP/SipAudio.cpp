/*
 * Cuts the owner's G.711 blocks into RTP packets of 160 samples and passes the device's packets to
 * the receiver. RelayRTP drives it: a waiting block goes to m_pending, silence is added behind it
 * if due, SendPending sends the whole packets, and Receive empties the socket. It does nothing
 * until Open has obtained its ports, and Start must set up the stream before the first turn.
 */
#include "Network/Protocols/SIP/SipAudio.h"

#include "System/Log.h"
#include "System/Random.h"
#include "platform/Clock.h"
#include "platform/Socket.h"

#include <utility>

namespace
{

constexpr int kClockRate = 8000;
constexpr size_t kPacketSamples = 160;
// 160 samples at 8000 Hz last 20 ms, so these constants change only together.
constexpr int64_t kPacketMs = 20;
constexpr int64_t kSilenceAfterMs = 500;
constexpr int64_t kMaxCatchUpMs = 200;

uint8_t SilenceOf(uint8_t payloadType)
{
    return payloadType == rtp_payload::kPcmu ? 0xFE : payloadType == rtp_payload::kPcma ? 0xD5 : 0;
}

} // namespace

// A pair, because the device sends its RTCP to the next port, which must not be somebody else's.
void SipAudio::Open()
{
    const bool opened = m_ports.AcquirePair([this](uint16_t port) {
        QV_INFO(kSipLog, "create rtp udp tunnel at port %d", port);
        return m_socket.Create(CQVSocketUDP::Mode::Unicast, port);
    });
    if (!opened)
        QV_INFO(kSipLog, "failed create rtp udp tunnel on port %d", GetPort());
}

void SipAudio::Start(const platform::Endpoint& device, uint8_t payloadType)
{
    m_device = device;
    // Retarget changes m_device alone; this copy keeps the device's own address acceptable to
    // Receive.
    m_deviceAddress = device.address;
    m_strangerHeard = false;
    m_receiver.Start(std::make_unique<CQVRTPDecoderGeneric>(), kClockRate);
    m_pending.Clear();
    m_nextPacket.Reset();
    m_nextPacket.payloadType = payloadType;
    m_nextPacket.sequenceNumber = 1;
    m_nextPacket.ssrc = Random32();
    m_silenceDueMs = platform::TickMs() + kSilenceAfterMs;
}

void SipAudio::Close()
{
    m_socket.Close();
    m_ports.Release();
    m_receiver.Stop();
    // A block that was put but never relayed would otherwise open the next call.
    m_sendSlot = {};
}

bool SipAudio::RelayRTP()
{
    if (!m_ports.IsHeld())
        return false;
    if (uint32_t unused = 0; m_sendSlot.GetFrame(m_scratch, unused))
    {
        m_pending.Append(m_scratch);
        // Each block puts silence off, so it starts only after 500 ms without one.
        m_silenceDueMs = platform::TickMs() + kSilenceAfterMs;
    }
    AddSilence();
    const bool sent = SendPending();
    const bool received = Receive();
    m_receiver.FlushIfSilent(platform::Tick32());
    return received || sent;
}

// Each packet is due 20 ms after the last one was, not after it left, so that lateness does not add up.
void SipAudio::AddSilence()
{
    const int64_t now = platform::TickMs();
    // When 130 ms late, the loop adds seven packets and the next is due in 10 ms; when 250 ms
    // late, the lost time is dropped and one packet is added.
    if (now - m_silenceDueMs > kMaxCatchUpMs)
        m_silenceDueMs = now;
    for (; m_silenceDueMs <= now; m_silenceDueMs += kPacketMs)
        std::ranges::fill(m_pending.Extend(kPacketSamples), SilenceOf(m_nextPacket.payloadType));
    if (CQVThread* thread = CQVThread::Current())
        thread->WakeWithin(m_silenceDueMs - now);
}

bool SipAudio::SendPending()
{
    size_t offset = 0;
    // Of 400 waiting samples two packets leave, and 80 stay until more sound or silence fills them
    // up.
    for (; offset + kPacketSamples <= m_pending.GetSize(); offset += kPacketSamples)
    {
        m_nextPacket.payload.SetData(m_pending.GetSpan(offset, kPacketSamples));
        m_scratch.Clear();
        m_nextPacket.Write(m_scratch);
        // On hold the packet is dropped, yet sequence number and timestamp advance and m_pending
        // still drains, so no old sound piles up.
        if (m_device.address != platform::kAnyAddress)
            m_socket.SendTo(std::array{ByteSpan(m_scratch)}, m_device);

        m_nextPacket.marker = false;
        ++m_nextPacket.sequenceNumber;
        m_nextPacket.timestamp += kPacketSamples;
    }
    m_pending.RemoveHead(offset);
    return offset > 0;
}

bool SipAudio::Receive()
{
    // A packet that comes ahead of a lost one waits for it by its arrival, in the receiver's units of 100 ns.
    constexpr int64_t kUnitsPerMicrosecond = 10;
    // Counted once, so that a steady stream of datagrams cannot keep the thread in this loop.
    const size_t waiting = m_socket.GetDatagramCount();
    for (size_t index = 0; index < waiting && m_socket.PopDatagram(m_datagram); ++index)
    {
        const uint32_t sender = m_datagram.sender.address;
        if (sender != m_deviceAddress && sender != m_device.address)
        {
            if (!std::exchange(m_strangerHeard, true))
                QV_WARNING(kSipLog, "sound from %s dropped : not the device", platform::FormatAddress(sender).c_str());
            continue;
        }
        if (m_receivedPacket.Read(m_datagram.data))
            m_receiver.Push(m_receivedPacket, platform::TickUs() * kUnitsPerMicrosecond);
    }
    return waiting > 0;
}
