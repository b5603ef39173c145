/*
 * Creates, loads, saves, fills, crops and pastes uncompressed bitmaps. Rows are reached through
 * GetRow, whose stride comes from width, pixel size and padding, so these must change together
 * with the buffer; Create, Load and TakePixels see to that. Operations that touch pixels ask
 * HasPixels first, because the buffer can also be changed through the base class, without these
 * fields.
 */
#include "Video/QVBitmap.h"

#include "System/Buffer/ByteIO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr std::string_view kFileSignature = "BM";
constexpr uint32_t kInfoHeaderSize = 40;

int64_t AutomaticPadding(int64_t rowBytes)
{
    // Gives the bytes missing to the next multiple of 4: a row of 10 bytes gets -10 & 3 = 2, a row
    // of 12 gets 0.
    return -rowBytes & 3;
}

} // namespace

bool CQVBitmap::Create(int width, int height, int rowPadding, int bytesPerPixel)
{
    if (!IsSaneImageSize(width, height) || (bytesPerPixel != 3 && bytesPerPixel != 4) || rowPadding > kMaxImageSide)
    {
        Clear();
        return false;
    }
    const int rowBytes = bytesPerPixel * width;
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel;
    // Any negative padding means automatic, not just kAutoPadding.
    m_rowPadding = rowPadding < 0 ? static_cast<int>(AutomaticPadding(rowBytes)) : rowPadding;
    m_data.Resize(static_cast<size_t>(GetStride()) * height, false);

    // The padding goes into files and to clients, and must not carry what the memory held before.
    for (int y = 0; m_rowPadding != 0 && y < height; ++y)
        std::memset(GetRow(y) + rowBytes, 0, m_rowPadding);
    return true;
}

void CQVBitmap::CopyFrom(const CQVBitmap& other)
{
    // Copy belongs to the base class and does not know the two fields that this class adds.
    Copy(other);
    m_rowPadding = other.m_rowPadding;
    m_bytesPerPixel = other.m_bytesPerPixel;
}

// Swaps the buffers instead of copying pixels. Afterwards `other` holds the old buffer under its
// own unchanged sizes, so it is fit only to be dropped.
void CQVBitmap::TakePixels(CQVBitmap& other)
{
    m_width = other.m_width;
    m_height = other.m_height;
    m_rowPadding = other.m_rowPadding;
    m_bytesPerPixel = other.m_bytesPerPixel;
    m_data.Swap(other.m_data);
}

void CQVBitmap::Clear()
{
    CQVImage::Clear();
    m_rowPadding = 0;
    m_bytesPerPixel = 0;
}

bool CQVBitmap::HasPixels() const
{
    // More bytes than needed are fine: Load keeps whatever follows the last row.
    return m_width > 0 && m_height > 0 && m_bytesPerPixel != 0 && GetSize() >= static_cast<size_t>(GetStride()) * m_height;
}

bool CQVBitmap::Load(ByteSpan file)
{
    Clear();
    ByteReader reader(file);
    const std::string_view signature = reader.Text(kFileSignature.size());
    reader.Skip(12); // file size, reserved, offset of the pixels
    const uint32_t infoSize = reader.U32();
    const int64_t width = reader.I32();
    // Widened first, because the smallest 32-bit value has no positive counterpart in 32 bits.
    const int64_t height = std::abs(int64_t{reader.I32()});
    const uint16_t planes = reader.U16();
    const uint16_t bitCount = reader.U16();
    const uint32_t compression = reader.U32();
    const int64_t imageSize = reader.U32();
    // Skips the resolution and palette fields; the pixels are taken to start right after the
    // headers.
    reader.Seek(kFileHeaderSize);
    if (!reader.Ok() || signature != kFileSignature || infoSize != kInfoHeaderSize || planes != 1 || compression != 0 ||
        (bitCount != 24 && bitCount != 32) || !IsSaneImageSize(width, height))
        return false;

    const int64_t rowBytes = bitCount / 8 * width;
    // A stated image size reveals the padding: 5 pixels of 3 bytes in 2 rows with size 32 give 32
    // / 2 - 15 = 1. A size too small for the rows gives a negative padding and is refused below.
    const int64_t padding = imageSize == 0 ? AutomaticPadding(rowBytes) : imageSize / height - rowBytes;
    if (padding < 0 || padding > kMaxImageSide || !reader.CanHold(height, rowBytes + padding))
        return false;

    // The fields are set only after the last check, so a refused file leaves the bitmap empty.
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_bytesPerPixel = bitCount / 8;
    m_rowPadding = static_cast<int>(padding);
    m_data.SetData(reader.Rest());
    return true;
}

bool CQVBitmap::Save(CQVBuffer& file) const
{
    file.Clear();
    if (!IsValid())
        return false;
    file.Reserve(kFileHeaderSize + GetSize());
    ByteWriter writer(file);
    writer.Text(kFileSignature).U32(kFileHeaderSize + GetSize()).Zeros(4).U32(kFileHeaderSize);
    // The negative height marks rows stored from top to bottom. The image size is written out so
    // that Load can recover a padding other than the automatic one.
    writer.U32(kInfoHeaderSize).I32(m_width).I32(-m_height).U16(1).U16(8 * m_bytesPerPixel).U32(0).U32(GetStride() * m_height);
    writer.Zeros(16).Bytes(m_data);
    return true;
}

TColor CQVBitmap::GetPixel(int x, int y) const
{
    if (!HasPixels() || !RectContainsPoint({0, 0, m_width - 1, m_height - 1}, {x, y}))
        return kColorBlack;
    const uint8_t* pixel = GetRow(y) + x * m_bytesPerPixel;
    return MakeColor(pixel[2], pixel[1], pixel[0]);
}

TRect CQVBitmap::Clip(const TRect& rect) const
{
    return {std::clamp(rect.left, 0, m_width), std::clamp(rect.top, 0, m_height), std::clamp(rect.right, 0, m_width),
            std::clamp(rect.bottom, 0, m_height)};
}

bool CQVBitmap::Fill(TColor color)
{
    TRect whole{0, 0, m_width, m_height};
    return FillRect(whole, color);
}

bool CQVBitmap::FillRect(TRect& rect, TColor color)
{
    // Clipped before the checks, so the caller's rectangle changes even when nothing is filled. On
    // a width of 100, columns 90 to 120 become 90 to 100.
    rect = Clip(rect);
    if (!HasPixels() || rect.Width() <= 0 || rect.Height() <= 0)
        return false;

    // The fourth byte is opaque alpha; with 3-byte pixels the copy stops before it.
    const uint8_t opaquePixel[]{ColorBlue(color), ColorGreen(color), ColorRed(color), 0xFF};
    const int offset = rect.left * m_bytesPerPixel;
    uint8_t* firstRow = GetRow(rect.top) + offset;
    for (int x = 0; x < rect.Width(); ++x)
        std::memcpy(firstRow + x * m_bytesPerPixel, opaquePixel, m_bytesPerPixel);
    for (int y = rect.top + 1; y < rect.bottom; ++y)
        std::memcpy(GetRow(y) + offset, firstRow, rect.Width() * m_bytesPerPixel);
    return true;
}

bool CQVBitmap::CopyRect(CQVBitmap& target, TRect rect) const
{
    // Create would replace the pixels still to be read, so a copy serves as the source.
    if (&target == this)
        return CQVBitmap(*this).CopyRect(target, rect);

    NormalizeRect(rect);
    rect = Clip(rect);
    if (!HasPixels() || !target.Create(rect.Width(), rect.Height(), kAutoPadding, m_bytesPerPixel))
        return false;
    for (int y = 0; y < rect.Height(); ++y)
        std::memcpy(target.GetRow(y), GetRow(rect.top + y) + rect.left * m_bytesPerPixel, rect.Width() * m_bytesPerPixel);
    return true;
}

bool CQVBitmap::Paste(const CQVBitmap& source, int x, int y)
{
    // In 64 bits, a large x or y cannot wrap round to a small sum.
    const int64_t right = int64_t{x} + source.m_width;
    const int64_t bottom = int64_t{y} + source.m_height;
    if (&source == this || !source.HasPixels() || source.m_bytesPerPixel != m_bytesPerPixel || x < 0 || y < 0 ||
        !IsSaneImageSize(right, bottom))
        return false;

    if (!HasPixels() || right > m_width || bottom > m_height)
    {
        // The old pixels are lost, and the new size comes from the source alone: 50 x 50 pasted at
        // (80, 0) into 100 x 100 gives 130 x 50.
        Create(static_cast<int>(right), static_cast<int>(bottom), kAutoPadding, m_bytesPerPixel);
        m_data.Fill(0);
    }
    for (int row = 0; row < source.m_height; ++row)
        std::memcpy(GetRow(y + row) + x * m_bytesPerPixel, source.GetRow(row), source.m_width * m_bytesPerPixel);
    return true;
}
