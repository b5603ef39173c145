// The base of the streams that come over RTSP. Besides the video, the session feeds the device's first audio-in object and
// carries the talk-back of its first audio-out object. A model supplies the path; QVVideoNetwork.h has its other choices.
//
// The stream's thread sleeps on the session's sockets and does all the work; a frame's first packet that comes alone is read
// between steps and left for the step that its rest wakes (RtspMedia::ReadAhead). An H.264 frame is copied once, from the
// socket's input into the memory that becomes its bubble's payload, which comes back to the stream's pool of blocks once every
// reader is done with the frame; other frames are copied once more, into their bubbles.
#pragma once

#include "Bubble/QVBubbleBlockPool.h"
#include "Network/Protocols/RTP/Client/QVRTSPClient.h"
#include "Periphs/Audio/TalkBackFeed.h"
#include "Periphs/Videos/GenericCameraSettings.h"
#include "Periphs/Videos/QVVideoNetwork.h"

#include <optional>

class CQVAudioBasic;

class CQVVideoRTSP : public CQVVideoNetwork
{
public:
    std::string_view GetClassName() const override { return "CQVVideoRTSP"; }

protected:
    explicit CQVVideoRTSP(RtspTransport transport, bool readReplies = false);

    virtual std::string GetRtspUrl() = 0; // from the first '/' on; asked in Phase::Start

    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

    CQVRTSPClient& GetRtspClient() { return m_rtsp; }

private:
    void PrepareSession();
    bool StepSession();
    void EndSession();
    void BeginPlaying(uint32_t now);
    bool ReceiveVideo(uint32_t now);
    void PushH264Frame(int64_t timestamp, bool keyFrame);
    const CQVBuffer& TakeConfig(); // a copy of the session's, in m_config
    TLinkFault JudgeAudioTrack() const;
    TBubbleAudioFormat GetAudioFormat() const;
    bool ReceiveAudio(uint32_t now);
    void WatchAudioRate(const CQVAudioBasic& audio, uint32_t now, size_t bytes, const TBubbleAudioFormat& format,
                        std::optional<int64_t> placed);
    bool SendTalkBack();
    void WatchUdpBuffer(uint32_t now);

    template <class Action>
    void WithAudioIn(Action action);
    template <class Action>
    void WithSpeaker(Action action);

    CQVRTSPClient m_rtsp;
    CQVBubbleBlockPool m_blocks;
    CQVBuffer m_frame;
    size_t m_typicalFrameSize = 0; // what the next H.264 frames are assembled in is sized from it
    bool m_lastWasKeyFrame = false;
    CQVBuffer m_config;
    CQVBuffer m_samples;
    TalkBackFeed m_talkBack;

    // Whether the kernel's buffer for UDP holds the bursts of this stream: looked at once a stream, after some seconds of video.
    // The ticks are those of the steps (platform::Tick32).
    struct UdpBufferWatch
    {
        bool overUdp = false; // this session's
        bool judged = false;
        bool measuring = false;
        uint32_t measuredSinceMs = 0;
        uint64_t bytes = 0;
        uint32_t drops = 0; // this session's
        bool dropsLogged = false;
    } m_udpBuffer;

    // Whether the sound keeps the rate that the SDP gives, by its RTP clock and by its samples, against its arrivals: judged
    // every 10 s of a session, said once a session.
    struct AudioRateWatch
    {
        bool started = false;
        bool said = false;
        uint32_t sinceMs = 0;
        uint32_t lastMs = 0;             // when the last block came
        uint64_t bits = 0;               // of the samples since then, the first block's aside
        std::optional<int32_t> lateness; // ms from the first block's place to its arrival, where the clock placed it
    } m_audioRate;
};

// The stream of the generic camera, whose operator types the path and picks the transport and the keep-alive.
class CQVVideoRTSPDirect : public CQVVideoRTSP
{
public:
    explicit CQVVideoRTSPDirect(const TDirectStreams& streams) : CQVVideoRTSP(RtspTransport::HttpTunnel, true), m_streams(streams)
    {
    }

    std::string_view GetClassName() const override { return "CQVVideoRTSPDirect"; }

protected:
    bool Connect() override;
    std::string GetRtspUrl() override;

private:
    const TDirectStreams& m_streams;
};
