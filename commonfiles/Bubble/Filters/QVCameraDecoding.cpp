#include "Bubble/Filters/QVCameraDecoding.h"

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/QVBubbleImageBuffer.h"

CQVCameraDecoding::CQVCameraDecoding(CQVBubbleFilterVideoDecoder& decoder, std::shared_ptr<CQVBubbleImageBuffer> images)
    : m_decoder(decoder), m_images(std::move(images))
{
}

bool CQVCameraDecoding::Feed(const CQVBubble* frame)
{
    if (frame)
    {
        m_waiting.push_back(*frame);
        m_times.push_back(frame->GetTime());
    }
    if (m_waiting.empty())
        return false;
    // A key frame starts what everything after it refers to; what comes before it is then decoded before it. The buffer
    // judges by the frames' times, so pictures that come out after later frames, with their own frame's time, are decoded as
    // they come.
    const bool mayWait = !m_waiting.back().IsKeyFrame() && m_waiting.size() < kMostWaiting && !m_decoder.HasReordered() &&
                         m_images->MayWait(m_times);
    if (mayWait)
    {
        m_images->SetFramesWaiting(true);
        return false;
    }
    DecodeWaiting(); // and a reader who waits for it is told once the pictures are there
    return true;
}

void CQVCameraDecoding::DecodeWaiting()
{
    for (const CQVBubble& frame : m_waiting)
        if (CQVBubble picture; m_decoder.Decode(frame, picture))
            m_images->Add(picture);
    Reset();
}

void CQVCameraDecoding::Reset()
{
    m_waiting.clear();
    m_times.clear();
    m_images->SetFramesWaiting(false);
}
