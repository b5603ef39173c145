// Puts the packets of one RTP source back in the order of their sequence numbers (RFC 3550) before a depacketiser reads them, so
// that a packet overtaken by the next one on the network costs nothing. A packet that comes ahead of one still missing is held, a
// copy with its own arrival, until the missing one comes, or until kMaxHeld packets wait or the oldest of them has waited
// kMaxWait: the missing ones are then lost, and the held ones go on. One that comes after its place was passed (too late, or
// twice) is dropped. One with the number of the packet just read is that packet again, a copy the network made, when it carries
// the same time, marker and bytes, and is dropped as well; else it passes as it comes, so that a sender that gives every packet
// the same number is followed as it sends. A jump in the numbers too large for a loss, a source that started again, starts the
// count anew, and so does a packet of another source (SSRC), a camera or phone that started again or was switched, whose numbers
// have nothing to do with those before; what the source that ended still had held goes first, and no loss is counted between
// them. A packet that only takes its place (`carries` false) and comes from another source is not of this sequence, and is
// dropped unsaid. A packet of the source or count that was left, numbered about where it ended and come within kStrayWait of
// the change, was sent before the change and overtaken by the new source's first packets, as over UDP: it is late, and
// dropped as such, so that it starts no count again; one that comes later, or further on in its numbers, is that source back.
//
// The packet that the sender numbered next passes at once, with no copy: holding costs only while a gap is open.
//
// A value used on the thread of its owner alone, which admits every packet and then releases what follows it.
#pragma once

#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

class RtpReorder
{
public:
    static constexpr size_t kMaxHeld = 16;
    static constexpr int64_t kMaxWait = 200'000; // 20 ms, in the 100 ns units of the arrivals
    // As RFC 3550's A.1 has them: how far behind a packet is only late, and how far ahead it is only a loss.
    static constexpr int kMaxMisorder = 100;
    static constexpr int kMaxDropout = 3000;
    static constexpr int64_t kStrayWait = 10'000'000; // a second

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

    // True when `packet` is to be read now, before whatever Release gives; else it was held or dropped. `arrival` of none: the
    // last one's.
    [[nodiscard]] bool Admit(const CQVRTPPacket& packet, std::optional<int64_t> arrival, bool carries);
    // The next packet due, in order, or null; it stays valid until the next Admit. Call it until null after every Admit.
    const THeld* Release();
    // Gives up the gaps that are open: Release then gives every packet held. For a source that stalls or ends.
    void ReleaseAll() { m_releaseAll = m_held > 0; }

    TLoss TakeLoss() { return std::exchange(m_loss, {}); }
    // The RTP time of the last packet of the source left that came after the change and was dropped, if one did since the last
    // Take: that source went on until then.
    std::optional<uint32_t> TakeStray() { return std::exchange(m_stray, std::nullopt); }
    // Nothing held, to release or to report: the common case, that costs the owner no call.
    bool IsIdle() const { return m_held == 0 && !m_restart && m_loss.lost == 0 && m_loss.late == 0; }
    size_t GetHeldCount() const { return m_held; }

private:
    static constexpr size_t kSlots = 2 * kMaxHeld; // by sequence number, so a packet's slot is free whenever it may be held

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

    THeld& SlotOf(uint16_t sequenceNumber) { return m_slots[sequenceNumber % kSlots]; }
    void Hold(THeld& slot, const CQVRTPPacket& packet, int64_t arrival, bool carries);
    bool MustGiveUp() const;
    void SkipToFirstHeld();

    [[nodiscard]] bool Read(const CQVRTPPacket& packet);
    void RestartWith(const CQVRTPPacket& packet, int64_t arrival, bool carries, bool newSource);
    bool IsStray(const CQVRTPPacket& packet, int64_t arrival) const;

    std::optional<uint16_t> m_expected; // the number that is to come next; none before the first packet
    uint32_t m_source = 0;              // the SSRC of the packets counted
    TPrint m_lastRead;                  // of the packet read last
    std::array<THeld, kSlots> m_slots;
    size_t m_held = 0;
    int64_t m_lastArrival = 0;
    bool m_releaseAll = false;
    std::optional<THeld> m_restart; // a packet that starts the count anew, once the held ones have gone
    bool m_restartIsNewSource = false;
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
