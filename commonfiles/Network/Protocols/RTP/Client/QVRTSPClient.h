// The RTSP 1.0 client (RFC 2326) of one camera stream: video, audio and ONVIF talk-back, over any of four transports.
//
// It has no thread. Its owner calls the setters and Connect, then on every turn of its thread takes frames and calls Step:
//
//     m_client.SetReader(&m_thread);    // once: that thread then sleeps on the sockets, and no other thread is involved
//     ...
//     bool active = m_client.Step(platform::Tick32());
//     if (m_client.GetVideoFrame(m_frame, time)) ...
//
// It never gives up on a silent camera, and never connects again by itself: the owner's watchdog calls Disconnect and Connect.
// Everything belongs to the owner's thread, the frame operations too, but SendAudio, which any thread may call: its lock is a
// leaf.
#pragma once

#include "Network/LinkFault.h"
#include "Network/Protocols/RTP/Client/RtspAuthenticator.h"
#include "Network/Protocols/RTP/Client/RtspSettings.h"
#include "Network/Protocols/RTP/Client/RtspTracks.h"

#include <optional>

class CQVBadInput;
class CQVFlowStat;
class CQVThread;
class RtpWaitBudget;
class RtspLink;
class RtspMedia;

class CQVRTSPClient : public CQVObject
{
public:
    static constexpr uint32_t kKeepAlivePeriodMs = 5000;

    CQVRTSPClient();
    ~CQVRTSPClient() override;

    std::string_view GetClassName() const override { return "CQVRTSPClient"; }

    // The thread that calls Step, which must then do so on every turn while connected, and must outlive Disconnect. Without one,
    // each socket has a read thread and the owner has to poll.
    void SetReader(CQVThread* reader);

    // Set these before Connect. They are kept from one session to the next.
    void SetTransport(RtspTransport transport) { m_route.transport = transport; }
    void SetKeepAlive(RtspKeepAlive keepAlive) { m_keepAlive = keepAlive; }
    void SetAudioEnabled(bool enabled) { m_audioEnabled = enabled; }
    void SetBackChannel(bool enabled) { m_backChannelEnabled = enabled; } // a camera that refuses it switches it off
    void SetSecure(bool secure) { m_route.secure = secure; }
    void SetUseProxy(bool useProxy) { m_route.useProxy = useProxy; }
    void SetProxyRequest(std::string_view targetHost) { m_route.proxyRequest = targetHost; }
    void SetCredentials(std::string_view path, std::string_view user, std::string_view password);

    // Always true: nothing happens on the network before the next Step. Disconnect sends nothing to the camera.
    bool Connect(std::string_view host, uint16_t port);
    void Disconnect();

    // Takes all that has arrived; true when anything happened. It waits only to open a connection, 5 s at most for each.
    // `nowMs` is the platform's 32-bit tick (platform::Tick32), which the owner reads once for its whole step.
    bool Step(uint32_t nowMs);
    bool Step();
    // While playing, after a step that took all that the sockets held and after the frames have been taken: nothing is left
    // for a further step until a socket is readable again.
    bool IsSettled() const;
    // Between steps, once the connection is readable: true when what came was kept for the next step, which has nothing to do
    // before more comes (RtspMedia::ReadAhead).
    bool ReadAhead();

    bool IsPlaying() const { return m_state == State::Playing; }
    bool HasEnded() const { return m_connected && m_state == State::Idle; } // the session failed, or the camera closed it
    const TLinkFault& GetFault() const { return m_fault; } // why it ended, as far as the camera told; None until then
    // The camera described its stream on this connection: its address, the login and the path were right, whatever came after.
    bool WasDescribed() const { return m_described; }

    RtspCodec GetVideoCodec() const { return m_tracks.video.codec; }
    // After the SDP offered video only in a codec that the client cannot receive, that codec's common name; otherwise empty.
    std::string GetUnsupportedVideoCodec() const;
    bool HasAudioTrack() const { return m_tracks.audio.present; }
    RtspCodec GetAudioCodec() const { return m_tracks.audio.codec; } // None for a track in a codec that is not taken, not set up
    const std::string& GetAudioEncoding() const { return m_tracks.audio.encoding; } // as the SDP names it
    int GetAudioBitRate() const { return m_tracks.audio.bitRate; }                  // of G.726
    int GetAudioClockRate() const { return m_tracks.audio.clockRate; }
    int GetAudioEncodingRate() const { return m_tracks.audio.encodingRate; } // as the SDP names it, for a codec not taken too
    int GetAudioChannels() const { return m_tracks.audio.channels; }
    int GetAudioBitsPerSample() const { return m_tracks.audio.GetBitsPerSample(); }
    RtspCodec GetBackChannelCodec() const { return m_tracks.backChannel.codec; }
    int GetBackChannelBitRate() const { return m_tracks.backChannel.bitRate; } // of G.726

    // The oldest frame, with its time in 100 ns units on the camera's own clock. The client takes the memory of `frame` in
    // exchange. No video frame is ever dropped: Step stops reading while several are waiting. Those that came before the session
    // ended can be taken until Disconnect. A session's first frames wait for the clock to know their place, a quarter of a second
    // (MediaClock::kOpening). `keyFrame`: for H.264, whether the frame holds an IDR slice; false for other codecs.
    // `placed`: the instant at which the frame is to be stamped, on the ticks of the arrivals, where the camera's clock puts it
    // (MediaClock), so that the network's jitter and bursts move nothing; nothing while the clock cannot place it. It is an
    // instant and not a shift from the present, so that however late the frame is stamped, its time stays where it was placed.
    bool GetVideoFrame(CQVBuffer& frame, uint64_t& time, bool* keyFrame = nullptr, std::optional<int64_t>* placed = nullptr);
    // `placed`: the same, for the end of the block's last sample; the camera's sender reports put it in step with the pictures.
    bool GetAudioFrame(CQVBuffer& frame, uint64_t& time, std::optional<int64_t>* placed = nullptr);
    // The frames that have come and are still to be taken, or to wait for their places.
    size_t GetFramesWaiting() const;

    // SPS and PPS with start codes for H.264, the "config" bytes for MPEG-4.
    bool GetVideoConfig(CQVBuffer& config) const;
    // Whether each H.264 frame begins with that configuration, so that it can become a bubble's payload as it is. Set before
    // Connect; kept from one session to the next.
    void SetVideoConfigLeads(bool leads);
    // Where the video depacketiser says what it drops. Set before Connect; kept from one session to the next.
    void SetVideoBadInput(CQVBadInput* badInput);
    // What the frames of every session that shares it may hold while they wait, together (RtpWaitBudget): the process's own
    // unless set. Set before Connect; the budget outlives the client.
    void SetWaitBudget(RtpWaitBudget& budget);
    // How many bytes of configuration begin each video frame that can be taken: 0 unless they are so led.
    size_t GetVideoConfigLead() const;

    // One frame of talk-back, already in the back channel's codec. It leaves with the next Step; never over UDP.
    void SendAudio(ByteSpan frame, uint64_t time);

    void TransferFlowStat(CQVFlowStat& total);

    // Over UDP: the kernel buffer granted to the media port, and the datagrams that a full buffer has cost this session. Both are
    // 0 over any other transport.
    int GetUdpReceiveBufferSize() const;
    uint32_t GetDroppedDatagrams() const;
    // What the sound's RTP clock runs at against the server's, as a share of its clock rate: 1 until it is found to differ.
    double GetAudioClockSpeed() const;

private:
    // A step runs on through the states for as long as each leads to a later one.
    enum class State
    {
        Connecting,
        TunnelReply,
        Options,
        OptionsReply,
        Describe,
        DescribeReply,
        SdpBody,
        SetupVideo,
        SetupVideoReply,
        SetupAudio,
        SetupAudioReply,
        SetupBack,
        SetupBackReply,
        Play,
        PlayReply,
        Playing,
        Closing,
        Idle
    };

    using ReplyHandler = State (CQVRTSPClient::*)(std::string_view reply);

    State RunState();
    State OpenConnections();
    State AwaitReply(const char* name, ReplyHandler handler);
    State AwaitSdp();
    State KeepPlaying();
    State CloseSession();
    State EndWith(TLinkFault fault);

    State OnTunnelReply(std::string_view reply);
    State OnOptionsReply(std::string_view reply);
    State OnDescribeReply(std::string_view reply);
    State OnSetupReply(std::string_view reply);
    State OnPlayReply(std::string_view reply);
    bool BeginSession(std::string_view setupReply);
    State GetStateAfterSetup() const;

    State SendOptions();
    State SendDescribe();
    State SendSetup(const CQVRTSPFlux& track, uint8_t channel, State next);
    State SendPlay();
    void SendKeepAlive();
    void Send(const char* name, std::string_view method, std::string_view url, std::string_view headers,
              std::string_view lastHeaders = {});

    std::string GetAggregateUrl() const;
    std::string GetTrackUrl(const CQVRTSPFlux& track) const;
    std::string BuildRequireLine() const;

    // What every step reads lies together at the front.
    const std::unique_ptr<RtspLink> m_link;
    const std::unique_ptr<RtspMedia> m_media;
    State m_state = State::Idle;
    bool m_connected = false;
    bool m_active = false; // something happened in this step
    RtspKeepAlive m_keepAlive = RtspKeepAlive::Options;
    uint32_t m_nowMs = 0;           // of this step
    uint32_t m_keepAliveSentMs = 0; // or the reply to PLAY, from which the first period runs

    RtspRoute m_route;
    bool m_audioEnabled = true;
    bool m_backChannelEnabled = true;
    TLinkFault m_fault;
    uint32_t m_sequence = 1;
    std::string m_baseUrl;
    std::string m_sessionId;
    size_t m_sdpLength = 0;
    bool m_described = false;
    RtspTracks m_tracks;
    RtspAuthenticator m_authenticator;
};
