// What the video and the audio decoder share: one input, one output, and a step that converts one bubble. An owner may instead
// call Decode from its own thread. The filter mutex guards the cursor and the codecs.
#pragma once

#include "Bubble/QVBubbleFilter.h"

class CQVBubbleFilterDecoder : public CQVBubbleFilter
{
public:
    std::string_view GetClassName() const override { return "CQVBubbleFilterDecoder"; }

    // True when `output` holds a new result. A bubble of a type that the filter does not know passes unchanged.
    [[nodiscard]] virtual bool Decode(const CQVBubble& input, CQVBubble& output) = 0;

    virtual void Publish(const CQVBubble& bubble) { m_output.Add(bubble); }
    bool ThreadStep() override;

    BubbleType GetInputType() const { return m_inputType; } // of the last bubble; Null after a reset

protected:
    CQVBubbleFilterDecoder(uint32_t outputCount, uint32_t outputAgeMs);

    // These three run under the filter mutex.
    virtual bool ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const = 0;
    bool NoteInputType(BubbleType type) { return m_inputType.exchange(type) != type; } // true when it changed
    void ForgetInput();

private:
    CQVBubbleDistributor& m_output;
    CQVRingCursor m_cursor;
    std::atomic<BubbleType> m_inputType{BubbleType::Null};
};
