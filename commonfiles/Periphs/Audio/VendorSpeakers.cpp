#include "Periphs/Audio/VendorSpeakers.h"

#include "System/Buffer/ByteIO.h"
#include "System/Random.h"
#include "System/Text/Format.h"

// The framings and the declared lengths below are not those of HTTP, but they are what these cameras take.

namespace
{

namespace acti
{
constexpr size_t kPartSize = 1024;
constexpr size_t kBoundaryLetters = 12;
constexpr int32_t kStagedSeconds = 2;
} // namespace acti

namespace canon
{
constexpr size_t kStagingSize = 102'400;
constexpr size_t kMaxBodySize = 2048;
constexpr size_t kMaxReplySize = 64 * 1024;
constexpr size_t kSamplesPerPacket = 80;
constexpr uint32_t kCounterStep = 10;
constexpr std::string_view kPacketStart{"56\r\n\x02\x00", 6}; // the size line of a chunk of 86 bytes, and its first two
constexpr std::string_view kPacketEnd = "\r\n";
constexpr std::string_view kLastChunk = "0\r\n\r\n";
constexpr size_t kPacketSize = kPacketStart.size() + sizeof(uint32_t) + kSamplesPerPacket + kPacketEnd.size();

// A chunk of six bytes in the reply: a TAB, one more byte, and the session id.
constexpr std::string_view kSessionChunk = "6\r\n\t";
constexpr size_t kSessionIdOffset = kSessionChunk.size() + 1;
} // namespace canon

void SendTogether(DeviceHttpClient& client, std::initializer_list<ByteSpan> pieces)
{
    client.GetSocket().SendGathered(pieces);
}

} // namespace

bool CQVAudioSpeakerACTi::Connect()
{
    m_boundary = "----------" + RandomString(acti::kBoundaryLetters);
    const auto bytesPerSecond = static_cast<size_t>(std::max(GetSettings().bitRate, 0)) / 8;
    m_staged.Init(std::min(bytesPerSecond * acti::kStagedSeconds, CQVRotateBuffer::kDefaultMaxSize), false);
    return CQVAudioSpeakerHTTP::Connect();
}

auto CQVAudioSpeakerACTi::GetOpenRequest() -> std::optional<TOpenRequest>
{
    return TOpenRequest{HttpMethod::Post, "/cgi-bin/cmd/encoder?SEND_AUDIO", "multipart/x-mixed-replace;boundary=" + m_boundary};
}

void CQVAudioSpeakerACTi::SendChunk(ByteSpan samples)
{
    m_staged.Write(samples);
    const std::string head = "\r\n" + m_boundary + "\r\nContent-Type: audio/pcm\r\nContent-Length: 1024\r\n\r\n";
    for (std::array<uint8_t, acti::kPartSize> part; m_staged.ReadExact(part);)
        SendTogether(GetHttpClient(), {AsBytes(head), part});
}

auto CQVAudioSpeakerAxis::GetOpenRequest() -> std::optional<TOpenRequest>
{
    const TAudioSettings& settings = GetSettings();
    std::string contentType;
    if (settings.codec == kCodecG711Mu)
        contentType = "audio/basic";
    else if (settings.codec == kCodecG726 && (settings.bitRate == 24'000 || settings.bitRate == 32'000))
        contentType = "audio/G726-" + FormatInt32(settings.bitRate / 1000);
    return TOpenRequest{HttpMethod::Post, "/axis-cgi/audio/transmit.cgi", contentType};
}

bool CQVAudioSpeakerCanon::Connect()
{
    m_packetCounter = 0;
    m_staged.Init(canon::kStagingSize, false);
    m_awaitsReply = false;
    m_sessionId.clear();
    return CQVAudioSpeakerHTTP::Connect();
}

std::optional<TDeviceRequest> CQVAudioSpeakerCanon::GetConfigRequest(int index)
{
    return index == 0 ? std::optional(TDeviceRequest{HttpMethod::Get, "/admin/-set-?", "pt=4&hb10=1&em=2"}) : std::nullopt;
}

bool CQVAudioSpeakerCanon::Talk()
{
    return m_awaitsReply ? ReadReply() : SendNextBlock();
}

void CQVAudioSpeakerCanon::SendChunk(ByteSpan samples)
{
    m_staged.Write(samples);
    Post();
}

void CQVAudioSpeakerCanon::Post()
{
    using namespace canon;
    CQVBuffer body;
    std::array<uint8_t, kSamplesPerPacket> samples;
    while (body.GetSize() + kPacketSize + kLastChunk.size() <= kMaxBodySize && m_staged.ReadExact(samples))
    {
        ByteWriter(body.Extend(kPacketSize), std::endian::big)
            .Bytes(AsBytes(kPacketStart))
            .U32(m_packetCounter)
            .Bytes(samples)
            .Bytes(AsBytes(kPacketEnd));
    }
    body.AppendString(kLastChunk);

    const std::string path = m_audioPath + "l=100&c=g711ulaw&s=x-wva-100" + (m_sessionId.empty() ? "" : "&i=" + m_sessionId);
    GetHttpClient().SendPost(path, "application/x-wva-100", body.GetSize());
    GetHttpClient().Send(body);
    RestartTimeout();
    m_reply.Clear();
    m_awaitsReply = true;
}

// What trails the session id may come late, at the front of the next reply, so that one is sought by its status line.
bool CQVAudioSpeakerCanon::ReadReply()
{
    using namespace canon;
    const bool ended = GetHttpClient().HasError();
    const bool received = GetHttpClient().AppendAvailable(m_reply);
    const ByteSpan found = m_reply.GetSpan(m_reply.FindString("HTTP/"));
    const ByteSpan bytes = found.subspan(MeasureInterimResponses(AsText(found)));
    const std::string_view reply = AsText(bytes);
    const std::optional<size_t> headerEnd = FindHeaderEnd(reply);
    const bool refused = headerEnd && !reply.starts_with("HTTP/1.1 200 OK");
    const size_t chunk = headerEnd && !refused ? reply.find(kSessionChunk, *headerEnd) : std::string_view::npos;
    if (chunk == std::string_view::npos || reply.size() < chunk + kSessionIdOffset + sizeof(uint32_t))
    {
        const bool complete = chunk == std::string_view::npos && headerEnd && reply.substr(*headerEnd).ends_with(kLastChunk);
        if (refused || complete || ended || m_reply.GetSize() > kMaxReplySize)
            Fail("audio not accepted");
        return received;
    }

    m_sessionId = FormatUInt32(LoadInteger<uint32_t>(&bytes[chunk + kSessionIdOffset], std::endian::big));
    m_awaitsReply = false;
    if (m_staged.GetAvailable() >= kMaxBodySize)
    {
        Post();
        return true;
    }
    m_packetCounter += kCounterStep;
    RestartSilence();
    return true;
}

auto CQVAudioSpeakerDLinkNIPCAM::GetOpenRequest() -> std::optional<TOpenRequest>
{
    return TOpenRequest{HttpMethod::Post, m_speakerPath, "audio/basic", 9'999'999};
}

std::optional<TDeviceRequest> CQVAudioSpeakerHIKVision::GetConfigRequest(int index)
{
    return index == 0 ? std::optional(TDeviceRequest{HttpMethod::Put, "/ISAPI/System/TwoWayAudio/channels/1/open"})
                      : std::nullopt;
}

auto CQVAudioSpeakerHIKVision::GetOpenRequest() -> std::optional<TOpenRequest>
{
    return TOpenRequest{HttpMethod::Put, "/ISAPI/System/TwoWayAudio/channels/1/audioData",
                        "application/binary; charset=\"UTF-8\""};
}

auto CQVAudioSpeakerHunt::GetOpenRequest() -> std::optional<TOpenRequest>
{
    return TOpenRequest{HttpMethod::Get, "/Chatting.cgi?Chatting=1"};
}

auto CQVAudioSpeakerSonyG6::GetOpenRequest() -> std::optional<TOpenRequest>
{
    return TOpenRequest{HttpMethod::Post, "/audio-out/g711_64.cgi"};
}

auto CQVAudioSpeakerZavio::GetOpenRequest() -> std::optional<TOpenRequest>
{
    return TOpenRequest{HttpMethod::Post, "/cgi-bin/operator/transmit", "multipart/form-data; boundary=--myboundary", 1055};
}

void CQVAudioSpeakerZavio::SendChunk(ByteSpan samples)
{
    SendTogether(GetHttpClient(), {AsBytes("--myboundary\r\nContent-Type: audio/wav\r\n"), samples, AsBytes("--myboundary\r\n")});
}
