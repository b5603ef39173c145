// Measures how much a picture changes inside a mask, on thumbnails of at most 45 columns. Its filter owns and locks it.
// No thread of its own: the filter's thread, which measures, and those that set the mask both use it under that lock.
#pragma once

#include "System/Values/QVMask.h"
#include "Video/QVBitmap.h"

#include <optional>

class CQVBubbleImageBuffer;

class MotionMeter
{
public:
    struct TThumbnail
    {
        uint64_t time = 0;
        TImageSize size;
        CQVBuffer pixels; // three bytes each, without padding
    };

    CQVMask& GetMask() { return m_mask; }
    const CQVMask& GetMask() const { return m_mask; }
    void Reset();

    // The level, 0 to 255, of the next image that is due; nothing when there is none yet. The first image, and one of another
    // size, only become the reference: their level is 0.
    std::optional<int> Measure(CQVBubbleImageBuffer& images, uint32_t intervalMs);

    // The two images of the last measure.
    const TThumbnail& GetCurrent() const { return m_current; }
    const TThumbnail& GetPrevious() const { return m_previous; }

    // The level, a length and a BMP file that paints the last difference against the threshold.
    CQVBuffer MakePreview(int threshold) const;

private:
    bool TakeImage(CQVBubbleImageBuffer& images, uint32_t intervalMs);

    CQVMask m_mask;
    TThumbnail m_current;
    TThumbnail m_previous;
    int m_level = 0;
    CQVBuffer m_difference;
    bool m_isReference = true;

    TImageSize m_imageSize; // of the last image, before it became a thumbnail

    // Kept for their memory.
    CQVBuffer m_thumbnail; // the next one, until it is made
    CQVBuffer m_maskPixels;
    CQVBuffer m_work;
};
