/*
 * Turns what a camera says in text while a session is set up into the tracks to play. ParseSDP
 * cuts the description at its media lines and reads each section into a CQVRTSPFlux;
 * ReadSetupReply then adds the channel, port and SSRC that the camera chose, and ReadPlayReply the
 * first sequence numbers and RTP times. That order counts, since the PLAY reply is matched by each
 * track's control and its times are weighed by setUp. The decoders copy nothing later: they start
 * from the fields as they stand when made.
 */
#include "Network/Protocols/RTP/Client/RtspTracks.h"

#include "Network/Protocols/RTP/RtspReply.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "System/Buffer/ByteIO.h"
#include "System/Encoding.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <charconv>

namespace
{

// The rates here are fallbacks for a section that names no encoding, as a static payload type
// needs no "a=rtpmap:" line.
constexpr int kVideoClockRate = 90'000;
constexpr int kTelephoneClockRate = 8000;
constexpr int kL16ClockRate = 44'100;
constexpr uint8_t kDefaultG726Kilobits = 32;
constexpr int kMaxL16Channels = 8;

// The rate of the first of the encodings that the section names.
void SetCodec(CQVRTSPFlux& track, RtspCodec codec, std::string_view section, std::initializer_list<std::string_view> encodings,
              int defaultClockRate)
{
    // The order of the list decides, not that of the section. With "H264/90000" the rate is what
    // follows "H264/", so 90000.
    const auto* named = std::ranges::find_if(encodings, [&](std::string_view encoding) { return Contains(section, encoding); });
    track.codec = codec;
    track.clockRate = named == encodings.end() ? defaultClockRate : ParseInt32(ValueAfter(section, *named));
}

CQVRTSPFlux ReadCommonLines(std::string_view section)
{
    const std::string_view mediaLine = TrimRight(ValueAfter(section, "m="));
    CQVRTSPFlux track;
    track.present = true;
    track.control = ValueAfter(section, "a=control:");
    // Only the last format of the line counts: "m=audio 0 RTP/AVP 0 8" gives 8. A blank at the
    // line's end would be found instead, hence the trim above.
    if (const size_t lastBlank = mediaLine.rfind(' '); lastBlank != std::string_view::npos)
        track.payloadType = ParseUInt8(mediaLine.substr(lastBlank));
    // The closing blank keeps type 9 from matching the line of type 96.
    const std::string map = "a=rtpmap:" + std::to_string(track.payloadType) + " ";
    track.encoding = Trim(ValueAfter(section, map, "/"));
    track.encodingRate = ParseInt32(ValueAfter(ValueAfter(section, map), "/"));
    return track;
}

void ReadH264Parameters(CQVRTSPFlux& track, std::string_view section)
{
    // The mode is a single digit; the cut keeps out the parameters that follow it.
    track.packetizationMode = ParseInt32(ValueAfter(section, "packetization-mode=").substr(0, 1));
    if (!Contains(section, "sprop-parameter-sets="))
    {
        track.spsBase64 = ValueAfter(section, "sprop-sps=", ";");
        track.ppsBase64 = ValueAfter(section, "sprop-pps=", ";");
    }
    else if (const std::string_view sets = ValueAfter(section, "sprop-parameter-sets=", ";"); Contains(sets, ","))
    {
        // Of "AAA=,BBB=,CCC=" the SPS is "AAA=" and the PPS "BBB="; further sets are left out. A
        // list without a comma sets neither.
        track.spsBase64 = sets.substr(0, sets.find(','));
        track.ppsBase64 = ValueAfter(sets, ",", ",");
    }
}

void ReadPictureSize(CQVRTSPFlux& track, std::string_view section)
{
    const bool hasDimensions = Contains(section, "a=x-dimensions:");
    // Two notations: "a=x-dimensions:640,480", or "a=framesize:96 640-480", where the payload type
    // before the blank must be skipped first.
    const std::string_view size =
        hasDimensions ? ValueAfter(section, "a=x-dimensions:") : ValueAfter(ValueAfter(section, "a=framesize:"), " ");
    track.width = ParseInt32(size);
    track.height = ParseInt32(ValueAfter(size, hasDimensions ? "," : "-"));
}

CQVRTSPFlux ReadVideoSection(std::string_view section)
{
    CQVRTSPFlux track = ReadCommonLines(section);
    // The static JPEG type outranks names, so a stray "H264" elsewhere in its section cannot
    // change the codec. A section that matches nothing keeps its codec unset, which ParseSDP looks
    // at.
    const bool isJpegByNumber = track.payloadType == rtp_payload::kJpeg;
    if (!isJpegByNumber && Contains(section, "H264"))
        SetCodec(track, RtspCodec::H264, section, {"H264/"}, kVideoClockRate);
    else if (!isJpegByNumber && Contains(section, "MP4V-ES"))
        SetCodec(track, RtspCodec::Mpeg4, section, {"MP4V-ES/"}, kVideoClockRate);
    else if (isJpegByNumber || Contains(section, "JPEG"))
        SetCodec(track, RtspCodec::Jpeg, section, {"JPEG/"}, kVideoClockRate);

    ReadH264Parameters(track, section);
    ReadPictureSize(track, section);
    track.configHex = TrimRight(ValueAfter(section, "config=", ";"));
    return track;
}

// The static types are 44.1 kHz, in stereo or mono; a dynamic one has its rate and its channels in its "a=rtpmap:" line.
void ReadL16(CQVRTSPFlux& track, std::string_view section)
{
    SetCodec(track, RtspCodec::Pcm, section, {"L16/"}, kL16ClockRate);
    const std::string_view channels = ValueAfter(ValueAfter(section, "L16/"), "/");
    // In "L16/48000/2" the count follows the second slash. The clamp keeps at least one channel
    // when the line gives none, and at most eight whatever it claims.
    track.channels = track.payloadType == rtp_payload::kL16Stereo ? 2 : std::clamp(ParseInt32(channels), 1, kMaxL16Channels);
}

CQVRTSPFlux ReadAudioSection(std::string_view section)
{
    CQVRTSPFlux track = ReadCommonLines(section);
    if (track.payloadType == rtp_payload::kPcmu)
        SetCodec(track, RtspCodec::G711MuLaw, section, {"PCMU/"}, kTelephoneClockRate);
    else if (track.payloadType == rtp_payload::kPcma)
        SetCodec(track, RtspCodec::G711ALaw, section, {"PCMA/"}, kTelephoneClockRate);
    else if (track.payloadType == rtp_payload::kL16Stereo || track.payloadType == rtp_payload::kL16Mono ||
             EqualsNoCase(track.encoding, "L16"))
        ReadL16(track, section);
    else if (Contains(section, "G726"))
        SetCodec(track, RtspCodec::G726, section, {"G726-16/", "G726-24/", "G726-32/", "G726-40/"}, kTelephoneClockRate);

    // "G726-32/8000" gives 32000 bits per second, from which GetBitsPerSample derives 4 bits; a
    // section without the suffix counts as 32 kbit/s.
    if (track.codec == RtspCodec::G726)
        track.bitRate = 1000 * (Contains(section, "G726-") ? ParseUInt8(ValueAfter(section, "G726-")) : kDefaultG726Kilobits);
    return track;
}

template <typename Decoder, typename... Parameters>
std::unique_ptr<CQVRTPDecoder> MakeDecoder(const Parameters&... parameters)
{
    auto decoder = std::make_unique<Decoder>();
    decoder->Init(parameters...);
    return decoder;
}

} // namespace

RtspTracks RtspTracks::ParseSDP(std::string_view sdp)
{
    constexpr std::string_view kSectionStart = "\nm=";
    RtspTracks tracks;
    for (size_t start = sdp.find(kSectionStart); start != std::string_view::npos;)
    {
        const size_t end = sdp.find(kSectionStart, start + 1);
        // The end is cut first because both positions count from the start of the description. For
        // the last section `end` is npos, which keeps the whole rest and then ends the loop.
        const std::string_view section = sdp.substr(0, end).substr(start + 1);
        if (section.starts_with("m=video"))
        {
            CQVRTSPFlux video = ReadVideoSection(section);
            // A section of unknown codec never displaces a known one: H264 followed by H265 keeps
            // H264. Among known ones the last wins.
            if (video.codec != RtspCodec::None || tracks.video.codec == RtspCodec::None)
                tracks.video = std::move(video);
        }
        else if (section.starts_with("m=audio"))
            (Contains(section, "a=sendonly") ? tracks.backChannel : tracks.audio) = ReadAudioSection(section);
        start = end;
    }
    return tracks;
}

void RtspTracks::ReadPlayReply(std::string_view reply)
{
    const auto findSequenceNumber = [&](size_t start) {
        // A control that the reply lacks is found at npos, which substr would throw on; the bound
        // makes the search run over nothing instead.
        return ParseUInt16(ValueAfter(reply.substr(std::min(start, reply.size())), "seq="));
    };
    for (CQVRTSPFlux* track : {&video, &audio})
        track->firstSequenceNumber = track->present ? findSequenceNumber(reply.find(track->control)) : 0;
    // Zero stands for "not found". When neither track has a number, as when the reply names its
    // tracks otherwise, both take the first one in the reply.
    if (video.firstSequenceNumber == 0 && audio.firstSequenceNumber == 0)
        video.firstSequenceNumber = audio.firstSequenceNumber = findSequenceNumber(0);
    ReadRtpTimes(RtspReply(reply).GetField("RTP-Info"));
}

// Each entry names its track by its URL, which ends with the track's control (or is it), and may give its RTP time. A time
// counts only where every track that was set up has one, since they tell of one instant together.
void RtspTracks::ReadRtpTimes(std::string_view info)
{
    const auto names = [](std::string_view url, std::string_view control) {
        if (control.empty() || !url.ends_with(control))
            return false;
        const size_t before = url.size() - control.size();
        // The control must begin at a boundary of the URL, so "track1" does not name
        // "cam/subtrack1". One that starts with a separator, such as "/track1", brings its own
        // boundary.
        return before == 0 || std::string_view("/&?;").find(url[before - 1]) != std::string_view::npos ||
               std::string_view("/&?;").find(control.front()) != std::string_view::npos;
    };
    // Times of an earlier PLAY must not outlive this reply.
    for (CQVRTSPFlux* track : {&video, &audio})
        track->rtpTime.reset();
    for (size_t start = 0; start < info.size();)
    {
        const size_t end = std::min(info.find(',', start), info.size());
        const std::string_view entry = Trim(info.substr(start, end - start));
        // Advanced before the `continue` below, so that a refused entry cannot hold the loop;
        // after the last entry it lies past the end.
        start = end + 1;
        const std::string_view url = ValueAfter(entry, "url=", ";");
        const std::string_view time = ValueAfter(entry, "rtptime=", ";");
        uint32_t value = 0;
        // The whole text must be a 32-bit number: "12a" and "4294967296" are refused. Zero is a
        // valid time, hence the optional.
        const auto [stop, error] = std::from_chars(time.data(), time.data() + time.size(), value);
        if (time.empty() || error != std::errc{} || stop != time.data() + time.size())
            continue;
        for (CQVRTSPFlux* track : {&video, &audio})
            if (track->present && names(url, track->control))
                track->rtpTime = value;
    }
    // A track that was not set up does not hold back the other's time.
    if ((video.setUp && !video.rtpTime) || (audio.setUp && !audio.rtpTime))
        video.rtpTime.reset(), audio.rtpTime.reset();
}

void CQVRTSPFlux::ReadSetupReply(std::string_view reply)
{
    setUp = true;
    // The camera's answer replaces the channel held so far; "2-3" gives 2, the RTP one of the
    // pair.
    if (Contains(reply, "interleaved="))
        channel = ParseUInt8(ValueAfter(reply, "interleaved="));
    if (Contains(reply, "server_port="))
        serverPort = ParseUInt16(ValueAfter(reply, "server_port="));
    // The SSRC is written in hex, most significant byte first: "1A2B3C4D" becomes 0x1A2B3C4D.
    // Fewer than four bytes leave it as it was.
    if (const CQVBuffer bytes = HexDecode(ValueAfter(reply, "ssrc=", ";")); bytes.GetSize() >= sizeof(uint32_t))
        ssrc = LoadInteger<uint32_t>(bytes.GetData(), std::endian::big);
}

std::unique_ptr<CQVRTPDecoder> CQVRTSPFlux::MakeAudioDecoder() const
{
    // One depacketiser serves every sound codec, and is not told which it is.
    return MakeDecoder<CQVRTPDecoderGeneric>(firstSequenceNumber);
}

// Counts one channel only, so a caller multiplies by `channels`; 0 means that the size is not
// known.
int CQVRTSPFlux::GetBitsPerSample() const
{
    constexpr int kG711Bits = 8;
    constexpr int kL16Bits = 16;
    switch (codec)
    {
    case RtspCodec::G711ALaw:
    case RtspCodec::G711MuLaw: return kG711Bits;
    case RtspCodec::Pcm: return kL16Bits;
    // The rate comes from the camera's text and may be 0, which must not divide.
    case RtspCodec::G726: return clockRate > 0 ? bitRate / clockRate : 0;
    default: return 0;
    }
}

// Each codec gets just its own parameters, though ReadVideoSection looks for all of them in any
// section. The answer is null for a codec without a depacketiser here, so callers must check it.
std::unique_ptr<CQVRTPDecoder> CQVRTSPFlux::MakeVideoDecoder() const
{
    switch (codec)
    {
    case RtspCodec::Jpeg: return MakeDecoder<CQVRTPDecoderJpeg>(firstSequenceNumber, width, height);
    case RtspCodec::Mpeg4: return MakeDecoder<CQVRTPDecoderMPEG4>(firstSequenceNumber, configHex);
    case RtspCodec::H264: return MakeDecoder<CQVRTPDecoderH264>(firstSequenceNumber, packetizationMode, spsBase64, ppsBase64);
    default: return nullptr;
    }
}
