// What the RTSP client learns of up to three tracks, from a camera's SDP (RFC 4566) and replies. Plain values.
// The RTSP client fills them on the thread that runs it.
#pragma once

#include "Network/Protocols/RTP/Packets/QVRTPDecoder.h"

#include <memory>
#include <optional>
#include <string>

// The numbers are the codec codes of the video and audio streams.
enum class RtspCodec : int32_t
{
    None = 0,
    Jpeg = 1,
    Mpeg4 = 2,
    H264 = 3,
    G711ALaw = 5,
    G711MuLaw = 6,
    Pcm = 7, // big-endian, as on the wire
    G726 = 8
};

struct CQVRTSPFlux
{
    void ReadSetupReply(std::string_view reply);

    std::unique_ptr<CQVRTPDecoder> MakeVideoDecoder() const; // null for a codec that is not a video codec
    std::unique_ptr<CQVRTPDecoder> MakeAudioDecoder() const;
    int GetBitsPerSample() const; // of sound, a channel's; 0 for any other codec

    bool present = false;
    std::string control;
    uint8_t payloadType = rtp_payload::kNone;
    RtspCodec codec = RtspCodec::None;
    std::string encoding; // as the SDP names it, such as "H265"; said when the codec is none of ours
    int clockRate = -1;
    int encodingRate = 0; // as the "a=rtpmap:" line names it after the encoding, whatever the codec
    int channels = 1;     // of audio
    int bitRate = 0;      // G.726

    int packetizationMode = 0; // H.264
    std::string spsBase64;
    std::string ppsBase64;
    std::string configHex; // MPEG-4
    int width = 0;         // JPEG
    int height = 0;

    // From the replies to SETUP and PLAY, as far as they tell.
    bool setUp = false;
    std::optional<uint8_t> channel;
    std::optional<uint16_t> serverPort;
    std::optional<uint32_t> ssrc;
    uint16_t firstSequenceNumber = 0;
    std::optional<uint32_t> rtpTime; // of the instant of the PLAY, at which the other tracks' are theirs (RTP-Info)
};

struct RtspTracks
{
    // Of several sections of one kind the last counts, as does the last of several formats on an "m=" line; a video section
    // whose codec the client does not know counts only when there is no other.
    static RtspTracks ParseSDP(std::string_view sdp);
    // The first sequence numbers, and the RTP times of one instant where the RTP-Info gives them for every track.
    void ReadPlayReply(std::string_view reply);

    CQVRTSPFlux video;
    CQVRTSPFlux audio;
    CQVRTSPFlux backChannel; // ONVIF's talk-back: the audio section that says "a=sendonly"

private:
    void ReadRtpTimes(std::string_view info);
};
