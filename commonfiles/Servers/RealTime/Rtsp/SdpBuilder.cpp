/*
 * Turns the first frame of a stream into the SDP media section that announces it. BuildSDP
 * switches on the frame's type: the video helpers take their parameters from the configuration
 * bytes or the picture, and audio is looked up in a table. All of them end in Describe, so the
 * payload type, the clock rate and the text of one description agree. Video whose configuration
 * cannot be parsed is still described, with empty parameters, while audio without a table row
 * gives nothing.
 */
#include "Servers/RealTime/Rtsp/SdpBuilder.h"

#include "Bubble/Typed/QVBubbleAudio.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "System/Encoding.h"
#include "System/Text/Text.h"
#include "Video/QVJpeg.h"

namespace
{

struct TEncoding
{
    uint8_t payloadType;
    std::string_view name;
};

struct TAudioEncoding
{
    BubbleType type;
    int64_t bitRate; // 0 for any
    TEncoding encoding;
};

constexpr TEncoding kH264{96, "H264"};
constexpr TEncoding kMpeg4{97, "MP4V-ES"};
constexpr TEncoding kJpeg{26, ""}; // a static type, which needs no map
constexpr int kVideoClockRate = 90000;
constexpr int kMpeg4ClockRate = 30000;

// The first row that fits wins. G726 has a row per bit rate because the bubble type alone does not
// tell which payload type and name to announce.
constexpr TAudioEncoding kAudioEncodings[] = {{BubbleType::Wave, 0, {rtp_payload::kL16Mono, "L16"}},
                                              {BubbleType::G711ALaw, 0, {rtp_payload::kPcma, "PCMA"}},
                                              {BubbleType::G711MuLaw, 0, {rtp_payload::kPcmu, "PCMU"}},
                                              {BubbleType::G726, 16000, {rtp_payload::kG726First, "G726-16"}},
                                              {BubbleType::G726, 24000, {rtp_payload::kG726First + 1U, "G726-24"}},
                                              {BubbleType::G726, 32000, {rtp_payload::kG726First + 2U, "G726-32"}},
                                              {BubbleType::G726, 40000, {rtp_payload::kG726Last, "G726-40"}}};

// The port is 0 because an RTSP client settles the ports later, in SETUP. For H264 the text begins
// with "m=video 0 RTP/AVP 96", then "a=rtpmap:96 H264/90000".
TMediaDescription Describe(const std::string& medium, TEncoding encoding, int clockRate, const std::string& parameters = {})
{
    const std::string type = std::to_string(encoding.payloadType);
    std::string text = "m=" + medium + " 0 RTP/AVP " + type + "\r\n";
    if (!encoding.name.empty())
        text += "a=rtpmap:" + type + " " + std::string(encoding.name) + "/" + std::to_string(clockRate) + "\r\n";
    if (!parameters.empty())
        text += "a=fmtp:" + type + " " + parameters + "\r\n";
    return {encoding.payloadType, clockRate, text};
}

std::string EncodeHex(ByteSpan bytes)
{
    return MakeLowerLatin1(HexEncode(bytes));
}

// Behind four-byte start codes the SPS keeps a trailing zero, which decoders ignore.
TMediaDescription DescribeH264(const CQVBuffer& config)
{
    constexpr size_t kStartCodeSize = 3;
    constexpr size_t kProfileSize = 3;
    // What lies between the first two start codes is taken as the SPS, and everything behind the
    // second as the PPS. Without a second start code both stay empty.
    const size_t first = config.FindBytes3(0, 0, 1);
    const size_t second = first == CQVBuffer::npos ? first : config.FindBytes3(0, 0, 1, first + kStartCodeSize);
    ByteSpan sps;
    ByteSpan pps;
    if (second != CQVBuffer::npos)
    {
        sps = config.GetSpan(first + kStartCodeSize, second - first - kStartCodeSize);
        pps = config.GetSpan(second + kStartCodeSize);
    }
    // Skips the NAL header byte and takes the three bytes of profile, constraints and level: an
    // SPS of 67 42 00 1E gives "42001e". The size check keeps the subspan inside a short SPS.
    const std::string profile = sps.size() > kProfileSize ? EncodeHex(sps.subspan(1, kProfileSize)) : "";
    return Describe("video", kH264, kVideoClockRate,
                    "packetization-mode=1; profile-level-id=" + profile + "; sprop-parameter-sets=" + Base64Encode(sps) + "," +
                        Base64Encode(pps));
}

TMediaDescription DescribeMpeg4(const CQVBuffer& config)
{
    constexpr uint8_t kVisualObjectSequence = 0xB0;
    // The byte behind 00 00 01 B0 holds the profile and level. If that code is missing the profile
    // is empty, but the whole configuration still goes out as "config".
    const size_t start = config.FindBytes4(0, 0, 1, kVisualObjectSequence);
    const std::string profile = start != CQVBuffer::npos ? EncodeHex(config.GetSpan(start + 4, 1)) : "";
    return Describe("video", kMpeg4, kMpeg4ClockRate, "profile-level-id=" + profile + ";config=" + EncodeHex(config));
}

TMediaDescription DescribeJpeg(const CQVBubbleJpeg& bubble)
{
    CQVJpeg image;
    const bool loaded = bubble.GetImage(image);
    TMediaDescription description = Describe("video", kJpeg, kVideoClockRate);
    description.text += "a=x-dimensions: " + std::to_string(loaded ? image.GetWidth() : 0) + "," +
                        std::to_string(loaded ? image.GetHeight() : 0) + "\r\n";
    return description;
}

std::optional<TMediaDescription> DescribeAudio(const CQVBubbleAudio& bubble)
{
    const std::optional<TBubbleAudioFormat> format = bubble.GetFormat();
    for (const auto& [type, bitRate, encoding] : kAudioEncodings)
    {
        // The bit rate tells the G726 rows apart: 8000 Hz at 4 bits is 32000, which picks G726-32.
        // A product that is in no row leaves the stream undescribed.
        if (format && type == bubble.GetType() &&
            (bitRate == 0 || bitRate == int64_t{format->sampleRate} * format->bitsPerSample))
            return Describe("audio", encoding, format->sampleRate);
    }
    return std::nullopt;
}

} // namespace

std::optional<TMediaDescription> BuildSDP(const CQVBubble& first)
{
    switch (first.GetType())
    {
    case BubbleType::H264: return DescribeH264(CQVBuffer(CQVBubbleH264(first).GetConfig()));
    case BubbleType::MPEG4: return DescribeMpeg4(CQVBuffer(CQVBubbleMPEG4(first).GetConfig()));
    case BubbleType::Jpeg: return DescribeJpeg(CQVBubbleJpeg(first));
    // Any other type is tried as audio, and one that is in no table row comes back as nothing.
    default: return DescribeAudio(CQVBubbleAudio(first));
    }
}
