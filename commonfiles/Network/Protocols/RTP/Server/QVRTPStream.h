// One track that the RTSP server sends to one client: a session of the source, which it closes when it goes, a packetiser, and
// the way to the client. An RTCP sender report goes ahead of the first frame, then every second over the track's first seconds,
// while the client settles its estimate of the packets' delay, and every 5 s after that (RFC 3550 6.4.1); after a pause of the
// track of more than a second it goes ahead of the second frame, once the client has the first. It goes over the port or the
// channel after the RTP one: it gives the track's RTP time on the clock that the source's tracks share, against which the
// client lines them up, and names the tracks of one client with one CNAME. Receiver reports are not read.
//
// Every track of a client has one RTP time, 2^31, at one instant of that clock, the start of the range that PLAY answers (RFC
// 2326 12.33), so that a client lines the tracks up from their first packets, before any report: a track's first frame leaves
// at that RTP time plus its distance from that instant, which a frame from just before it leaves a little below. The tracks
// begin at one instant too, that of the first picture, the sound with the block that spans it cut there (BeginAt).
//
// Each packet leaves at one delay after its media time, as a camera sends it, the same for every track of the client (the
// RtpPacer that the client's tracks share), or later where the track's own first packet left later after its time: a frame
// that came in a burst, or a block of sound that came whole, waits until its time, so that the client's clock, which it takes
// from the least delay of the packets, never moves and the reports keep the tracks in step from the first packet; and a track
// that the camera's link holds longer than the others leaves in step with them. It belongs to that client's thread, as does the
// pacer.
#pragma once

#include "Network/Protocols/RTP/LocalPorts.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "Network/Protocols/RTP/Packets/RtpTime.h"
#include "Network/Protocols/RTP/Server/QVRTSPWrapper.h"
#include "Network/Protocols/RTP/Server/RtpPacer.h"
#include "Network/QVSocketUDP.h"

#include <deque>

class CQVRTPStream
{
public:
    CQVRTPStream(CQVRTSPWrapper& source, uint32_t sessionId);
    ~CQVRTPStream();

    uint32_t GetSessionId() const { return m_sessionId; }
    bool IsSound() const { return m_isSound; }
    bool IsSetUp() const { return m_setUp; }
    bool IsPlaying() const { return m_playing; }

    // Each answers the value of the Transport header; empty when no UDP port can be opened.
    std::string SetUpUdp(const platform::Endpoint& client);
    std::string SetUpInterleaved(uint8_t channel);

    // Starts a new RTP stream, whose packets `pacer` times from then on; it starts again. `cname` and `pacer` are the same for
    // every track of the client, and outlive the stream's playing.
    void Play(RtpPacer& pacer, std::string_view cname = "tovu");
    uint64_t GetPlayInstant() const { return m_start; } // until StartAt
    // Reads the frames that the source has, to be sent first; answers when the first of them happened on the shared clock. A
    // track of pictures keeps its first frame, which those after it may be coded from; a track of sound keeps the blocks of the
    // last second, and those that end after `keepFrom` (the first picture's instant, or 0 while that key frame is still to
    // come), from which it begins (BeginAt): a sound that the source's clock holds later than it came, as it holds pictures that
    // moved back, lies further back than a second by the time that key frame comes, and may have come before the session
    // began to read: the first time that it has that instant, the sound goes back to the block that spans it.
    std::optional<uint64_t> ReadAhead(std::optional<uint64_t> keepFrom = std::nullopt);
    // Whether the sound read ahead holds a block that begins at the instant or after it; with none, whether there is any. The
    // block that spans the instant then leaves as late after its time as those that follow it, which come whole after their
    // last sample: a player that takes the track's clock from its first packets keeps it.
    bool HoldsSoundFrom(std::optional<uint64_t> instant) const;
    // The sound begins at the instant of the first picture, whether it read it ahead or it comes later, as a camera's late
    // sound does: what ends before that instant is dropped, and the block that spans it begins there, at whole bytes of
    // samples. With no instant it begins with the newest block that it read ahead. Nothing for pictures.
    void BeginAt(std::optional<uint64_t> instant);
    // The instant of the start of the range, on the shared clock (in 100 ns units since 1601); answers the parameters for
    // RTP-Info.
    std::string StartAt(uint64_t instant);
    void Pause() { m_playing = false; }
    void TearDown() { m_playing = m_setUp = false; }

    // Sends the packets whose time has come, reading the frames that follow as it goes; false when it sent none. The frames are
    // not copied, and the packets that are due together leave in a single send over TCP.
    bool SendDue(CQVSocket& connection);
    std::optional<uint32_t> GetMsToNextDue() const; // of the packet that it holds, rounded up; nothing when it holds none

private:
    struct TWrittenPacket
    {
        size_t headStart;
        size_t headLength;
        ByteSpan body;
    };

    struct TFrame
    {
        ByteSpan bytes;
        uint32_t timestamp = 0;
        uint64_t clock = 0;
        int64_t ready = 0; // when it was taken to be sent, on the platform's ticks
    };

    // A frame read ahead keeps its bytes, since the source's last only until the next frame is read.
    struct TFrameAhead
    {
        CQVBuffer bytes;
        uint32_t timestamp = 0;
        uint64_t clock = 0;
    };

    bool ReadFrame(TFrame& frame);
    uint64_t GetEndOfSound(uint64_t clock, size_t size) const; // on the shared clock, of a block of that many bytes
    // False for a block of sound that ends before the instant at which the sound begins.
    bool BeginsSoundWith(TFrame& frame);
    bool TakeNextFrame();
    bool TakeFrameWithPackets(); // the next frame that leaves a packet, which it holds
    // The next packet of the frame, in m_held with its time; false when the frame has no more.
    bool HoldNextPacket();
    // Of a packet of this RTP time (as it leaves), since the start of the range: the same instant for every track of the client.
    int64_t GetMediaTimeSinceStart(uint32_t timestamp);
    void Gather(const CQVRTPPacket& packet);
    void GatherReport();
    void SendGathered(CQVSocket& connection);
    // Into m_report, when one is due before the frame of this RTP time.
    bool MakeSenderReport(uint32_t rtpTime, uint64_t clock);
    uint64_t GetReportPeriod(uint64_t clock) const; // after the last report, for a frame at that instant

    CQVRTSPWrapper& m_source;
    const uint32_t m_sessionId;
    const std::unique_ptr<CQVRTPEncoder> m_encoder;
    const int m_bitsPerTick; // of sound; 0 for pictures
    const bool m_isSound;
    bool m_setUp = false;
    bool m_playing = false;

    uint8_t m_channel = 0;
    std::optional<platform::Endpoint> m_udpClient;
    LocalPorts m_ports;
    CQVSocketUDP m_udp;
    CQVSocketUDP m_rtcp; // sends only

    int m_clockRate = 0; // of the session's rtpmap; 0 when it names none
    std::deque<TFrameAhead> m_readAhead;
    bool m_wentBack = false;               // to the first picture's instant
    CQVBuffer m_frameAhead;                // the bytes of the frame read ahead that is leaving
    std::optional<uint64_t> m_soundBegins; // until the first block leaves
    uint64_t m_start = 0;

    std::string m_cname;
    std::optional<uint64_t> m_lastReportClock;  // in 100 ns units, on the source's clock
    std::optional<uint64_t> m_firstReportClock; // since PLAY
    std::optional<uint64_t> m_lastFrameClock;   // whose first packet has left
    uint32_t m_packetsSent = 0;
    uint32_t m_octetsSent = 0; // of payload, RTP headers aside
    CQVBuffer m_report;

    // The frame whose packets are leaving, and the next of them.
    std::optional<TFrame> m_frame;
    bool m_frameStarted = false; // its first packet has left
    std::optional<int64_t> m_heldDue;
    CQVRTPPacket m_held;
    std::optional<int64_t> m_ticksSinceStart; // of the last packet held, across the wraps of the RTP times
    RtpPacer* m_pacer = nullptr;
    // Of this track alone: none of its packets leaves sooner after its time than its first, and sound that comes too late is
    // passed over.
    RtpPacer m_ownPace;

    CQVBuffer m_heads;
    std::vector<TWrittenPacket> m_written;
    std::vector<ByteSpan> m_pieces;
};
