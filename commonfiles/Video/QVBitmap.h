// Uncompressed pixels: rows from top to bottom, each followed by its padding; blue, green, red and, in 4-byte pixels, alpha.
// Rectangles exclude their right and bottom edges. Nothing is logged. One thread at a time, as for every image.
#pragma once

#include "System/Values/Rect.h"
#include "Video/QVColor.h"
#include "Video/QVImage.h"

#include <vector>

struct TImageSize
{
    int width = 0;
    int height = 0;

    bool operator==(const TImageSize&) const = default;
};

// The size that CQVBitmap::Reduce gives: the width divided by the factor, the height in proportion. Zero for a factor below 1.
TImageSize GetReducedSize(TImageSize size, float factor);

// Of `sourceCount` pixels, the one under the centre of pixel `targetIndex` of `targetCount`: how shrinking by nearest neighbour
// picks.
int GetNearestIndex(int targetIndex, int targetCount, int sourceCount);

class CQVBitmap : public CQVImage
{
public:
    static constexpr int kAutoPadding = -1; // rows are padded to a multiple of 4 bytes
    static constexpr size_t kFileHeaderSize = 54;

    std::string_view GetClassName() const override { return "CQVBitmap"; }

    // The pixels are left undefined. An absurd size, or pixels of other than 3 or 4 bytes, leave the bitmap empty.
    bool Create(int width, int height, int rowPadding = kAutoPadding, int bytesPerPixel = 3);
    void CopyFrom(const CQVBitmap& other);
    void Clear() override;

    // The BMP form of docs/formats/images.md. Rows stay in file order, so a bottom-up file loads upside down.
    [[nodiscard]] bool Load(ByteSpan file) override;
    bool Save(CQVBuffer& file) const override;

    int GetRowPadding() const { return m_rowPadding; }
    int GetBytesPerPixel() const { return m_bytesPerPixel; }
    int GetStride() const { return m_bytesPerPixel * m_width + m_rowPadding; }
    uint8_t* GetRow(int y) { return GetPixels() + static_cast<ptrdiff_t>(y) * GetStride(); }
    const uint8_t* GetRow(int y) const { return GetPixels() + static_cast<ptrdiff_t>(y) * GetStride(); }
    TColor GetPixel(int x, int y) const; // black outside the bitmap

    // True when the bytes cover every row, which CQVImage::Copy and GetBuffer can undo.
    bool HasPixels() const;

    // These only shrink, by nearest neighbour. A failure leaves the bitmap as it was.
    bool Resize(int width, int height);
    bool Reduce(float factor);

    // Counter-clockwise, into a bitmap that holds the whole result; the new corners are black.
    bool Rotate(float degrees);

    bool Fill(TColor color);
    bool FillRect(TRect& rect, TColor color); // `rect` is clipped in place
    bool CopyRect(CQVBitmap& target, TRect rect) const;

    // A source that passes the right or bottom edge re-creates the bitmap, black, with the source in its bottom right corner.
    bool Paste(const CQVBitmap& source, int x, int y);

    // Resamples with a cubic B-spline into 3 x width x height bytes without padding. `work` is scratch memory worth keeping.
    bool ResizeToBuffer(CQVBuffer& packed, int width, int height, CQVBuffer& work) const;

private:
    TRect Clip(const TRect& rect) const;
    void TakePixels(CQVBitmap& other);

    int m_rowPadding = 0;
    int m_bytesPerPixel = 0;
};

// CQVBitmap::ResizeToBuffer for an image whose pixels cost something to make: of a `from` grid, the spline reads only some
// columns and rows, and resamples from a bitmap of just those pixels, whose column i is GetColumns()[i] of the grid and row j
// GetRows()[j]. The result is the same as from the whole grid. Empty lists for sizes that ResizeToBuffer refuses.
class CQVSplineSamples
{
public:
    CQVSplineSamples(TImageSize from, TImageSize to);

    const std::vector<int>& GetColumns() const { return m_columns; } // ascending, each once
    const std::vector<int>& GetRows() const { return m_rows; }

    bool ResizeToBuffer(const CQVBitmap& samples, CQVBuffer& packed, CQVBuffer& work) const;

private:
    TImageSize m_from;
    TImageSize m_to;
    std::vector<int> m_columns;
    std::vector<int> m_rows;
};
