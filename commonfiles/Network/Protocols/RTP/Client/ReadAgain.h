// Whether a stream's thread reads its connection again at once after a read that left a video frame open, rather than wait on
// its sockets for the rest.
//
// A camera that sends a frame's first unit apart (its access unit delimiter) may have the rest on the way already, as a camera
// that serves many readers in turn has: one more read at once then costs less than the poll, and the step, that would find it.
// Another holds the rest back until the first part is acknowledged, which the read that took it does: its rest comes a
// fraction of a millisecond later, and a read at once finds nothing, a call and a pass over the input wasted a frame. So a read
// at once that finds nothing makes the stream wait on its sockets for the next frames, twice as many after each further miss
// up to kMostSkipped, and one that finds the rest makes it read at once again from the next frame on.
#pragma once

#include <algorithm>
#include <cstdint>

class ReadAgain
{
public:
    static constexpr uint32_t kMostSkipped = 32;

    // Asked once for each frame left open by a read; true to read again at once, and then say what came with Found.
    bool ShouldTry()
    {
        if (m_skipping == 0)
            return true;
        --m_skipping;
        return false;
    }

    void Found(bool rest)
    {
        if (rest)
            m_skipAfterMiss = 0;
        else
        {
            m_skipping = m_skipAfterMiss;
            m_skipAfterMiss = std::clamp(m_skipAfterMiss * 2, uint32_t{1}, kMostSkipped);
        }
    }

private:
    uint32_t m_skipping = 0;      // frames left open still to wait for on the sockets
    uint32_t m_skipAfterMiss = 0; // what the next read at once that finds nothing sets it to
};
