// Puts the packets of one RTP source back in the order of their sequence numbers (RFC 3550) before a depacketiser reads them, so
// that a packet overtaken by later ones on the network costs nothing. A packet that comes ahead of one still missing is held, a
// copy with its own arrival, until the missing one comes, or until the oldest of those held has waited as long as the link has
// lately needed (GetWait), or they hold kMaxHeldBytes: the missing ones are then lost, and the held ones go on. One that comes
// after its place was passed (too late, or twice) is dropped. One with the number of the packet just read is that packet again, a
// copy the network made, when it carries the same time, marker and bytes, and is dropped as well; else it passes as it comes, so
// that a sender that gives every packet the same number is followed as it sends. A jump in the numbers too large for a loss, a
// source that started again, starts the count anew, and so does a packet of another source (SSRC), a camera or phone that started
// again or was switched, whose numbers have nothing to do with those before; what the source that ended still had held goes
// first, and no loss is counted between them. A packet that only takes its place (`carries` false) and comes from another source
// is not of this sequence, and is dropped unsaid. Where the packets may overtake each other (ExpectOvertaking), the new count
// waits from its first packet's arrival as long as a missing packet is waited for (GetWait), its packets held in their order:
// the last packets of the count that it ends, which its first ones overtook on the way, come meanwhile and take their places
// before it, as they would have on a connection that keeps the order, and the new count begins at its earliest packet that came.
// A packet of the source or count that was left that comes after that, numbered about where it ended and within kStrayWait of
// the change, was sent before the change and overtaken by more than the wait: it is late, and dropped as such, so that it starts
// no count again; one that comes later, or further on in its numbers, is that source back.
//
// Another SSRC whose numbers run on from the count's, as from a sender that changed its SSRC after a collision (RFC 3550 8.2), or
// one that started again and numbers on, runs the count on: its packets and those that the source before it sent last take
// their places in one count, so that an old one that the new source's first packets overtook, as over UDP, fills its gap. The
// receiver tells whether its RTP times run on too.
//
// The wait follows the reordering that the link shows: each packet that closes a gap says how long the packets after it waited
// for it, and each that comes after its gap was given up says how long they would have had to. Half as much again as the longest
// of those in the last minute is the wait, from kMinWait to kMaxWait: a link that overtakes by 100 ms waits 150 ms for a packet
// that never comes, and one that loses packets but keeps their order, or a clean one, keeps 20 ms. So that a session's first
// pictures are whole on a link that overtakes, the first seconds wait kFirstWait at least; a packet lost then costs the live view
// as much, once. Packets overtaken by more than the wait are lost while it learns, and a minute after the link calms it is short
// again. The clock sees none of it: a packet keeps its own arrival, however long it was held.
//
// Packets sent before the first one to come are not waited for, unless the session named the first (ExpectFirst) or said that
// its packets may overtake each other (ExpectOvertaking): the first to come then waits kFirstWait for those sent before it.
//
// The packet that the sender numbered next passes at once, with no copy: holding costs only while a gap is open, and the room
// for what is held grows only as far as a gap needs.
//
// A value used on the thread of its owner alone, which admits every packet and then releases what follows it.
#pragma once

#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

class RtpReorder
{
public:
    // In the 100 ns units of the arrivals.
    static constexpr int64_t kMinWait = 200'000;   // 20 ms
    static constexpr int64_t kMaxWait = 5'000'000; // 500 ms
    // Until a link has shown how it overtakes, in the first seconds of the first count, the wait is at least kFirstWait.
    static constexpr int64_t kFirstWait = 2'500'000;     // 250 ms
    static constexpr int64_t kFirstSeconds = 30'000'000; // 3 s
    // How far ahead of a missing packet one is held, and how many bytes all of them may hold: half a second of a 4K camera.
    static constexpr int kMaxAhead = 2048;
    static constexpr size_t kMaxHeldBytes = 4 << 20;
    // As RFC 3550's A.1 has them: how far behind a packet is only late, and how far ahead it is only a loss.
    static constexpr int kMaxMisorder = 100;
    static constexpr int kMaxDropout = 3000;
    static constexpr int64_t kStrayWait = 10'000'000; // a second
    static constexpr int kStrayAhead = 16;
    // A packet of another SSRC runs the count on where it is numbered at most kRunsOn past the number expected, or where it is
    // numbered within the count's reach and its RTP time lies at most kTimesRunOn from the one read last: some 12 s at 90 kHz
    // and two minutes at 8 kHz, which an origin drawn at random hits once in 2048 times.
    static constexpr int kRunsOn = 16;
    static constexpr int32_t kTimesRunOn = 1 << 20;

    struct THeld
    {
        CQVRTPPacket packet; // its payload copied, none borrowed
        int64_t arrival = 0;
        bool carries = true; // false for one that only takes its place in the sequence
        bool held = false;
        bool startsCount = false; // the first of a new count, a jump of the numbers or another source
    };

    // What happened since the last Take: packets that never came, and packets dropped for coming after their place.
    struct TLoss
    {
        size_t lost = 0;
        size_t late = 0;
    };

    void Reset();
    // The number of the first packet that the sender sends, as RTP-Info names it: a first packet to come after it waits for those
    // before it, as for any other gap, but those that never come are no loss, as a camera that several clients share may name
    // the packet that it sent before this client joined. Without it, the first packet to come begins the count.
    void ExpectFirst(uint16_t sequenceNumber) { m_named = sequenceNumber; }
    // The packets may overtake each other on the way, as datagrams do: where no first is named, the first to come is held with
    // those that follow it for kFirstWait, and one sent before it that comes meanwhile begins the count in its place.
    void ExpectOvertaking() { m_overtakes = true; }
    bool MayOvertake() const { return m_overtakes; }

    // True when `packet` is to be read now, before whatever Release gives; else it was held or dropped. `arrival` of none: the
    // last one's.
    [[nodiscard]] bool Admit(const CQVRTPPacket& packet, std::optional<int64_t> arrival, bool carries);
    // The next packet due, in order, or null; it stays valid until the next Admit. Call it until null after every Admit.
    const THeld* Release();
    // Gives up the gaps that are open: Release then gives every packet held. For a source that stalls or ends.
    void ReleaseAll()
    {
        m_releaseAll = m_held > 0;
        m_restartDue = m_restart.has_value();
    }
    // The first packets wait for those sent before them (ExpectOvertaking), until one comes kFirstWait after the first, or until
    // EndOpening, for a sender that pauses just after its first packets.
    bool IsOpening() const { return m_opening.has_value(); }
    void EndOpening() { m_opening.reset(); }

    TLoss TakeLoss() { return std::exchange(m_loss, {}); }
    // The RTP time of the last packet of the source left that came after the change and was dropped, if one did since the last
    // Take: that source went on until then.
    std::optional<uint32_t> TakeStray() { return std::exchange(m_stray, std::nullopt); }
    // Nothing held, to release or to report: the common case, that costs the owner no call.
    bool IsIdle() const { return m_held == 0 && !m_restart && m_loss.lost == 0 && m_loss.late == 0; }
    size_t GetHeldCount() const { return m_held + (m_restart ? 1 + m_pending.size() : 0); }
    // The bytes of the payloads that those hold.
    size_t GetHeldBytes() const;
    // The arrival of the packet that has waited longest, if any waits.
    std::optional<int64_t> GetHeldSince() const;
    // How long the oldest packet held waits for a missing one, as the arrivals up to `now` have shown the link.
    int64_t GetWait(int64_t now) const;
    int64_t GetWait() const { return GetWait(m_lastArrival); }

private:
    static constexpr size_t kFirstSlots = 32;

    // The longest that a packet overtaken on the link came after those that overtook it, by spans of arrival time, over the last
    // kSpans of them.
    class TWaitsSeen
    {
    public:
        void Note(int64_t at, int64_t waited);
        int64_t Longest(int64_t now) const;

    private:
        static constexpr int64_t kSpan = 100'000'000; // 10 s
        static constexpr size_t kSpans = 6;
        struct TSpan
        {
            int64_t start = INT64_MIN;
            int64_t longest = 0;
        };
        std::array<TSpan, kSpans> m_spans{};
    };

    // Packets that were given up for, lately: one that still comes shows how long it would have had to be waited for.
    struct TGivenUp
    {
        uint16_t first = 0;
        uint16_t count = 0;
        int64_t since = 0; // when the first packet after them came
    };
    static constexpr size_t kGivenUpKept = 8;

    // Enough of a packet to know it again when the network repeats it: a repeat is the same bytes, while a sender's next packet
    // differs in its time or in the coded data at its start or end.
    struct TPrint
    {
        static constexpr size_t kEdge = 16;
        uint32_t timestamp = 0;
        bool marker = false;
        size_t size = 0;
        std::array<uint8_t, 2 * kEdge> edges{};

        static TPrint Of(const CQVRTPPacket& packet);
        bool operator==(const TPrint&) const = default;
    };

    // By sequence number, in as many slots as the gap needs, so a packet's slot is free whenever it may be held.
    THeld& SlotOf(uint16_t sequenceNumber) { return m_slots[sequenceNumber & (m_slots.size() - 1)]; }
    bool IsHeld(uint16_t sequenceNumber) const
    {
        const THeld& slot = m_slots[sequenceNumber & (m_slots.size() - 1)];
        return slot.held && slot.packet.sequenceNumber == sequenceNumber;
    }
    void MakeRoomFor(int ahead);
    void Hold(THeld& slot, const CQVRTPPacket& packet, int64_t arrival, bool carries);
    void HoldAhead(const CQVRTPPacket& packet, int64_t arrival, bool carries, int ahead);
    THeld& TakeHeld(THeld& slot);
    std::optional<int64_t> OldestHeldArrival();
    bool MustGiveUp();
    void SkipToFirstHeld();
    bool CameAfterGivingUp(uint16_t sequenceNumber, int64_t arrival);

    [[nodiscard]] bool Read(const CQVRTPPacket& packet);
    bool RunsCountOn(const CQVRTPPacket& packet, int ahead, int64_t arrival, bool carries);
    bool IsLeftByRename(const CQVRTPPacket& packet, int64_t arrival) const;
    [[nodiscard]] bool Open(const CQVRTPPacket& packet, int64_t arrival, bool carries);
    bool OpensEarlier(uint16_t sequenceNumber, int ahead);
    void RestartWith(const CQVRTPPacket& packet, int64_t arrival, bool carries, bool newSource);
    bool IsOfRestart(const CQVRTPPacket& packet, int ahead) const;
    bool RestartWaits() const;
    void TakeEarliestPending();
    void HoldPending();
    bool IsStray(const CQVRTPPacket& packet, int64_t arrival) const;

    std::optional<uint16_t> m_expected; // the number that is to come next; none before the first packet
    uint32_t m_source = 0;              // the SSRC of the packets counted
    TPrint m_lastRead;                  // of the packet read last
    std::vector<THeld> m_slots = std::vector<THeld>(kFirstSlots);
    size_t m_held = 0;
    size_t m_heldBytes = 0;
    std::deque<uint16_t> m_heldInArrival; // the numbers held, in the order they came; some may have left since
    TWaitsSeen m_waits;
    std::array<TGivenUp, kGivenUpKept> m_givenUp{};
    size_t m_givenUpNext = 0;
    std::optional<int64_t> m_firstArrival; // of the first packet since Reset
    std::optional<uint16_t> m_named;       // by ExpectFirst
    std::optional<uint16_t> m_countFrom;   // the first packet that came, when it came after the one named: none is lost before it
    bool m_overtakes = false;              // by ExpectOvertaking
    // While the count's first packets wait for those sent before them: until when, and how far the furthest held lies ahead.
    struct TOpening
    {
        int64_t until = 0;
        int furthest = 0;
    };
    std::optional<TOpening> m_opening;
    // The SSRC that the count had before the last one that ran it on, the first number that came under the new one, and when.
    struct TRenamed
    {
        uint32_t source = 0;
        uint16_t from = 0;
        int64_t at = 0;
    };
    std::optional<TRenamed> m_renamed;
    int64_t m_lastArrival = 0;
    bool m_releaseAll = false;
    std::optional<THeld> m_restart; // a packet that starts the count anew, once the held ones have gone
    bool m_restartIsNewSource = false;
    bool m_restartDue = false;    // its wait for the count that it ends is over
    std::vector<THeld> m_pending; // the packets of its count that came after it, in the order they came
    // The count that the last restart left: its source, the number that it was to send next, and when it was left.
    struct TLeft
    {
        uint32_t source = 0;
        uint16_t expected = 0;
        int64_t at = 0;
    };
    std::optional<TLeft> m_left;
    std::optional<uint32_t> m_stray;
    THeld m_released; // what Release gave of it
    TLoss m_loss;
};
