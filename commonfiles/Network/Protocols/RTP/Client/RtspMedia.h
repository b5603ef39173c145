// What an RTSP client receives and sends while it plays: it cuts the connections' bytes into packets, routes them to the video
// and audio receivers, answers RTCP, times the frames by the camera's clocks and sender reports (MediaClock), and sends the
// talk-back. The client owns it and drives it from its thread; only the
// QueueTalkBack is for any thread.
#pragma once

#include "Network/Protocols/RTP/Client/ReadAgain.h"
#include "Network/Protocols/RTP/Client/RtspLink.h"
#include "Network/Protocols/RTP/Client/RtspTracks.h"
#include "Network/Protocols/RTP/Packets/MediaClock.h"
#include "Network/Protocols/RTP/Packets/QVRTCPDecoder.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "Network/Protocols/RTP/Packets/RtpReceiver.h"
#include "Network/Protocols/RTP/RtspInput.h"

#include <atomic>

class RtspMedia
{
public:
    // The interleaved channels that the client asks for; each one's RTCP takes the next.
    static constexpr uint8_t kVideoChannel = 0;
    static constexpr uint8_t kAudioChannel = 2;
    static constexpr uint8_t kTalkBackChannel = 4;

    struct Progress
    {
        bool received = false;
        bool lost = false; // nothing more will come, once what is in the input has been read
    };

    explicit RtspMedia(RtspLink& link) : m_link(link) {}

    // Media may follow the reply to PLAY in the same bytes, so the session reads its replies from here too.
    Progress ReceiveReplies();
    RtspInput& GetReplyInput() { return m_replies; }

    // Interleaved media that a camera sends before its reply to PLAY, or to a SETUP, is taken from the front of the reply input
    // and handed to the tracks in order when Start sets them up.
    void KeepEarlyFrames();

    // `source` names the session in the log.
    void Start(RtspTransport transport, const RtspTracks& tracks, std::string_view source = {});
    void SetVideoConfigLeads(bool leads) { m_videoConfigLeads = leads; }         // for the depacketisers that Start makes
    void SetVideoBadInput(CQVBadInput* badInput) { m_videoBadInput = badInput; } // the same
    // What every session that shares it may hold waiting, together: the process's unless set (RtpWaitBudget).
    void SetWaitBudget(RtpWaitBudget& budget) { m_waiting.ShareWith(budget); }
    // `nowMs`: the platform's 32-bit tick, read once for the whole step.
    Progress Exchange(uint32_t nowMs);
    // After an exchange that left nothing in the sockets' reach, in the inputs or in the frame queues: the thread may sleep until
    // its sockets are readable again.
    bool IsDrained() const;
    // Between two exchanges, once the connection is readable: reads it, and answers true when all that came is a video packet
    // that opens a frame and does not end it, which stays in the input for the next exchange. A camera may send a frame's first
    // packet alone and hold the rest until it is acknowledged, which this read does: the rest follows within a millisecond, and
    // the exchange that it wakes then takes the whole frame at once.
    bool ReadAhead();
    void Stop();  // the frames that have come can still be taken
    void Reset(); // forgets those too

    RtpReceiver& GetVideo() { return m_video.receiver; }
    RtpReceiver& GetAudio() { return m_audio.receiver; }
    const RtpReceiver& GetVideo() const { return m_video.receiver; }
    const RtpReceiver& GetAudio() const { return m_audio.receiver; }
    const MediaClock& GetClock() const { return m_clock; }
    // The oldest frame, as the receivers give them, once the clock knows the places of the session's first ones. `placed`:
    // the instant that the clock gives it, on the ticks of the arrivals (MediaClock::WallTimeOf): a picture at its first
    // instant, a block of sound at the end of its last sample, less what lay over the sound given before it; nothing while the
    // clock cannot place it.
    bool TakeVideoFrame(CQVBuffer& frame, uint64_t& time, bool* keyFrame, std::optional<int64_t>& placed);
    // A block that lies wholly before the end of the sound given is dropped; a run of those is said once it ends.
    bool TakeAudioFrame(CQVBuffer& frame, uint64_t& time, std::optional<int64_t>& placed);
    void QueueTalkBack(ByteSpan frame, uint64_t time);

private:
    // Reading stops long before the video queue is full: its limit is for a single read that holds nothing but tiny frames.
    static constexpr size_t kVideoBacklog = 8;
    // What the tracks may hold while they wait for their places. A backlog that drains, as a camera's that kept what it took
    // while the server was stopped, waits whole until its last frame has come, which is what places it (MediaClock), so the
    // bounds are those of memory: twenty minutes of pictures at up to 100 a second, of blocks of sound of 20 ms, and, in bytes,
    // twenty minutes of a camera that sends 3.5 Mbit/s, beside its sound. A queue that held more than its usual few frames
    // gives its room back once it has drained (RtpReceiver). Every session holds its frames within the process's budget too,
    // a quarter of the machine's memory, which a session that holds more than its share gives way to (RtpWaitBudget); the
    // packets that its receivers hold for one that they overtook, and the media that came before the reply to PLAY, count there
    // beside its frames, within their own bounds.
    static constexpr size_t kMaxVideoFrames = 20 * 60 * 100;
    static constexpr size_t kMaxAudioFrames = 65'536;
    static constexpr size_t kMaxWaitingBytes = size_t{512} * 1024 * 1024;
    static constexpr size_t kMaxEarlyBytes = 4 * 1024 * 1024; // several key frames of a large picture

    // Where a packet came from: its interleaved channel, or the port that sent its datagram.
    using Origin = std::optional<uint16_t>;

    // Tells the clock of each frame that a receiver collects, by the arrival and the time of the frame's last packet.
    struct ClockFeed final : RtpReceiver::Watcher
    {
        void OnFrame(uint64_t time, uint32_t timestamp, const RtpReceiver::TLastPacket& last) override;
        void OnReport(uint64_t ntpTime, uint32_t timestamp) override;

        MediaClock* clock = nullptr;
        MediaClock::Track track = MediaClock::Track::Video;
        int clockRate = 0;
        size_t restarts = 0; // of the sender, as the last frame bore them: a new source is the clock's to place
    };

    struct Route
    {
        bool Takes(const CQVRTPPacket& packet, Origin packetOrigin) const;
        // Over UDP, a datagram that lands on the track's port from another sender than the camera's, as one that a stream of
        // an earlier session still sends to the port that this one took again.
        bool IsForeign(const CQVRTPPacket& packet, Origin sender, int64_t arrival, int64_t playingSince);

        uint8_t payloadType = rtp_payload::kNone;
        Origin origin = {};
        std::optional<uint32_t> ssrc; // of the packets that it took
        // The sender that the reply to SETUP named: its port and its SSRC, and when a packet came from that port last.
        Origin serverPort = {};
        std::optional<uint32_t> namedSsrc;
        std::optional<int64_t> fromServerPortAt;
        RtpReceiver receiver;
        const char* name = "";
        ClockFeed feed;
    };

    struct TalkBack
    {
        CQVRTPEncoder encoder;
        int clockRate = 0;
        uint8_t channel = 0;
    };

    void StartTalkBack(const CQVRTSPFlux& track);
    void SendTalkBack(); // most streams never talk back, so a step looks at the flag first and takes no lock

    Progress ReceiveMedia(); // reads each socket once and takes all that came

    // All of these answer false for bytes that end the session.
    bool ReadInterleaved();
    bool ReadKeepAliveReplies();
    bool ReadSeparateConnection(Progress& progress);
    bool ReadDatagrams(Progress& progress);
    bool HandleFrame(ByteSpan frame, Origin origin);
    bool HandleRtcp(ByteSpan compound, Origin origin);
    void TakeSenderReport(ByteSpan packet, Origin origin);
    bool HandleRtp(ByteSpan packet, Origin origin);
    Route* FindRouteOf(const CQVRTPPacket& packet, Origin origin); // of a packet that no route takes
    void Push(Route& route, uint64_t position);                    // the packet read last
    void LeaveOut(int64_t duration);
    void EndLeftOut();
    void Refuse(Route& route, const CQVRTPPacket& packet, Origin origin);
    bool FitsSoundClock(size_t bytes, uint32_t timestamp); // that the packet holds no more sound than can have been taken since
                                                           // the last ones

    Progress Receive(bool playing);
    bool IsLoneOpening(ByteSpan bytes) const; // one whole interleaved video packet that leaves its frame open, and nothing more
    bool IsOpening() const;                   // the clock's opening, at this instant
    bool TakeKeepAliveReply();
    void HandleEarlyFrames();
    bool ProcessRTCP();

    // What a step reads, and what each packet does, comes first and lies together.
    RtspLink& m_link;
    RtspTransport m_transport = RtspTransport::Interleaved;
    bool m_mayHoldMore = true;                      // what the last reading of the sockets answered
    std::optional<RtspInput::Received> m_readAhead; // what ReadAhead read and did not keep, for the next exchange to take
    bool m_videoFrameOpen = false;                  // the last video packet did not end its frame
    ReadAgain m_readAgain;                          // whether to read at once for the rest of an open frame
    std::atomic<bool> m_talkBackQueued{false};      // set after packets went into the encoder's queue
    RtspInput m_replies;
    CQVRTPPacket m_packet;
    RtpWaitBound m_waiting{kMaxWaitingBytes}; // before the receivers that it bounds, so that it outlives them
    Route m_video{.receiver = RtpReceiver(kMaxVideoFrames, &m_waiting), .name = "video"};
    Route m_audio{.receiver = RtpReceiver(kMaxAudioFrames, &m_waiting), .name = "audio"};
    // What a track's packets carried that it cannot take is said once a session of each kind.
    bool m_saidForeignType = false;
    bool m_saidForeignOrigin = false;
    bool m_saidEmpty = false;
    bool m_saidRestart = false;
    bool m_saidRename = false;
    bool m_saidForeignSender = false;
    int64_t m_playingSince = 0; // the arrival when the tracks were set up
    std::string m_source;       // the session's URL, for the log
    MediaClock m_clock;
    int m_audioClockRate = 0;
    int m_audioBitsPerTick = 0; // of every channel
    int64_t m_audioBitsPerSecond = 0;
    // What a camera can have taken of its sound: the time since its last packet, by its RTP times or by its arrival, and a few
    // seconds more, for a burst. A packet that holds more does not fit its clock, and is dropped; each run of such packets is
    // said once.
    struct TSoundBudget
    {
        bool started = false;
        bool overrun = false;
        int64_t credit = 0; // in units of 100 ns of sound
        int64_t lastArrival = 0;
        uint32_t lastTimestamp = 0;
    } m_soundBudget;
    // The blocks of sound that the clock placed whole behind what was given: of the run that goes on, and whether a long one was
    // said while it lasted.
    struct TLeftOut
    {
        int64_t blocks = 0;
        int64_t time = 0; // in units of 100 ns
        bool saidLong = false;
    } m_leftOut;
    int64_t m_arrival = 0;   // of what the sockets gave last
    uint64_t m_position = 0; // of the last packet on a connection that carries every track

    RtspInput m_separate;
    CQVSocketUDP::TUDPData m_datagram;
    CQVRTCPDecoder m_rtcp;
    CQVBuffer m_output;
    CQVBuffer m_early;         // each frame as it came: '$', the channel, a 16-bit length, the packet
    size_t m_earlyCounted = 0; // of its bytes, in what the session holds waiting (RtpWaitBound)
    bool m_earlyOverflowed = false;
    bool m_videoConfigLeads = false;
    CQVBadInput* m_videoBadInput = nullptr;

    CQVAtomic<std::optional<TalkBack>> m_talkBack;
    CQVRTPPacket m_talkBackPacket;
};
