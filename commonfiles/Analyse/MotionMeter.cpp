/*
 * Turns the images that are due into small thumbnails and measures the masked difference between
 * the last two. Measure has TakeImage fetch and shrink an image, which moves the former current
 * thumbnail to previous, and then renders the mask at the thumbnail's size. The difference stays
 * in the object, so MakePreview paints the last measure and needs one before it has anything to
 * show.
 */
#include "Analyse/MotionMeter.h"

#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "System/Buffer/ByteIO.h"
#include "System/QVTime.h"
#include "Video/ImageDifference.h"
#include "Video/QVPicture.h"

namespace
{

constexpr int kMostColumns = 45;

TImageSize GetThumbnailSize(int width, int height)
{
    // Rounded up, so that the width never passes 45 columns: 640 by 480 gives 684 / 45 = 15, hence
    // 42 by 32. A very flat picture still keeps one row.
    const int factor = std::max(1, (width + kMostColumns - 1) / kMostColumns);
    return {width / factor, std::max(1, height / factor)};
}

} // namespace

void MotionMeter::Reset()
{
    // A zero time makes the next image due at once, and an empty size makes it the reference. The
    // mask stays, as it is a setting.
    m_current = {};
    m_previous = {};
    m_imageSize = {};
}

bool MotionMeter::TakeImage(CQVBubbleImageBuffer& images, uint32_t intervalMs)
{
    // Asked every time, because the buffer forgets its depths when its pipeline restarts.
    images.SetDepth(1, 1);

    // After the clock was set back, waiting for the last image's time to come round again would blind the detection.
    const bool clockWentBack = GetCurrentFileTime() < m_current.time;
    // At least one unit, so that an interval of 0 still asks for a time past the last image.
    const uint64_t spacing = std::max<uint64_t>(1, MillisecondsToFileTime(intervalMs));
    uint64_t time = clockWentBack ? 0 : m_current.time + spacing;

    CQVBubble delayed;
    // The call puts the found image's time into time. When that is the last image's own, there is
    // nothing new to measure.
    if (!images.GetDelayed(this, time, delayed, spacing) || time == m_current.time)
        return false;

    // A decoded picture goes straight from its planes to the thumbnail.
    const CQVBubbleBitmap bitmap(delayed);
    const TPicturePtr picture = bitmap.GetPicture();
    const std::shared_ptr<const CQVBitmap> pixels = picture ? nullptr : bitmap.GetBitmap();
    if (!picture && !pixels)
        return false;
    const TImageSize size = picture ? picture->GetImageSize() : TImageSize{pixels->GetWidth(), pixels->GetHeight()};
    const TImageSize thumbnail = GetThumbnailSize(size.width, size.height);
    if (!(picture ? picture->ToPacked(m_thumbnail, thumbnail, m_work)
                  : pixels->ResizeToBuffer(m_thumbnail, thumbnail.width, thumbnail.height, m_work)))
        return false;

    // Compares the full sizes, because different ones can share a thumbnail size: 640 by 480 and
    // 641 by 480 both give 42 by 32. The state changes only from here on, so a failed conversion
    // leaves the last two images as they were.
    m_isReference = std::exchange(m_imageSize, size) != size;
    std::swap(m_current, m_previous);
    m_current.time = time;
    m_current.size = thumbnail;
    // The pixels move by swaps alone: the oldest buffer ends up in m_thumbnail, and its memory
    // serves the next image.
    std::swap(m_current.pixels, m_thumbnail);
    return true;
}

std::optional<int> MotionMeter::Measure(CQVBubbleImageBuffer& images, uint32_t intervalMs)
{
    if (!TakeImage(images, intervalMs))
        return std::nullopt;
    const auto [width, height] = m_current.size;
    m_mask.Render(width, height, m_maskPixels);

    TColor maxima{};
    // A reference is compared with itself, which gives level 0. The previous thumbnail may have
    // another size or be empty, and must not be read here.
    const CQVBuffer& before = m_isReference ? m_current.pixels : m_previous.pixels;
    if (!ComputeMaskedDifference(width, height, m_current.pixels, before, m_maskPixels, m_difference, maxima))
        return std::nullopt;
    m_level = GetColorMean(maxima);
    return m_level;
}

CQVBuffer MotionMeter::MakePreview(int threshold) const
{
    CQVBitmap map;
    CQVBuffer file;
    // When the map cannot be drawn, the file stays empty and the record is just the level and a
    // length of 0.
    if (DrawDifferenceMap(m_current.size.width, m_current.size.height, threshold, m_difference, map))
        map.Save(file);
    CQVBuffer record;
    ByteWriter(record).U32(m_level).U32(file.GetSize()).Bytes(file);
    return record;
}
