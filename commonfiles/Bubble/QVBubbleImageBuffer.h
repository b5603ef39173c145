// The last few pictures of one camera, handed out as stills: full or reduced, JPEG or bitmap. An image is converted only when a
// reader asks, and once for all readers. The stream's recording settings own and feed it; any thread may read.
//
// The buffer's lock is a leaf. A conversion runs under its image's own lock, so a slow one never holds up the feeder. A reader of
// the newest image may wait, without the lock, for the frames that the feeder has left undecoded (MayWait).
#pragma once

#include "Bubble/QVBubble.h"
#include "System/Thread/WakeSource.h"

#include <deque>
#include <mutex>
#include <span>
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
    // to 640 or fewer. While the feeder leaves frames undecoded, the reader wakes it and first waits for their images.
    [[nodiscard]] bool GetLastJpeg(CQVBubble& target, Sequence& seen) const;
    bool HasImage() const; // whether any image is kept, without converting it
    [[nodiscard]] bool GetLastJpegReduced(CQVBubble& target, Sequence& seen) const;
    [[nodiscard]] bool GetLastBitmap(CQVBubble& target, Sequence& seen) const;
    [[nodiscard]] bool GetLastBitmapReduced(CQVBubble& target, Sequence& seen) const;

    // Once the buffer is full: the reduced image that lies the after depth behind the newest, unless it is earlier than `time`,
    // which then becomes its time. It is a bitmap, whose picture stays unconverted: from a JPEG, a picture that the reader's
    // pixels are decoded from at the scale that they need (CQVPicture). `reader` is any address that stands for the
    // caller while it lives; what it asks for decides when GetDelayedWakeSource wakes it. Its next request is for no earlier than
    // the time of the image that it took plus `spacing`, and is held to be that until it comes.
    [[nodiscard]] bool GetDelayed(const void* reader, uint64_t& time, CQVBubble& target, uint64_t spacing = 1) const;

    // Whether some reader may still take an image of this time, from a frame that comes after every image so far. False only
    // while no reader has asked for the newest image lately, and every delayed reader wants a later one, or has one waiting for
    // it and will want the next no earlier than its spacing after: a decoder then leaves out a frame that no other refers to.
    [[nodiscard]] bool MayTake(uint64_t time) const;

    // Whether a decoder may leave these frames undecoded for now, of these times, oldest first, which came after every image so
    // far: no reader of the newest image lately, every delayed reader has asked, and decoding them all would make no image the
    // delayed one, or move one past it, that some delayed reader may take. Frames that span the shortest spacing of the
    // delayed readers are decoded, as are frames after the clock went back. The detections then take the same images, as soon
    // as the frames that they wait for have come, and a decoder that waits for them wakes far less often.
    [[nodiscard]] bool MayWait(std::span<const uint64_t> times) const;

    // Said by the decoder: whether frames are left undecoded. A reader of the newest image that then comes notifies
    // GetReaderWakeSource, which the decoder wakes on, and waits until the decoder says no more.
    void SetFramesWaiting(bool waiting);
    const WakeSource& GetReaderWakeSource() const { return m_readerCame; }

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
    static constexpr uint32_t kCatchUpMs = 200; // the longest that a reader waits for the decoder

    bool GetLast(Conversion convert, CQVBubble& target, Sequence& seen) const;
    size_t GetCapacity() const;
    bool IsDelayedDue(uint64_t newestBefore) const;
    void ForgetSilentReaders(int64_t now) const;
    bool MayTake(const DelayedReader& reader, uint64_t time) const;
    void CatchUp(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex m_mutex;
    uint32_t m_before = 0;
    uint32_t m_after = 0;
    Sequence m_newest = 0; // goes on through a reset, so that no reader mistakes a new image for one it has had
    std::deque<std::shared_ptr<Slot>> m_slots; // oldest first
    std::shared_ptr<Slot> m_delayed;
    mutable std::vector<DelayedReader> m_delayedReaders;
    mutable std::optional<int64_t> m_newestAskedMs; // by any reader of the newest image
    bool m_framesWaiting = false;
    WakeSource m_added;
    WakeSource m_delayedDue;
    WakeSource m_readerCame;
    WakeSource m_caughtUp;
};
