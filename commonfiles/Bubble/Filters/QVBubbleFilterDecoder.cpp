/*
 * Takes one bubble from the input under the filter mutex, then decodes and publishes it after
 * releasing that mutex, so a Decode that locks it does not find it held.
 */
#include "Bubble/Filters/QVBubbleFilterDecoder.h"

CQVBubbleFilterDecoder::CQVBubbleFilterDecoder(uint32_t outputCount, uint32_t outputAgeMs)
    : m_output(AddOutput(outputCount, outputAgeMs))
{
    AddInput();
}

bool CQVBubbleFilterDecoder::ThreadStep()
{
    CQVBubble bubble;
    {
        const std::scoped_lock lock(m_mutex);
        const DistributorPtr input = GetInput(0);
        if (!input || !ReadInput(*input, bubble, m_cursor))
            return false;
    }
    if (CQVBubble decoded; Decode(bubble, decoded))
        Publish(decoded);
    // True even when Decode gave nothing, since a bubble was taken from the input.
    return true;
}

void CQVBubbleFilterDecoder::ForgetInput()
{
    m_inputType = BubbleType::Null;
    m_cursor.Reset();
}
