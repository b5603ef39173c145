/*
 * Keeps the link from a video record to its live stream whole: Attach replaces the stream, both
 * shared pointers and the decoded flag under one lock, which the getters also take.
 */
#include "Bubble/Collector.h"

void RT_VIDEO_COLLECTOR_ACCESS::SetStreamGUID(CQVGUID guid)
{
    const std::lock_guard lock(m_mutex);
    m_streamGUID = guid;
}

CQVGUID RT_VIDEO_COLLECTOR_ACCESS::GetStreamGUID() const
{
    const std::lock_guard lock(m_mutex);
    return m_streamGUID;
}

void RT_VIDEO_COLLECTOR_ACCESS::Attach(CQVFluxBasic* stream, DistributorPtr distributor,
                                       std::shared_ptr<CQVBubbleImageBuffer> imageBuffer, bool decoded)
{
    const std::lock_guard lock(m_mutex);
    m_stream = stream;
    // Must come before the swaps, after which imageBuffer holds the old buffer.
    m_decoded = decoded && imageBuffer;
    // The swaps leave the old pointers in the parameters, which outlive the lock, so if one was
    // the last owner its object is destroyed outside it.
    m_distributor.swap(distributor);
    m_imageBuffer.swap(imageBuffer);
}

CQVFluxBasic* RT_VIDEO_COLLECTOR_ACCESS::GetStream() const
{
    const std::lock_guard lock(m_mutex);
    return m_stream;
}

RT_VIDEO_COLLECTOR_ACCESS::TCondition RT_VIDEO_COLLECTOR_ACCESS::GetCondition() const
{
    const std::lock_guard lock(m_mutex);
    return m_stream ? TCondition{m_stream->GetState(), m_stream->GetFault(), m_decoded} : TCondition{};
}

DistributorPtr RT_VIDEO_COLLECTOR_ACCESS::GetDistributor() const
{
    const std::lock_guard lock(m_mutex);
    return m_distributor;
}

std::shared_ptr<CQVBubbleImageBuffer> RT_VIDEO_COLLECTOR_ACCESS::GetImageBuffer() const
{
    const std::lock_guard lock(m_mutex);
    return m_imageBuffer;
}
