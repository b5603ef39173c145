#include "Bubble/Filters/QVCameraDecoding.h"

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/QVBubbleImageBuffer.h"

CQVCameraDecoding::CQVCameraDecoding(CQVBubbleFilterVideoDecoder& decoder, std::shared_ptr<CQVBubbleImageBuffer> images)
    : m_decoder(decoder), m_images(std::move(images))
{
}

size_t CQVCameraDecoding::Feed(const CQVBubble* frame)
{
    if (frame)
    {
        m_waiting.push_back(*frame);
        m_times.push_back(frame->GetTime());
    }
    if (m_waiting.empty())
        return 0;
    // The buffer judges by the frames' times, so pictures that come out after later frames, with their own frame's time, are
    // decoded as they come.
    const bool mayWait = m_waiting.size() < kMostWaiting && !m_decoder.HasReordered() && m_images->MayWait(m_times);
    const CQVBubble& newest = m_waiting.back();
    if (mayWait && !newest.IsKeyFrame())
    {
        m_images->SetFramesWaiting(true);
        return 0;
    }
    // Nothing after an H.264 key frame refers to what came before it, whose pictures nobody would take.
    if (mayWait && newest.GetType() == BubbleType::H264)
    {
        m_waiting.erase(m_waiting.begin(), m_waiting.end() - 1);
        m_times.erase(m_times.begin(), m_times.end() - 1);
    }
    return DecodeWaiting(); // and a reader who waits for it is told once the pictures are there
}

size_t CQVCameraDecoding::DecodeWaiting()
{
    for (const CQVBubble& frame : m_waiting)
        if (CQVBubble picture; m_decoder.Decode(frame, picture))
            m_images->Add(picture);
    const size_t decoded = m_waiting.size();
    Reset();
    return decoded;
}

void CQVCameraDecoding::Reset()
{
    m_waiting.clear();
    m_times.clear();
    m_images->SetFramesWaiting(false);
}
