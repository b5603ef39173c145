// The memory of one producer's payloads, used again. A producer takes an empty block, fills it and makes it the payload of a
// bubble through the pool; copies of that bubble go to any number of readers, and when the last of them lets go of the payload,
// on whatever thread that is, the block comes back to the pool for the producer's next frame. The small record that holds the
// payload and its count of owners comes back with it. So a stream that sends frames of a steady size allocates nothing a frame,
// and its frames' memory does not wander from one thread's allocator to another's.
//
// A block is given out again only once no bubble holds it: the pool learns of it from the payload's last owner, never before.
// The producer owns the pool; the pool's state lives on while any of its payloads does. Any thread may give a block back, the
// producer's thread takes them; one lock, a leaf, guards the blocks that wait.
#pragma once

#include "System/Buffer/QVBuffer.h"

#include <memory>

class BubblePayload;

class CQVBubbleBlockPool
{
public:
    // `kept`: how many blocks may always wait. More may, up to a third as many as the payloads hold, since what they hold
    // comes back in bursts; beyond that, and once it has waited while the producer took twelve others, the block that waited
    // longest is given back to the system.
    explicit CQVBubbleBlockPool(size_t kept = kDefaultKept);
    ~CQVBubbleBlockPool();
    CQVBubbleBlockPool(const CQVBubbleBlockPool&) = delete;
    CQVBubbleBlockPool& operator=(const CQVBubbleBlockPool&) = delete;

    // An empty block with room for at least `capacity` bytes: the smallest that waits, is large enough and not half as large
    // again, else a new one.
    CQVBuffer Take(size_t capacity);

    // A payload over the bytes, whose block comes back here. Null for no bytes.
    std::shared_ptr<const BubblePayload> MakePayload(CQVBuffer&& bytes);

    size_t GetWaitingCount() const; // blocks that wait to be taken

    class State; // what the payloads share with the pool

private:
    static constexpr size_t kDefaultKept = 4;

    std::shared_ptr<State> m_state;
};
