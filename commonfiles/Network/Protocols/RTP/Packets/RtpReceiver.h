// One received medium: the reordering of its packets, its depacketiser, and the whole frames that wait for the owner with their
// times. The queue lets a reader take every packet that has arrived in one go. Its frames lie in slots that are used again, so
// that once the queue has grown to what the stream needs, a frame costs it no allocation. A frame's memory moves by exchange,
// once from the depacketiser to its slot and once from the slot to the owner, whose memory takes its place there and goes back to
// the depacketiser with the next frame.
//
// A frame keeps the arrival of its last packet and that packet's RTP timestamp: a depacketiser that ends a frame when the next
// one begins hands it over a frame late, and a block of sound began before its last packet did. A watcher hears of each frame as
// it is collected, before the owner takes any, so that it can judge a burst by all of its frames. Where the depacketiser joins
// packets into one frame (a block of sound of many packets), each of them is what the sender sent at its own instant: the
// watcher hears of each such packet as it comes instead, as a frame of its own, so that its arrival and its place among the
// other tracks' packets count; a block's last packet would give one arrival in a dozen packets, and no more.
//
// A sender that starts again within the session, with another SSRC, or with a new count whose RTP times moved far from what the
// arrivals say (a new origin), is a new source of the same track. Its RTP times are taken onto the track's timeline so that its
// first packet comes one frame spacing after the track's latest, as if the sender had gone on, or, where it came more than a
// second beyond that spacing after the track's last packet, as a sender that pauses a track makes it come, as long after the
// latest as it came: the pause is kept, within the jitter of those two packets, and the track stays in step with the others,
// whose packets went on meanwhile. The times, the timestamps and the watcher's frames are all on that one timeline, which the
// sender reports are put on too (ToTrackTimestamp), so that the media clock, the store and the re-stream see one source whose
// frames keep their spacing. Each frame bears the count of restarts before its source, so that the media clock, which has the
// track's least delay and the new source's reports, places a new source's frames where they belong (MediaClock::StartAgain),
// a pause shorter than a second too. A frame that the old source ends as
// the new one begins keeps its own source's place. Where the new source's numbers run on from the old one's and the old one's
// last packet left a picture open, the new source's first packet is the rest of that picture and takes its time. A packet of
// the old source that the new one's first overtook, as over UDP, takes its place where the new source numbers on, since the
// reordering keeps one count across such a change; after a new count it takes its place too where the packets may overtake,
// since the new count waits for it as for a missing packet (RtpReorder). One that comes later still is late and dropped, and
// shows that the old source went on until its RTP time: the new source's later packets are put on from there, as though it had
// come in its place.
//
// Another SSRC whose numbers and RTP times both run on from the old one's is the same stream under a new name, as from a sender
// that resolved an SSRC collision (RFC 3550 8.2): nothing moves, and it is counted apart from the restarts.
//
// The frames that wait for the owner are bounded by their count, and, where a bound is shared by the receivers of one session,
// by the bytes that all of them hold together (RtpWaitBound), within what every session of the process holds (RtpWaitBudget): a
// backlog that drains after a long stop brings minutes of sound in a moment, with its pictures, and what the session keeps of it
// is a matter of memory, not of how small its frames are. A bound that is reached loses the oldest frames, and of a track whose
// key frames are known, whole pictures up to the next key frame, so that what is given after the gap can be decoded. Each run of
// frames lost so is said once, when the owner takes frames again, with its count and the span of its RTP times. A queue that a
// backlog grew gives its memory back once it has drained. The packets that the reordering holds for one that they overtook are
// counted in the bound too, beside the frames, though they cannot give way: their own room is bounded (RtpReorder).
//
// A session that ends hands over the frame that it was still building (Stop), which the owner may take. Frames forgotten with
// the session (Reset) that had come whole are a loss and are said; the frame that only the end handed over is not: its last
// packet, or the packet that would have ended it, never came.
//
// Used on the thread of its owner alone, which starts, feeds and stops it and takes its frames.
#pragma once

#include "Network/Protocols/RTP/Packets/QVRTPDecoder.h"
#include "Network/Protocols/RTP/Packets/RtpReorder.h"
#include "Network/Protocols/RTP/Packets/RtpTime.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class RtpReceiver;

// The bytes that the frames of every session of the process may hold while they wait for their owners, together, so that
// backlogs that come at once to hundreds of sessions (a server that was suspended, each of whose cameras kept what it took)
// cannot take more memory than the machine has. The process's own budget (ForProcess) is a quarter of the machine's physical
// memory.
//
// The sessions add what they hold to one atomic sum and never wait for each other. While the sum lies beyond the budget, a
// session that holds more than its share (the budget over the number of sessions that share it, playing or not) gives way: each
// time that it adds a frame, and at each of its steps, it loses its own oldest frames, as from its own full bound, until the sum
// is within the budget again or the session within its share. A session within its share loses nothing, whatever the others
// hold. So a backlog that overruns the budget costs the sessions that hold most of it alone. The sum is back within the budget
// once those sessions have stepped, and meanwhile, while no session joins, within twice the budget: the sessions within their
// share hold the budget at most, and each of the others left the sum within the budget when it last added a frame.
//
// Any thread may use it; each session's bound joins it and leaves it on its own thread. It outlives the bounds that share it.
class RtpWaitBudget
{
public:
    static constexpr size_t kShareOfMemory = 4;
    // What a machine that does not say how much memory it has is taken to have.
    static constexpr size_t kAssumedMemoryBytes = size_t{4} * 1024 * 1024 * 1024;

    explicit RtpWaitBudget(size_t maxBytes) : m_maxBytes(maxBytes) {}
    RtpWaitBudget(const RtpWaitBudget&) = delete;
    RtpWaitBudget& operator=(const RtpWaitBudget&) = delete;

    static RtpWaitBudget& ForProcess();

    size_t GetBytes() const { return m_bytes.load(std::memory_order_relaxed); }
    size_t GetMaxBytes() const { return m_maxBytes; }
    size_t GetSessionCount() const { return m_sessions.load(std::memory_order_relaxed); }

private:
    friend class RtpWaitBound;

    // Of a session that holds `bytes`.
    bool AsksRoomOf(size_t bytes) const
    {
        return GetBytes() > m_maxBytes && bytes > m_maxBytes / std::max<size_t>(GetSessionCount(), 1);
    }

    const size_t m_maxBytes;
    std::atomic<size_t> m_bytes{0};
    std::atomic<size_t> m_sessions{0};
};

// The bytes that the receivers of one session may hold waiting for their owner, together. Beyond it, or where the process's
// budget asks the session for room (RtpWaitBudget), the receiver that holds the most loses its oldest frame: a track never loses
// a frame to one that holds more, so that the sound of a backlog, which takes a small share of its pictures' room, is kept whole
// while the pictures give way. Each frame counts its bytes and the room of its slot. Owned by the owner of the receivers, on
// their thread, and outlives them.
class RtpWaitBound
{
public:
    static constexpr size_t kSlotBytes = 64; // what a waiting frame costs beyond its bytes

    explicit RtpWaitBound(size_t maxBytes, RtpWaitBudget& budget = RtpWaitBudget::ForProcess());
    RtpWaitBound(const RtpWaitBound&) = delete;
    RtpWaitBound& operator=(const RtpWaitBound&) = delete;
    ~RtpWaitBound();

    // Takes what the session holds to another budget, which outlives the bound.
    void ShareWith(RtpWaitBudget& budget);
    // To be called at every step of the session, so that a session over its share gives way while the budget is overrun, also
    // when nothing more comes to it.
    void GiveWay() { Trim(); }

    // Bytes that the session holds beside its frames, as packets that wait for one that they overtook, or media that came before
    // the reply to PLAY: counted again from `counted` to `bytes`, in the bound and the budget alike. None of them can give way,
    // and each such holding is bounded of its own, but while they are counted the session's frames give way for them.
    void Recount(size_t& counted, size_t bytes);

    size_t GetBytes() const { return m_bytes; }
    size_t GetMaxBytes() const { return m_maxBytes; }

private:
    friend class RtpReceiver;

    void Join(RtpReceiver& receiver);
    void Leave(RtpReceiver& receiver);
    void JoinBudget(); // with what the session holds
    void LeaveBudget();
    void Count(size_t bytes);
    void Uncount(size_t bytes);
    void Trim(); // to the bound and the budget's share, oldest frames of the fullest receiver first

    const size_t m_maxBytes;
    RtpWaitBudget* m_budget;
    size_t m_bytes = 0;
    std::vector<RtpReceiver*> m_receivers;
};

class RtpReceiver
{
public:
    struct TLastPacket
    {
        int64_t arrival = 0;
        uint32_t timestamp = 0; // on the track's timeline
        uint64_t position = 0;  // as Push was given it
        uint32_t shift = 0;     // of its source's RTP times from the track's timeline
        size_t restarts = 0;    // of the sender before its source, since Start (GetRestartCount)
    };

    class Watcher
    {
    public:
        // `time` and `timestamp` are the frame's, as GetFrame gives them; of a depacketiser that joins packets, the packet's.
        // The first frame of a new source bears more restarts than the frames before it.
        virtual void OnFrame(uint64_t time, uint32_t timestamp, const TLastPacket& last) = 0;
        // A sender report that came before its source's first packet (KeepReport), on the track's timeline, right after the
        // first frame of that source was heard of.
        virtual void OnReport(uint64_t /*ntpTime*/, uint32_t /*timestamp*/) {}

    protected:
        ~Watcher() = default;
    };

    // With more than `maxFrames` waiting, or more bytes than `bound` allows, the oldest is lost, with a warning.
    explicit RtpReceiver(size_t maxFrames, RtpWaitBound* bound = nullptr)
        : m_maxFrames(std::max<size_t>(maxFrames, 1)), m_bound(bound)
    {
        if (m_bound)
            m_bound->Join(*this);
    }
    // The bound knows where its receivers are.
    RtpReceiver(const RtpReceiver&) = delete;
    RtpReceiver& operator=(const RtpReceiver&) = delete;
    ~RtpReceiver();

    // Without a depacketiser, packets are dropped. The watcher, if any, outlives the receiver's use.
    void Start(std::unique_ptr<CQVRTPDecoder> decoder, int clockRate, Watcher* watcher = nullptr);
    // After Start: the number of the sender's first packet, where the session names it (RtpReorder::ExpectFirst).
    void ExpectFirst(uint16_t sequenceNumber) { m_reorder.ExpectFirst(sequenceNumber); }
    // After Start: the packets may overtake each other on the way (RtpReorder::ExpectOvertaking).
    void ExpectOvertaking() { m_reorder.ExpectOvertaking(); }
    // Called for every packet, so it stays in line; most packets come in order and end no frame. `arrival`: when it came, in
    // 100 ns units, which the owner reads back from GetFrame and by which a packet ahead of a missing one waits (RtpReorder).
    // `position`: where it came among the packets of a connection that orders them with those of other receivers, or 0; a packet
    // that waited for a missing one has none.
    void Push(const CQVRTPPacket& packet, int64_t arrival = 0, uint64_t position = 0)
    {
        if (!m_decoder)
            return;
        m_heard = true;
        if (m_reorder.Admit(packet, arrival, true))
            Depacketise(packet, arrival, position);
        if (!m_reorder.IsIdle())
            ReleaseHeld();
    }
    // A packet that carries nothing for the track, which still takes its place in the sequence.
    void Skip(const CQVRTPPacket& packet)
    {
        if (!m_decoder)
            return;
        if (m_reorder.Admit(packet, std::nullopt, false))
            m_decoder->SkipPacket(packet);
        if (!m_reorder.IsIdle())
            ReleaseHeld();
    }
    // To be called at every step of the owner with the platform's 32-bit tick, so that a sender that stalls does not keep its
    // last whole frame back: what waited for a further packet leaves once nothing has come for the depacketiser's stall time
    // (a second for pictures, 200 ms for sound). Until then the calling thread is asked to wake when it is due.
    void FlushIfSilent(uint32_t nowMs);
    void Stop();  // the frames that have come can still be taken, with their configuration
    void Reset(); // forgets those too, and says how many there were

    size_t GetFrameCount() const { return m_count; }
    // The arrival of the packet that has waited longest for one that it overtook, if any waits (RtpReorder).
    std::optional<int64_t> GetHeldSince() const { return m_reorder.GetHeldSince(); }
    size_t GetWaitingBytes() const { return m_bytes; } // as the bound counts them

    // Takes the memory of `frame` in exchange. `keyFrame`, as the depacketiser's GetFrame gives it; `timestamp`, the frame's RTP
    // timestamp on the track's timeline, which is as it came until the sender starts again; `last`, its last packet's.
    bool GetFrame(CQVBuffer& frame, uint64_t& time, bool* keyFrame = nullptr, uint32_t* timestamp = nullptr,
                  TLastPacket* last = nullptr);
    bool GetConfig(CQVBuffer& config) const;
    // How many bytes of that configuration begin every frame (CQVRTPDecoder::SetConfigLeads); 0 when frames do not begin with it.
    size_t GetConfigLead() const { return m_configLead; }

    // An RTP time of the source that sends now, as a sender report of it gives one, on the track's timeline.
    uint32_t ToTrackTimestamp(uint32_t rtpTimestamp) const { return rtpTimestamp - m_shift; }
    // A sender report of a source that has sent nothing yet, as a sender that starts again may send one before its first packet:
    // its RTP time has no place on the track's timeline until that packet comes, and the watcher hears of it (OnReport) once the
    // source's first frame has been heard of. The latest such report is kept; one of the source that sends now, or of the one
    // that it followed, is none.
    void KeepReport(uint32_t ssrc, uint64_t ntpTime, uint32_t rtpTimestamp);
    // How many times the sender started again since Start.
    size_t GetRestartCount() const { return m_restarts; }
    // How many times the stream went on under another SSRC since Start, its numbers and times running on.
    size_t GetRenameCount() const { return m_renames; }

private:
    friend class RtpWaitBound;

    static constexpr size_t kFirstSlots = 8;
    static constexpr size_t kKeptSlots = 256; // beyond what bursts need: those of a backlog go once it has drained
    // A new source whose first number lies at most this far past the last one's goes on from it: a few packets lost at the
    // change.
    static constexpr uint16_t kNumbersRunOn = 16;

    struct Frame
    {
        CQVBuffer bytes;
        uint64_t time = 0;
        uint32_t timestamp = 0;
        bool keyFrame = false;
        TLastPacket last;
        size_t counted = 0; // by the bound
    };

    // `startsCount`: the packet begins a new count of the sequence numbers (RtpReorder).
    void Depacketise(const CQVRTPPacket& packet, int64_t arrival, uint64_t position = 0, bool startsCount = false)
    {
        if (m_source && (packet.ssrc != *m_source || (startsCount && MovesOrigin(packet, arrival))))
            ChangeSource(packet, arrival);
        if (packet.ssrc != m_source)
            ReadyKeptReport(packet.ssrc, arrival);
        m_source = packet.ssrc;
        m_lastNumber = packet.sequenceNumber;
        m_pictureOpen = !packet.marker;
        const TLastPacket previous = m_lastPacket;
        const uint32_t timestamp = packet.timestamp - m_shift;
        FollowLead(timestamp);
        m_lastPacket = {arrival, timestamp, position, m_shift, m_restarts};
        if (m_watcher && m_joins)
        {
            m_watcher->OnFrame(m_timeline.ToTime(timestamp, m_clockRate), timestamp, m_lastPacket);
            HandOverReport(m_lastPacket);
        }
        m_decoder->PushPacket(packet);
        if (!m_decoder->HasFrame())
            return;
        CollectFrame(m_decoder->EndsFramesAhead() ? previous : m_lastPacket);
        m_decoder->HandOverWaiting();
        CollectFrame(m_lastPacket);
    }
    bool MovesOrigin(const CQVRTPPacket& packet, int64_t arrival) const;
    std::optional<uint16_t> NumbersAhead(const CQVRTPPacket& packet) const;
    bool TimesRunOn(const CQVRTPPacket& packet, int64_t arrival) const;
    void ChangeSource(const CQVRTPPacket& packet, int64_t arrival);
    void ReadyKeptReport(uint32_t source, int64_t arrival); // its first packet has come
    void HandOverReport(const TLastPacket& last);           // once the watcher has heard of that source's first frame
    void StartAgain(const CQVRTPPacket& packet, std::optional<uint16_t> numbersAhead, int64_t arrival);
    int64_t PauseBefore(int64_t arrival) const;
    void FollowLead(uint32_t timestamp);
    void FollowStray(uint32_t timestamp);
    void ReleaseHeld(); // what the reordering lets go, and what it lost
    void EndOpening(uint32_t nowMs);
    void ReleaseAllHeld();
    void CollectFrame(const TLastPacket& last);
    Frame& AddSlot(); // at the back of the queue; the oldest is lost when the queue is full
    void LoseOldest();
    void DropOldest();
    void Uncount(Frame& frame);
    void Grow();
    void GiveRoomBack();
    void SayLost(std::optional<uint64_t> next = std::nullopt); // a run of lost frames that has ended, before `next`

    RtpReorder m_reorder;
    std::unique_ptr<CQVRTPDecoder> m_decoder;
    bool m_heard = false;    // a packet has come since FlushIfSilent last looked
    bool m_flushDue = false; // and nothing has been flushed since
    TLastPacket m_lastPacket;
    uint32_t m_heardMs = 0;
    std::optional<uint32_t> m_openedMs; // the tick when the reordering's opening began
    const size_t m_maxFrames;
    RtpWaitBound* const m_bound;
    size_t m_bytes = 0;       // of the frames that wait, as the bound counts them
    size_t m_heldCounted = 0; // of the packets that the reordering holds, as the bound counts them
    int m_clockRate = 0;
    RtpTimeline m_timeline;
    Watcher* m_watcher = nullptr;
    // The run of frames lost from a full queue since the owner last took one: how many, and the times of its first and last.
    struct TLostRun
    {
        size_t frames = 0;
        uint64_t first = 0;
        uint64_t last = 0;
        bool forBudget = false; // some of them went to make room within the process's budget
    } m_lost;
    bool m_keyFrames = false; // the depacketiser has marked a key frame since Start
    size_t m_cutByEnd = 0;    // the newest frames that waited, which only Stop handed over
    bool m_joins = false;     // the depacketiser joins packets, which the watcher hears of one by one
    // The track's timeline: the SSRC of the packets depacketised last, how far their RTP times lie from the timeline, the
    // timeline's latest time, the spacing of its frames, and the last step of the latest.
    std::optional<uint32_t> m_source;
    uint32_t m_shift = 0;
    std::optional<uint32_t> m_lead;
    int64_t m_spacing = 0;
    int64_t m_leadStep = 0;
    size_t m_restarts = 0;
    size_t m_renames = 0;
    uint16_t m_lastNumber = 0;  // of the packet depacketised last
    bool m_pictureOpen = false; // that packet carried no marker
    // A sender report of a source that has not sent yet, and one whose source has begun to send, waiting for its first frame.
    struct TKeptReport
    {
        uint32_t ssrc = 0;
        uint64_t ntpTime = 0;
        uint32_t rtpTimestamp = 0; // of its source
    };
    std::optional<TKeptReport> m_keptReport;
    std::optional<TKeptReport> m_readyReport;
    int64_t m_readySince = 0;             // the arrival of its source's first packet
    std::optional<uint32_t> m_leftSource; // the SSRC that the latest source followed
    // Of the last restart: the shift of the source left, and the latest time of the timeline then.
    uint32_t m_leftShift = 0;
    std::optional<uint32_t> m_restartFrom;

    std::vector<Frame> m_slots; // a circle: m_count frames from m_first on
    size_t m_first = 0;
    size_t m_count = 0;
    std::optional<CQVBuffer> m_config;
    size_t m_configLead = 0;
};
