// The bases of all decoders, stream splitters and encoders. A codec runs in its caller's thread and keeps only its newest result.
//
// Every reader holds one counter per codec and passes it to the getter, which answers false when there is no result or the
// reader has already had it; otherwise it hands the result out and updates the counter. There is no queue.
//
// The bases have no lock: a codec that is fed and read from two threads guards them with its own.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/QVObject.h"

#include <cstdint>

class CQVBitmap;

using TFrameCounter = uint32_t;

class CQVCodecBasic : public CQVObject
{
protected:
    void Restart(TFrameCounter counter)
    {
        m_hasOutput = false;
        m_counter = counter;
    }

    void PublishResult()
    {
        m_hasOutput = true;
        ++m_counter;
    }

    [[nodiscard]] bool TakeResult(TFrameCounter& readerCounter) const
    {
        if (!m_hasOutput || readerCounter == m_counter)
            return false;
        readerCounter = m_counter;
        return true;
    }

private:
    bool m_hasOutput = false;
    TFrameCounter m_counter = 0;
};

class CQVDecoderBasic : public CQVCodecBasic
{
public:
    std::string_view GetClassName() const override { return "CQVDecoderBasic"; }

    // Hides the last result. The counter restarts at random, so that no reader mistakes a new result for one it has had.
    virtual void Reset();

    // False when the class is not fed this way.
    virtual bool Decode(ByteSpan) { return false; }
};

class CQVEncoderBasic : public CQVCodecBasic
{
public:
    std::string_view GetClassName() const override { return "CQVEncoderBasic"; }

    // Hides the last result. The next one has the counter 1.
    virtual void Reset() { Restart(0); }

    // False when the class is not fed this way.
    virtual bool Encode(const CQVBitmap&) { return false; }
};
