/*
 * Live images go out as one whole JPEG or as JPEG tiles around what changed. Encode reduces the
 * image to at most 160 columns; EncodeChanges compares it with the reduced image before it,
 * collects rectangles in reduced coordinates, and scales those that are left up to full-size
 * tiles. The reduced image then becomes the next reference, also when it gave no tiles. m_tiles is
 * replaced and published just when there is something to send.
 */
#include "Video/Codecs/QVEncoderTOVUPEG.h"

#include "Video/Codecs/ChangeRects.h"
#include "Video/ImageDifference.h"

#include <algorithm>

namespace
{

constexpr int kComparedWidth = 160;
constexpr int kChangeThreshold = 14;
constexpr int kBlockSide = 8;

int GetScale(const CQVBitmap& image)
{
    // Rounded up, so that the reduced width never exceeds 160: 640 gives 4 and 160 columns, 641
    // gives 5 and 128.
    return (image.GetWidth() + kComparedWidth - 1) / kComparedWidth;
}

TImageSize GetComparedSize(const CQVBitmap& image)
{
    return {image.GetWidth() / GetScale(image), std::max(image.GetHeight() / GetScale(image), 1)};
}

// Eight cells a side, unless that makes them narrower than 40 pixels or wider than 120.
int GetRefreshGridSize(int imageWidth)
{
    // 200 pixels give 5 cells a side, 640 give 8, 1280 give 10.
    const int cells = imageWidth / 8 < 40 ? std::max(imageWidth / 40, 1) : 8;
    return imageWidth / cells > 120 ? imageWidth / 120 : cells;
}

void AddChangedPoints(const CQVBuffer& difference, TImageSize size, std::vector<TRect>& rects)
{
    // Three bytes a pixel, without padding between rows. The mean is cut to an integer, so the
    // three differences must add up to 45 or more.
    const uint8_t* pixel = difference.GetData();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x, pixel += 3)
            if ((pixel[0] + pixel[1] + pixel[2]) / 3 > kChangeThreshold)
                AddChangedPoint({x, y}, rects);
}

// At full size, with a margin of one block, on whole JPEG blocks; right and bottom are excluded.
TRect GetTileRect(const TRect& change, const CQVBitmap& image)
{
    // With scale 4, a change over the points 10 to 12 starts at (40 - 8) = 32 and ends at 48 + 8 =
    // 56, plus the block itself, 64. At the right edge of 640 pixels, point 159 has no room for
    // the margin and ends at 640.
    const int scale = GetScale(image);
    const auto start = [scale](int first) { return std::max(first * scale - kBlockSide, 0) / kBlockSide * kBlockSide; };
    const auto end = [scale](int last, int limit) {
        const int widened = last * scale + (last * scale + kBlockSide <= limit ? kBlockSide : 0);
        return std::min(widened / kBlockSide * kBlockSide + kBlockSide, limit);
    };
    return {start(change.left), start(change.top), end(change.right, image.GetWidth()), end(change.bottom, image.GetHeight())};
}

} // namespace

void CQVEncoderTOVUPEG::Reset(bool refresh)
{
    CQVEncoderBasic::Reset();
    m_refresh = refresh;
    m_refreshIndex = 0;
    // No image with pixels has this size, so the next one is sent whole.
    m_referenceSize = {};
    m_tiles.clear();
}

bool CQVEncoderTOVUPEG::Encode(const CQVBitmap& image, int quality, bool keyFrame)
{
    if (!image.HasPixels())
        return false;
    const TImageSize size{image.GetWidth(), image.GetHeight()};
    const TImageSize compared = GetComparedSize(image);
    // Needed for whole images too, as the next image is compared with it.
    image.ResizeToBuffer(m_reducedImage, compared.width, compared.height, m_work);

    const bool isSmall = size.width <= kComparedWidth && size.height <= kComparedWidth;
    std::vector<TJpegTile> tiles;
    if (keyFrame || isSmall || size != m_referenceSize)
    {
        // Returns before the reference is touched, so the next image is still compared with the
        // last one that was accepted.
        if (!tiles.emplace_back().jpeg.Encode(image, quality))
            return false;
    }
    else
        tiles = EncodeChanges(image, quality);

    m_referenceSize = size;
    // The old reference's memory serves the next reduction.
    m_reducedReference.Swap(m_reducedImage);
    if (!tiles.empty())
    {
        m_tiles = std::move(tiles);
        PublishResult();
    }
    return true;
}

std::vector<TJpegTile> CQVEncoderTOVUPEG::EncodeChanges(const CQVBitmap& image, int quality)
{
    const TImageSize compared = GetComparedSize(image);
    std::vector<TRect> changes;
    if (m_refresh)
        changes.push_back(NextRefreshCell(image.GetWidth(), compared));
    if (ComputeAbsDifference(compared.width, compared.height, m_reducedImage, m_reducedReference, m_difference))
        AddChangedPoints(m_difference, compared, changes);
    MergeChangeRects(changes);
    DropPointRects(changes);
    SortRectsByArea(changes);
    // Comes after the sorting, which thereby decides what is left out when there are more than
    // eight.
    changes.resize(std::min(changes.size(), kMaxTiles));

    std::vector<TJpegTile> tiles;
    for (const TRect& change : changes)
    {
        const TRect area = GetTileRect(change, image);
        TJpegTile tile{area.left, area.top};
        if (image.CopyRect(m_tilePixels, area) && tile.jpeg.Encode(m_tilePixels, quality))
            tiles.push_back(std::move(tile));
    }
    return tiles;
}

TRect CQVEncoderTOVUPEG::NextRefreshCell(int imageWidth, TImageSize reduced)
{
    const int grid = GetRefreshGridSize(imageWidth);
    // The modulo comes first because a smaller image may have a smaller grid. With a grid of 8 and
    // a reduced size of 160x120, index 9 is column 1 of row 1: from (20, 15) to (40, 30).
    const int index = m_refreshIndex % (grid * grid);
    m_refreshIndex = index + 1;
    const int left = index % grid * reduced.width / grid;
    const int top = index / grid * reduced.height / grid;
    return {left, top, left + reduced.width / grid, top + reduced.height / grid};
}

bool CQVEncoderTOVUPEG::GetFrame(std::vector<TJpegTile>& tiles, TFrameCounter& counter) const
{
    if (!TakeResult(counter))
        return false;
    tiles = m_tiles;
    return true;
}
