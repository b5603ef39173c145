// A slot that hands one frame from its writer to its reader. It is no jitter buffer: a frame that nobody fetched before the next
// one begins is lost, with a warning. It has no lock. Its writer and its reader are the same thread, its owner's.
#pragma once

#include "System/Buffer/QVBuffer.h"

class CQVRTPBuffer
{
public:
    // The empty frame, for the writer to fill before it calls SetComplete. `keyFrame` is the writer's word that the frame holds
    // what starts a picture on its own, for formats whose depacketiser sees it; false otherwise.
    CQVBuffer& BeginFrame(uint32_t timestamp);
    void SetComplete(bool keyFrame = false)
    {
        m_keyFrame = keyFrame;
        m_pending = true;
    }
    void SetFrame(ByteSpan frame, uint32_t timestamp);

    bool IsPending() const { return m_pending; }

    // Copies nothing: the slot takes the memory of `frame` in exchange. The outputs are untouched when no frame is pending.
    bool GetFrame(CQVBuffer& frame, uint32_t& timestamp, bool* keyFrame = nullptr);

private:
    CQVBuffer m_frame;
    uint32_t m_timestamp = 0;
    bool m_keyFrame = false;
    bool m_pending = false;
};
