/*
 * Runs a decoder filter on the stream given to SetSource and hands its output to the page as
 * bitmaps, at most one for a call of GetNextImage. Start carries the stored settings into the
 * filter and resets the cursor that marks how far the page has read.
 */
#include "Bubble/Filters/QVVideoPlayer.h"

#include "Bubble/Typed/QVBubbleImage.h"
#include "Video/QVJpeg.h"

void CQVVideoPlayer::SetSource(DistributorPtr source, int speedMode, int width, int height, int divisor)
{
    m_source = std::move(source);
    m_speedMode = speedMode;
    m_width = width;
    m_height = height;
    m_divisor = divisor;
}

bool CQVVideoPlayer::Start()
{
    // While running, a second start changes nothing and answers true, so new settings wait for a
    // Stop.
    if (IsRunning() || !m_source)
        return IsRunning();
    m_cursor.Reset();
    m_meanJpegSize = 0;
    m_decoder->SetInput(0, m_source);
    m_decoder->Configure(m_speedMode, m_width, m_height, m_divisor);
    return m_decoder->Start();
}

void CQVVideoPlayer::Stop()
{
    m_decoder->Stop();
    m_decoder->FreeMemory();
}

bool CQVVideoPlayer::GetNextImage(CQVBitmap& target)
{
    CQVBubble bubble;
    if (!IsRunning() || !m_decoder->GetOutput(0)->ReadNext(bubble, m_cursor))
        return false;
    if (bubble.GetType() == BubbleType::Bitmap)
        return CQVBubbleBitmap(bubble).GetImage(target);
    return bubble.GetType() == BubbleType::Jpeg && ShowJpeg(bubble, target);
}

bool CQVVideoPlayer::ShowJpeg(const CQVBubble& bubble, CQVBitmap& target)
{
    CQVJpeg jpeg;
    if (!CQVBubbleJpeg(bubble).GetImage(jpeg) || !jpeg.Decode(target))
        return false;

    constexpr uint64_t kWeightOfPast = 10;
    const uint64_t size = jpeg.GetSize();
    // The first size stands in for its own past, so the mean starts there; later, a mean of 30000
    // and a new 41000 give (300000 + 41000) / 11 = 31000.
    const uint64_t past = m_meanJpegSize == 0 ? size : m_meanJpegSize;
    m_meanJpegSize = static_cast<uint32_t>((past * kWeightOfPast + size) / (kWeightOfPast + 1));
    return true;
}

std::optional<uint32_t> CQVVideoPlayer::GetAverageFrameSize() const
{
    return IsRunning() ? std::optional(m_meanJpegSize) : std::nullopt;
}
