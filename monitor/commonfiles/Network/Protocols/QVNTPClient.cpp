/*
 * Each pass of Run sends a request if one was asked for or the interval is over, then takes at
 * most one datagram. SendRequest remembers its transmit time as raw bytes, and TakeAnswer accepts
 * only an answer that echoes them. From the four times of that exchange it works out the offset
 * and publishes it under the lock, where the getters read it.
 */
#include "monitor/commonfiles/Network/Protocols/QVNTPClient.h"

#include "monitor/commonfiles/System/QVLog.h"

#include <cinttypes>
#include <cmath>

namespace Monitor
{
namespace
{

constexpr uint64_t kSecondsTo1900 = 9'435'484'800;
constexpr uint64_t kEraSeconds = uint64_t{1} << 32;

constexpr size_t kPacketSize = 48;
constexpr size_t kOriginateOffset = 24;
constexpr size_t kTransmitOffset = 40;
constexpr size_t kStampSize = 8;

constexpr uint8_t kClientMode = 3;
constexpr uint8_t kServerMode = 4;
constexpr int8_t kPrecision = -6;

void AppendBigEndian(std::string& bytes, uint64_t value, size_t size)
{
    while (size-- > 0)
        bytes += static_cast<char>(value >> (8 * size));
}

uint64_t TakeBigEndian(std::string_view& bytes, size_t size)
{
    uint64_t value = 0;
    // The cast to uint8_t keeps a byte of 0x80 or more from spreading its sign over the higher
    // bits.
    for (const char byte : bytes.substr(0, size))
        value = value << 8 | static_cast<uint8_t>(byte);
    // The view moves on, so the order of the calls is the packet's layout. At least size bytes
    // must be left, which ReadPacket ensures by its one check at the start.
    bytes.remove_prefix(size);
    return value;
}

} // namespace

uint64_t FileTimeToNTP(FileTime time)
{
    // The remainder is below 2^24, so the shift by 32 fits in 64 bits. Half a second gives 2^31,
    // half of the fraction's range.
    const uint64_t fraction = (time % kFileTimeSecond << 32) / kFileTimeSecond;
    return time == 0 ? 0 : (time / kFileTimeSecond - kSecondsTo1900) << 32 | fraction;
}

FileTime NTPToFileTime(uint64_t time)
{
    // Seconds with the top bit set count from 1900; without it they have wrapped, and 2^32 is
    // added. A field of 1 thus means 2^32 + 1 seconds after 1900.
    const uint64_t era = time >> 63 ? 0 : kEraSeconds;
    const uint64_t milliseconds = (time & UINT32_MAX) * 1000 >> 32;
    return time == 0 ? 0 : (((time >> 32) + era + kSecondsTo1900) * 1000 + milliseconds) * kFileTimeMillisecond;
}

std::string CQVNTPClient::WritePacket(const TPacket& packet)
{
    // Version 4 in client mode gives 4 * 8 + 3 = 35 as the first byte.
    std::string bytes{static_cast<char>(packet.leap << 6 | (packet.version & 7) << 3 | (packet.mode & 7)),
                      static_cast<char>(packet.stratum), static_cast<char>(packet.poll), static_cast<char>(packet.precision)};
    AppendBigEndian(bytes, packet.rootDelay, 4);
    AppendBigEndian(bytes, packet.rootDispersion, 4);
    bytes.append(packet.referenceId.begin(), packet.referenceId.end());
    for (const FileTime time : {packet.reference, packet.originate, packet.receive, packet.transmit})
        AppendBigEndian(bytes, FileTimeToNTP(time), kStampSize);
    return bytes;
}

std::optional<CQVNTPClient::TPacket> CQVNTPClient::ReadPacket(std::string_view bytes)
{
    if (bytes.size() < kPacketSize)
        return std::nullopt;
    TPacket packet;
    const uint64_t flags = TakeBigEndian(bytes, 1);
    packet.leap = flags >> 6;
    packet.version = flags >> 3 & 7;
    packet.mode = flags & 7;
    packet.stratum = TakeBigEndian(bytes, 1);
    packet.poll = TakeBigEndian(bytes, 1);
    packet.precision = TakeBigEndian(bytes, 1);
    packet.rootDelay = TakeBigEndian(bytes, 4);
    packet.rootDispersion = TakeBigEndian(bytes, 4);
    for (char& byte : packet.referenceId)
        byte = TakeBigEndian(bytes, 1);
    for (FileTime* time : {&packet.reference, &packet.originate, &packet.receive, &packet.transmit})
        *time = NTPToFileTime(TakeBigEndian(bytes, kStampSize));
    return packet;
}

void CQVNTPClient::Start(const std::string& host, uint16_t port, int64_t intervalMs)
{
    if (m_started)
        return;
    m_host = host;
    m_port = port;
    m_intervalMs = intervalMs;
    m_packet = {.referenceId{'L', 'O', 'C', 'L'}, .reference = GetSystemFileTime()};
    {
        // The lock is let go before RequestNow, which takes it again. RequestNow makes the first
        // pass of the thread send without waiting for the timer.
        const CQVAutoMutex guard(m_lock);
        m_offset = 0;
    }
    RequestNow();
    m_socket.SetInterrupt(m_thread.GetStopDescriptor());
    m_socket.Open();
    LogInfo("ntp", "start to %s:%d", host.c_str(), port);
    m_started = m_thread.Start();
}

void CQVNTPClient::Stop()
{
    // The thread uses the socket, so it ends before the socket is closed. The last offset stays
    // readable until the next Start.
    m_thread.Stop();
    m_socket.Close();
    m_started = false;
}

void CQVNTPClient::RequestNow()
{
    const CQVAutoMutex guard(m_lock);
    m_fresh = false;
    m_requested = true;
    m_thread.Wake();
}

int64_t CQVNTPClient::GetOffset() const
{
    const CQVAutoMutex guard(m_lock);
    return m_offset;
}

std::optional<int64_t> CQVNTPClient::GetFreshOffset() const
{
    const CQVAutoMutex guard(m_lock);
    return m_fresh ? std::optional(m_offset) : std::nullopt;
}

bool CQVNTPClient::Run()
{
    // The exchange clears the wish as it reads it, so a wish and an expired timer together send
    // one request.
    if (m_requested.exchange(false) || m_timer.IsExpired())
        SendRequest();
    const auto sender = m_socket.Receive(m_datagram);
    if (sender)
        TakeAnswer(*sender, GetSystemFileTime());
    m_thread.WakeOnReadable(m_socket.GetDescriptor());
    // True after a datagram, so that others already waiting are taken before the thread sleeps.
    return sender.has_value();
}

// The name is resolved before the time is read, or the resolver's delay would count as an offset.
void CQVNTPClient::SendRequest()
{
    m_serverAddress = m_host.empty() ? platform::kBroadcastAddress : m_socket.ResolveHostAddress(m_host);
    m_packet.leap = 0;
    m_packet.version = 4;
    m_packet.mode = kClientMode;
    m_packet.stratum = 1;
    // For 60,000 ms this is log2(30), cut to 4. Intervals under 4,000 ms give 0.
    m_packet.poll = static_cast<int8_t>(std::log2(std::max<int64_t>(m_intervalMs / 2000, 1)));
    m_packet.precision = kPrecision;
    m_packet.transmit = GetSystemFileTime();
    const std::string request = WritePacket(m_packet);
    // Kept as bytes because ReadPacket cuts times to the millisecond, and a parsed time could
    // differ from the one sent.
    m_transmitStamp = request.substr(kTransmitOffset, kStampSize);
    if (m_serverAddress)
        m_socket.Send(request, {*m_serverAddress, m_port});
    // Started even when the name was not resolved, so the next try by the timer comes one interval
    // later.
    m_timer.Start(m_intervalMs);
    LogInfo("ntp", "send request");
}

void CQVNTPClient::TakeAnswer(platform::Endpoint sender, FileTime arrival)
{
    const auto answer = ReadPacket(m_datagram.View());
    if (!answer)
        return;
    LogInfo("ntp", "receive response");

    // A broadcast can be answered from any address, so there only the echoed stamp ties the answer
    // to the request.
    const bool fromServer =
        m_serverAddress == platform::kBroadcastAddress || (m_serverAddress == sender.address && sender.port == m_port);
    const bool toOurRequest = m_datagram.View().substr(kOriginateOffset, kStampSize) == m_transmitStamp;
    const bool wellFormed = (answer->version == 3 || answer->version == 4) && answer->mode == kServerMode &&
                            answer->receive != 0 && answer->transmit != 0;
    if (!fromServer || !toOurRequest || !wellFormed)
        return;

    m_packet = *answer;
    m_transmitStamp.clear(); // a repeat of this answer would arrive late, and so tell a wrong offset
    // Equal delays both ways cancel out. Sent at 1000 ms, received at 1510, answered at 1520 and
    // back at 1030 gives 1515 - 1015 = 500 ms.
    const auto offset = static_cast<int64_t>((answer->receive + answer->transmit) / 2 - (answer->originate + arrival) / 2);
    LogInfo("ntp", "datetime offset = %" PRId64 "ms", offset / kFileTimeMillisecond);
    const CQVAutoMutex guard(m_lock);
    m_offset = offset;
    m_fresh = true;
}

} // namespace Monitor
