// The last few pictures of one camera, handed out as stills: full or reduced, JPEG or bitmap. An image is converted only when a
// reader asks, and once for all readers. The stream's recording settings own and feed it; any thread may read.
//
// The buffer's lock is a leaf. A conversion runs under its image's own lock, so a slow one never holds up the feeder.
#pragma once

#include "Bubble/QVBubble.h"
#include "System/Thread/WakeSource.h"

#include <deque>
#include <mutex>
#include <vector>

class CQVBubbleImageBuffer : public CQVObject
{
public:
    // Which image a reader had last. It starts at 0.
    using Sequence = uint64_t;

    std::string_view GetClassName() const override { return "CQVBubbleImageBuffer"; }

    // For every buffer of the process: bitmaps are compressed as they come, and only the reduced JPEG is cached.
    static void SetMemorySaving(bool on);

    void Reset();
    void SetDepth(uint32_t before, uint32_t after); // how many images to keep around the delayed one; depths never shrink
    void Add(const CQVBubble& bubble);              // a bitmap or a JPEG; anything else is an image that converts to nothing
    const WakeSource& GetWakeSource() const { return m_added; }

    // Notified only by an image that makes a delayed image that some delayed reader may take: one that is not earlier than what
    // it asked for last, and any after the clock went back or before every reader has asked.
    const WakeSource& GetDelayedWakeSource() const { return m_delayedDue; }

    // The newest image, under the header of the bubble that brought it. False when there is none, when the reader has had it, and
    // when it cannot be converted, which is not tried again for this reader. An image over 720 pixels wide is reduced by halves
    // to 640 or fewer.
    [[nodiscard]] bool GetLastJpeg(CQVBubble& target, Sequence& seen) const;
    [[nodiscard]] bool GetLastJpegReduced(CQVBubble& target, Sequence& seen) const;
    [[nodiscard]] bool GetLastBitmap(CQVBubble& target, Sequence& seen) const;
    [[nodiscard]] bool GetLastBitmapReduced(CQVBubble& target, Sequence& seen) const;

    // Once the buffer is full: the reduced image that lies the after depth behind the newest, unless it is earlier than `time`,
    // which then becomes its time. It is a bitmap, whose picture stays unconverted. `reader` is any address that stands for the
    // caller while it lives; what it asks for decides when GetDelayedWakeSource wakes it. Its next request is for no earlier than
    // the time of the image that it took plus `spacing`, and is held to be that until it comes.
    [[nodiscard]] bool GetDelayed(const void* reader, uint64_t& time, CQVBubble& target, uint64_t spacing = 1) const;

    // Whether some reader may still take an image of this time, from a frame that comes after every image so far. False only
    // while no reader has asked for the newest image lately, and every delayed reader wants a later one, or has one waiting for
    // it and will want the next no earlier than its spacing after: a decoder then leaves out a frame that no other refers to.
    [[nodiscard]] bool MayTake(uint64_t time) const;

private:
    class Slot;
    using Conversion = std::optional<CQVBubble> (Slot::*)();

    // The time that a delayed reader asked for last. One that has not asked for this long is forgotten, and so is a reader of the
    // newest image.
    struct DelayedReader
    {
        const void* reader;
        uint64_t time;
        uint64_t spacing;
        int64_t askedMs;
    };
    static constexpr int64_t kReaderPatienceMs = 3000;

    bool GetLast(Conversion convert, CQVBubble& target, Sequence& seen) const;
    size_t GetCapacity() const;
    bool IsDelayedDue(uint64_t newestBefore) const;
    void ForgetSilentReaders(int64_t now) const;
    bool MayTake(const DelayedReader& reader, uint64_t time) const;

    mutable std::mutex m_mutex;
    uint32_t m_before = 0;
    uint32_t m_after = 0;
    Sequence m_newest = 0; // goes on through a reset, so that no reader mistakes a new image for one it has had
    std::deque<std::shared_ptr<Slot>> m_slots; // oldest first
    std::shared_ptr<Slot> m_delayed;
    mutable std::vector<DelayedReader> m_delayedReaders;
    mutable std::optional<int64_t> m_newestAskedMs; // by any reader of the newest image
    WakeSource m_added;
    WakeSource m_delayedDue;
};
