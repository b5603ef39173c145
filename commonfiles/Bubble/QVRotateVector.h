// A ring that keeps the recent past of a stream, bounded by age, count and bytes, for any number of readers. Reading removes
// nothing: each reader has a cursor of its own. Each element keeps the tick at which it came, which tells a reader when a stream
// has paused whatever times its elements carry. Any thread may use the ring. Under its lock nothing is taken but the leaf lock of
// the pool that a dropped element's payload goes back to (QVBubbleBlockPool.h).
//
// The age and size limits are applied by an add that finds the newest element in the last position. So a full ring, which
// overwrites its elements in place, applies them once a turn. Both always leave one element before the new one.
//
// A reader that must lose nothing, such as a recording, holds back the age limit: what it has not read yet waits for it, so that
// a thread starved for a while still finds every element. In a ring with a size limit it holds back the count limit too, since
// the size bounds the ring's memory; elsewhere the count still bounds it. Past those it is overtaken like any other reader, and
// so it is by a clear that drops what it has not read yet. One that had read everything holds on through a clear, from the first
// element after it: the producer that starts again may be back long before the reader's thread. A ring without a count or a size
// limit ignores holds, so that its memory stays bounded.
//
// A ring may also keep its recent past: what its limits dropped stays a while longer within reach of MoveBackTo, and of the
// readers that it placed. Every other read behaves as if it were gone, so a reader that is new or falls behind lands where it
// would without it.
#pragma once

#include "System/QVObject.h"
#include "System/Thread/QVThread.h"
#include "platform/Clock.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// A reader's place in a ring. A new cursor is in no ring, and so is one whose ring was cleared or that is shown to another ring.
// A copy has the place and the policy, but no hold: only the cursor that reads holds the ring back.
class CQVRingCursor
{
public:
    CQVRingCursor() = default;
    CQVRingCursor(const CQVRingCursor& other) { CopyPlace(other); }
    CQVRingCursor& operator=(const CQVRingCursor& other)
    {
        if (this != &other)
        {
            m_hold.reset();
            CopyPlace(other);
        }
        return *this;
    }
    CQVRingCursor(CQVRingCursor&&) = default;
    CQVRingCursor& operator=(CQVRingCursor&&) = default;

    // Forgets the place and lets go of the ring; the policy stays.
    void Reset()
    {
        const bool keepsAll = m_keepsAll;
        const bool startsAtOldest = m_startsAtOldest;
        *this = CQVRingCursor();
        m_keepsAll = keepsAll;
        m_startsAtOldest = startsAtOldest;
    }

    // A cursor that keeps all holds back the age limit of the ring that it reads from its next read on.
    void SetKeepsAll(bool keepsAll)
    {
        m_keepsAll = keepsAll;
        if (!keepsAll)
            m_hold.reset();
    }

    // A reader that keeps all and comes into a ring, new or after a clear, begins a read that looks for a start (a key frame) at
    // the oldest start that the ring holds, not at the newest: a recording, whose input holds only what is to be kept.
    void SetStartsAtOldest(bool startsAtOldest) { m_startsAtOldest = startsAtOldest; }

    // Lifts the hold, for a reader that pauses; the place stays, and the next read holds the ring again.
    void LetGo() { m_hold.reset(); }

    // Whether elements were lost before this reader could read them, since the last call: dropped by the ring, or upstream of it.
    bool TakeOvertaken() { return std::exchange(m_overtaken, false); }

    // When the element that this reader read last came into the ring, on the platform's ticks in milliseconds; 0 before any.
    int64_t GetAddedTickMs() const { return m_addedTickMs; }

private:
    template <class T>
    friend class CQVRotateVector;

    void CopyPlace(const CQVRingCursor& other)
    {
        m_run = other.m_run;
        m_next = other.m_next;
        m_lossesSeen = other.m_lossesSeen;
        m_wantsStart = other.m_wantsStart;
        m_overtaken = other.m_overtaken;
        m_keepsAll = other.m_keepsAll;
        m_startsAtOldest = other.m_startsAtOldest;
        m_readsPast = other.m_readsPast;
        m_addedTickMs = other.m_addedTickMs;
    }

    CQVGUID m_run;                    // which ring, and between which two clears
    uint64_t m_next = 0;              // the sequence number that the reader wants
    uint64_t m_lossesSeen = 0;        // the ring's count of losses upstream when the reader last looked
    std::shared_ptr<uint64_t> m_hold; // shared with the ring, which reads it under its lock: the oldest element still wanted
    bool m_wantsStart = false;
    bool m_overtaken = false;
    bool m_keepsAll = false;
    bool m_startsAtOldest = false;
    bool m_readsPast = false; // placed by MoveBackTo, and not overtaken since
    int64_t m_addedTickMs = 0;
};

template <class T>
class CQVRotateVector : public CQVObject
{
public:
    std::string_view GetClassName() const override { return "CQVRotateVector"; }

    // 0 lifts a limit.
    void SetMaxAge(uint32_t milliseconds) { Set(m_maxAgeMs, milliseconds); }
    void SetMaxCount(uint32_t count) { Set(m_maxCount, count); }
    void SetMaxSize(uint32_t megabytes) { Set(m_maxBytes, uint64_t{megabytes} << 20); }
    // How much longer than the age limit allows an element stays within reach of MoveBackTo once the limits have dropped it; 0,
    // the default, keeps no past. The past is bounded by the count and the size limits too, each as much again as the ring's.
    void SetMaxPast(uint32_t milliseconds) { Set(m_maxPastMs, milliseconds); }

    // A suspended ring ignores Add and Clear.
    void SetSuspended(bool suspended) { Set(m_suspended, suspended); }

    void Add(const T& element) { Add(std::span(&element, 1)); }

    // For a producer that is done with its element: the ring takes it over.
    void Add(T&& element)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_suspended)
                return;
            const int64_t now = platform::TickMs();
            MakeRoom(now);
            PushBack(now, std::move(element));
        }
        m_added.Notify();
    }

    // Several that the producer is done with, taken over with one notification; the vector is left empty.
    void Add(std::vector<T>&& elements)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_suspended || elements.empty())
            {
                elements.clear();
                return;
            }
            const int64_t now = platform::TickMs();
            for (T& element : elements)
            {
                MakeRoom(now);
                PushBack(now, std::move(element));
            }
        }
        elements.clear();
        m_added.Notify();
    }

    // Several at once, with one notification, so that a reader that sleeps on the ring wakes once for them all.
    void Add(std::span<const T> elements)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_suspended || elements.empty())
                return;
            const int64_t now = platform::TickMs();
            for (const T& element : elements)
            {
                MakeRoom(now);
                PushBack(now, T(element));
            }
        }
        m_added.Notify();
    }

    // Puts every cursor out of the ring.
    virtual void Clear()
    {
        const std::lock_guard lock(m_mutex);
        if (m_suspended)
            return;
        // A reader that keeps all and had not read everything loses the rest: it learns so at its next read. One that had read
        // everything goes on holding, from the first element that follows, so that a thread that is late for the producer's new
        // start still finds all of it.
        std::erase_if(m_holds, [this](const std::shared_ptr<uint64_t>& hold) {
            if (*hold >= End())
                return hold.use_count() == 1;
            *hold = kClearedUnread;
            return true;
        });
        while (m_oldest < End())
            DropOldest();
        TrimPast(0, true);
        m_overwritten = 0;
        m_run = NewGUID();
        m_heldBound = m_holds.empty() ? kNothingHeld : m_oldest;
    }

    // For a producer that lost elements before it could add them: its readers see it as having been overtaken.
    void NoteLossUpstream()
    {
        const std::lock_guard lock(m_mutex);
        ++m_lossesUpstream;
    }

    // The element that follows the cursor; the oldest one for a reader that is new or has fallen behind.
    [[nodiscard]] bool ReadNext(T& target, CQVRingCursor& cursor) const
    {
        const std::lock_guard lock(m_mutex);
        if (!Follows(cursor))
            MoveTo(cursor, m_oldest);
        const bool taken = Take(target, cursor);
        Hold(cursor);
        return taken;
    }

    // Everything that follows the cursor, appended to `targets`, as ReadNext would give it one by one; how many were read.
    size_t ReadAll(std::vector<T>& targets, CQVRingCursor& cursor) const
    {
        const std::lock_guard lock(m_mutex);
        if (!Follows(cursor))
            MoveTo(cursor, m_oldest);
        const size_t count = cursor.m_next < End() ? static_cast<size_t>(End() - cursor.m_next) : 0;
        for (; cursor.m_next < End(); ++cursor.m_next)
            targets.push_back(At(cursor.m_next));
        if (count != 0)
        {
            cursor.m_wantsStart = false;
            cursor.m_addedTickMs = m_elements.Newest().insertTick;
        }
        Hold(cursor);
        return count;
    }

    [[nodiscard]] bool ReadLast(T& target) const
    {
        int64_t addedTickMs = 0;
        return ReadLast(target, addedTickMs);
    }

    // With the tick at which it came into the ring (GetAddedTickMs).
    [[nodiscard]] bool ReadLast(T& target, int64_t& addedTickMs) const
    {
        const std::lock_guard lock(m_mutex);
        if (m_oldest == End())
            return false;
        target = m_elements.Newest().element;
        addedTickMs = m_elements.Newest().insertTick;
        return true;
    }

    // The newest elements, newest first, with the tick at which each came into the ring, until `visit` returns false or `count`
    // were seen; with `pastToo`, on into the ring's past. Under the ring's lock: `visit` only looks.
    template <class Visit>
    void VisitNewest(size_t count, Visit&& visit, bool pastToo = false) const
    {
        const std::lock_guard lock(m_mutex);
        const size_t within = pastToo ? m_elements.GetSize() : GetLiveCount();
        for (size_t seen = 0; seen < count && seen < within; ++seen)
        {
            const TData& data = m_elements[m_elements.GetSize() - 1 - seen];
            if (!visit(data.element, data.insertTick))
                return;
        }
    }

    // Where ReadNext would read, counted from the oldest element that the ring keeps, its past included; -1 when it would find
    // nothing.
    int FindNext(CQVRingCursor cursor) const
    {
        const std::lock_guard lock(m_mutex);
        const uint64_t next = Follows(cursor) ? cursor.m_next : m_oldest;
        return next < End() ? static_cast<int>(next - m_first) : -1;
    }

    bool HasNext(const CQVRingCursor& cursor) const { return FindNext(cursor) >= 0; }

    // Takes a reader back to the newest element for which `isAtOrBefore` holds, or to the oldest when none does, the ring's past
    // included: its next read begins there, and reads again what it may have read already. From then on it reads through the
    // past, so that it may stay as far behind the newest element as it began, until the past drops its place. A reader of sound
    // that must begin at an instant which lies before the newest block, as one stamped later than it came, which it then reads
    // as much after it came all along. Nothing changes in an empty ring.
    template <class Predicate>
    void MoveBackTo(CQVRingCursor& cursor, Predicate isAtOrBefore) const
    {
        const std::lock_guard lock(m_mutex);
        if (m_oldest == End())
            return;
        uint64_t at = End() - 1;
        while (at > m_first && !isAtOrBefore(At(at)))
            --at;
        MoveTo(cursor, at);
        cursor.m_readsPast = true;
        cursor.m_wantsStart = true;
        Hold(cursor);
    }

    // A cursor that reads only what is added from now on.
    CQVRingCursor GetEndCursor() const
    {
        const std::lock_guard lock(m_mutex);
        CQVRingCursor cursor;
        MoveTo(cursor, End());
        cursor.m_wantsStart = true;
        return cursor;
    }

    // Of the elements within the limits, the past apart.
    int GetCount() const
    {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(GetLiveCount());
    }

    // Notified by every add: name it to the reader's thread with CQVThread::WakeOn.
    const WakeSource& GetWakeSource() const { return m_added; }

    // Sleeps until HasNext. False at the time-out, and when the calling thread is asked to stop.
    [[nodiscard]] bool WaitForNext(const CQVRingCursor& cursor, uint32_t milliseconds) const
    {
        return CQVThread::WaitUntil(
                   m_added, [&] { return HasNext(cursor); }, milliseconds) == CQVThread::WaitResult::Ready;
    }

protected:
    // What an element counts against the size limit.
    virtual size_t GetElementSize(const T& element) const = 0;

    // Like ReadNext, for a reader that can only begin at certain elements. One that is new jumps to the newest of them, and so
    // does one that has fallen behind, unless it keeps all: that one goes on at the oldest that the ring still holds, so that it
    // loses only what the ring could not keep, and so does a new one that keeps all and starts at the oldest. When there is none
    // it waits for the first to come, so that it loses nothing of a burst.
    template <class Predicate>
    bool ReadNextFromStart(T& target, CQVRingCursor& cursor, Predicate isStart) const
    {
        const std::lock_guard lock(m_mutex);
        if (!Follows(cursor))
        {
            if (cursor.m_keepsAll && (cursor.m_run == m_run || cursor.m_startsAtOldest || IsCarried(cursor)))
            {
                MoveTo(cursor, m_oldest);
            }
            else
            {
                uint64_t after = End();
                while (after > m_oldest && !isStart(At(after - 1)))
                    --after;
                MoveTo(cursor, after > m_oldest ? after - 1 : End());
            }
            cursor.m_wantsStart = true;
        }
        while (cursor.m_wantsStart && cursor.m_next < End() && !isStart(At(cursor.m_next)))
            ++cursor.m_next;
        const bool taken = Take(target, cursor);
        Hold(cursor);
        return taken;
    }

private:
    // The element's size is kept beside it, so that dropping the oldest reads nothing of an element that has gone cold.
    struct TData
    {
        int64_t insertTick = 0;
        size_t size = 0;
        T element;
    };

    // The elements, oldest first, in a circle of slots that doubles when it is full and never shrinks, so that a ring that has
    // reached its size allocates nothing to add or to drop. A dropped element is emptied at once: a bubble's payload goes back
    // to its producer when the last ring lets go of it, not at the next turn.
    class Slots
    {
    public:
        size_t GetSize() const { return m_size; }
        bool IsEmpty() const { return m_size == 0; }
        TData& operator[](size_t index) { return m_slots[(m_first + index) & (m_slots.size() - 1)]; }
        const TData& operator[](size_t index) const { return m_slots[(m_first + index) & (m_slots.size() - 1)]; }
        TData& Oldest() { return (*this)[0]; }
        const TData& Newest() const { return (*this)[m_size - 1]; }

        void PushBack(int64_t tick, size_t size, T&& element)
        {
            if (m_size == m_slots.size())
                Grow();
            TData& slot = (*this)[m_size++];
            slot.insertTick = tick;
            slot.size = size;
            slot.element = std::move(element);
        }

        void PopFront()
        {
            Empty(Oldest().element);
            m_first = (m_first + 1) & (m_slots.size() - 1);
            --m_size;
        }

    private:
        static constexpr size_t kFirstCount = 4; // a power of two, as every count after it

        // An element that can empty itself in place does so, which spares making an empty one to move over it.
        static void Empty(T& element)
        {
            if constexpr (requires { element.Reset(); })
                element.Reset();
            else
                element = T();
        }

        void Grow()
        {
            std::vector<TData> slots(std::max(kFirstCount, m_slots.size() * 2));
            for (size_t index = 0; index < m_size; ++index)
                slots[index] = std::move((*this)[index]);
            m_slots = std::move(slots);
            m_first = 0;
        }

        std::vector<TData> m_slots;
        size_t m_first = 0;
        size_t m_size = 0;
    };

    template <class Value>
    void Set(Value& setting, Value value)
    {
        const std::lock_guard lock(m_mutex);
        setting = value;
    }

    uint64_t End() const { return m_first + m_elements.GetSize(); }
    size_t GetLiveCount() const { return static_cast<size_t>(End() - m_oldest); }
    const TData& DataAt(uint64_t sequence) const { return m_elements[sequence - m_first]; }
    const T& At(uint64_t sequence) const { return DataAt(sequence).element; }

    // Whether the reader can go on where it stopped. Notes in the cursor when it was overtaken, here or upstream.
    bool Follows(CQVRingCursor& cursor) const
    {
        if (cursor.m_run != m_run)
        {
            if (IsCarried(cursor))
                cursor.m_overtaken |= *cursor.m_hold < m_oldest || cursor.m_lossesSeen != m_lossesUpstream;
            else
                cursor.m_overtaken |= cursor.m_hold && *cursor.m_hold == kClearedUnread;
            return false;
        }
        // One that MoveBackTo placed reads on as far behind the newest element as it began, through the past; once the past
        // has dropped its place, it is a reader like any other.
        const uint64_t reach = cursor.m_readsPast ? m_first : m_oldest;
        cursor.m_overtaken |= cursor.m_next < reach || cursor.m_lossesSeen != m_lossesUpstream;
        cursor.m_lossesSeen = m_lossesUpstream;
        return cursor.m_next >= reach;
    }

    // Whether a clear of this ring kept the reader's hold: the reader comes into the new run at its oldest element, which the
    // hold kept unless the count or the size limit dropped it.
    bool IsCarried(const CQVRingCursor& cursor) const
    {
        return cursor.m_hold && std::ranges::find(m_holds, cursor.m_hold) != m_holds.end();
    }

    // A reader that comes in has lost nothing yet.
    void MoveTo(CQVRingCursor& cursor, uint64_t sequence) const
    {
        if (cursor.m_run != m_run)
        {
            cursor.m_hold.reset();
            cursor.m_lossesSeen = m_lossesUpstream;
        }
        cursor.m_run = m_run;
        cursor.m_next = sequence;
        cursor.m_readsPast = false;
    }

    void Hold(CQVRingCursor& cursor) const
    {
        if (!cursor.m_keepsAll)
            return;
        if (!cursor.m_hold)
            cursor.m_hold = m_holds.emplace_back(std::make_shared<uint64_t>());
        *cursor.m_hold = cursor.m_next;
        m_heldBound = std::min(m_heldBound, cursor.m_next);
    }

    // Whether a reader that keeps all has not read that element yet. The holds change only here and in Hold, under the lock, and
    // a cursor that lets go only raises the oldest of them, so the bound never lies above it: below the bound nothing is held,
    // and the holds are looked at again only when an element reaches it. A hold that only the ring has left is forgotten then.
    bool IsHeld(uint64_t sequence)
    {
        if ((m_maxCount == 0 && m_maxBytes == 0) || sequence < m_heldBound)
            return false;
        std::erase_if(m_holds, [](const std::shared_ptr<uint64_t>& hold) { return hold.use_count() == 1; });
        m_heldBound = kNothingHeld;
        for (const std::shared_ptr<uint64_t>& hold : m_holds)
            m_heldBound = std::min(m_heldBound, *hold);
        return sequence >= m_heldBound;
    }

    bool Take(T& target, CQVRingCursor& cursor) const
    {
        if (cursor.m_next >= End())
            return false;
        const TData& data = DataAt(cursor.m_next++);
        target = data.element;
        cursor.m_addedTickMs = data.insertTick;
        cursor.m_wantsStart = false;
        return true;
    }

    void MakeRoom(int64_t now)
    {
        ApplyLimits(now);
        TrimPast(now, false);
    }

    void ApplyLimits(int64_t now)
    {
        if (m_overwritten >= GetLiveCount())
            m_overwritten = 0;
        while (m_overwritten == 0 && GetLiveCount() > 1 && ExceedsSizeOrAge(now))
            DropOldest();
        if (m_maxCount == 0 || GetLiveCount() < m_maxCount)
        {
            m_overwritten = 0;
            return;
        }
        const bool holdsCount = m_maxBytes != 0;
        while (GetLiveCount() >= m_maxCount && !(holdsCount && IsHeld(m_oldest)))
            DropOldest();
        // A ring held past its count grows like one without a count, and so applies its size limit at every add.
        if (GetLiveCount() < m_maxCount)
            ++m_overwritten;
        else
            m_overwritten = 0;
    }

    // The holds are looked at last, and only for the age.
    bool ExceedsSizeOrAge(int64_t now)
    {
        if (m_maxBytes != 0 && m_bytes > m_maxBytes)
            return true;
        return m_maxAgeMs != 0 && now - DataAt(m_oldest).insertTick > m_maxAgeMs && !IsHeld(m_oldest);
    }

    void PushBack(int64_t now, T&& element)
    {
        const size_t size = GetElementSize(element);
        m_bytes += size;
        m_elements.PushBack(now, size, std::move(element));
    }

    // Into the past, which TrimPast then bounds.
    void DropOldest()
    {
        const size_t size = DataAt(m_oldest).size;
        m_bytes -= size;
        m_pastBytes += size;
        ++m_oldest;
    }

    bool IsPastKept(int64_t now) const
    {
        if (m_maxPastMs == 0 || (m_maxCount != 0 && m_oldest - m_first > m_maxCount) ||
            (m_maxBytes != 0 && m_pastBytes > m_maxBytes))
            return false;
        return now - DataAt(m_first).insertTick <= int64_t{m_maxAgeMs} + m_maxPastMs;
    }

    void TrimPast(int64_t now, bool all)
    {
        while (m_first < m_oldest && (all || !IsPastKept(now)))
        {
            m_pastBytes -= m_elements.Oldest().size;
            m_elements.PopFront();
            ++m_first;
        }
    }

    mutable std::mutex m_mutex;
    WakeSource m_added;
    uint32_t m_maxAgeMs = 1000;
    uint32_t m_maxCount = 1000;
    uint64_t m_maxBytes = 0;
    uint32_t m_maxPastMs = 0;
    bool m_suspended = false;

    Slots m_elements;
    uint64_t m_first = 0;  // the sequence number of the first element kept, the past included; 64 bits never wrap
    uint64_t m_oldest = 0; // of the first element within the limits
    uint64_t m_bytes = 0;  // within the limits
    uint64_t m_pastBytes = 0;
    size_t m_overwritten = 0; // in the current turn of a full ring
    CQVGUID m_run = NewGUID();
    uint64_t m_lossesUpstream = 0;
    static constexpr uint64_t kNothingHeld = std::numeric_limits<uint64_t>::max();
    // In the hold of a reader that a clear overtook.
    static constexpr uint64_t kClearedUnread = kNothingHeld - 1;

    mutable std::vector<std::shared_ptr<uint64_t>> m_holds; // one for each reader that keeps all
    mutable uint64_t m_heldBound = kNothingHeld;            // no hold lies below it
};
