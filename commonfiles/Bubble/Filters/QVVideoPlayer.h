// A live picture of a stream for the configuration pages. Decoding runs on the thread of a filter that the player owns, and that
// stops as it is deleted; the page that owns the player calls all of it from its own thread, and asks for the next image at each
// tick of its timer.
#pragma once

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"

class CQVBitmap;

class CQVVideoPlayer : public CQVObject
{
public:
    std::string_view GetClassName() const override { return "CQVVideoPlayer"; }

    // The settings are those of CQVBubbleFilterVideoDecoder::Configure. They take effect at the next start.
    void SetSource(DistributorPtr source, int speedMode, int width, int height, int divisor);

    bool Start(); // false without a source
    void Stop();
    bool IsRunning() const { return m_decoder->IsStarted(); }

    // The images come in order. False when there is no new one.
    [[nodiscard]] bool GetNextImage(CQVBitmap& target);

    // The running mean of the JPEG images' sizes, in bytes: 0 before the first, nothing while stopped.
    std::optional<uint32_t> GetAverageFrameSize() const;

private:
    bool ShowJpeg(const CQVBubble& bubble, CQVBitmap& target);

    DistributorPtr m_source;
    int m_speedMode = 0;
    int m_width = 0;
    int m_height = 0;
    int m_divisor = 0;

    const std::unique_ptr<CQVBubbleFilterVideoDecoder> m_decoder = std::make_unique<CQVBubbleFilterVideoDecoder>();
    CQVRingCursor m_cursor;
    uint32_t m_meanJpegSize = 0;
};
