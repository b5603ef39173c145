// The operations of CQVBitmap that move pixels to another grid.
#include "Video/QVBitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{

// Fixed sizes let the compiler replace the call by a move.
void CopyPixel(uint8_t* to, const uint8_t* from, int bytesPerPixel)
{
    if (bytesPerPixel == 3)
        std::memcpy(to, from, 3);
    else
        std::memcpy(to, from, 4);
}

struct Rotation
{
    double sine;
    double cosine;
};

// Exact for right angles, where a rounding error would cost a row or a column.
Rotation MakeRotation(float degrees)
{
    constexpr std::array kRightAngles{Rotation{0, 1}, Rotation{1, 0}, Rotation{0, -1}, Rotation{-1, 0}};
    // Brings the angle into 0 to below 360: -90 becomes 270. The outer fmod is needed for angles
    // that were not negative, and for tiny negative ones that round up to 360; either would index
    // past the table.
    const double angle = std::fmod(std::fmod(double{degrees}, 360) + 360, 360);
    if (std::fmod(angle, 90) == 0)
        return kRightAngles[static_cast<size_t>(angle / 90)];
    const double radians = angle * std::numbers::pi / 180;
    return {std::sin(radians), std::cos(radians)};
}

constexpr int kWeightBits = 8;
// The four weights of a tap add up to exactly this. A blended row therefore peaks at 255 * 256 =
// 65,280, which fits 16 bits.
constexpr int kWeightTotal = 1 << kWeightBits;

// The four source rows or columns that make one of the target, with their weights.
struct SplineTaps
{
    int index[4];
    uint16_t weight[4];
};

// Places the centre of the target pixel on the source axis and weighs the four neighbours by a
// cubic B-spline. For pixel 0 when 4 shrink to 2, the position is 0.5 * 4 / 2 - 0.5 = 0.5, which
// gives the indices 0, 0, 1, 2 and the weights 5, 123, 123, 5.
SplineTaps MakeSplineTaps(int targetIndex, int targetCount, int sourceCount)
{
    const double position = (targetIndex + 0.5) * sourceCount / targetCount - 0.5;
    const double base = std::floor(position);
    const double t = position - base;
    const double u = 1 - t;
    const auto fixed = [](double sixths) { return static_cast<uint16_t>(sixths * kWeightTotal / 6 + 0.5); };

    SplineTaps taps{{}, {fixed(u * u * u), 0, fixed(4 - 6 * u * u + 3 * u * u * u), fixed(t * t * t)}};
    // Takes the remainder rather than its own rounding, so that the sum is exact and flat areas
    // keep their brightness.
    taps.weight[1] = static_cast<uint16_t>(kWeightTotal - taps.weight[0] - taps.weight[2] - taps.weight[3]);
    for (int i = 0; i < 4; ++i)
        taps.index[i] = std::clamp(static_cast<int>(base) + i - 1, 0, sourceCount - 1);
    return taps;
}

// The vertical pass: mixes four rows byte by byte, alpha included, and leaves the sums scaled by
// 256 for BlendColumns.
void BlendRows(std::span<const uint8_t* const, 4> rows, int count, const uint16_t (&weight)[4], uint16_t* __restrict blended)
{
    for (int i = 0; i < count; ++i)
        blended[i] = static_cast<uint16_t>(rows[0][i] * weight[0] + rows[1][i] * weight[1] + rows[2][i] * weight[2] +
                                           rows[3][i] * weight[3]);
}

void BlendColumns(const uint16_t* row, int bytesPerPixel, std::span<const SplineTaps> columns, uint8_t* __restrict packed)
{
    // Both passes scale by 256, so the sum is shifted by 16 bits; adding half first rounds it. The
    // largest result is 255, so no clamp is needed.
    constexpr int kHalf = kWeightTotal * kWeightTotal / 2;
    for (const SplineTaps& taps : columns)
    {
        for (int channel = 0; channel < 3; ++channel)
        {
            int sum = kHalf;
            for (int i = 0; i < 4; ++i)
                sum += row[taps.index[i] * bytesPerPixel + channel] * taps.weight[i];
            *packed++ = static_cast<uint8_t>(sum >> (2 * kWeightBits));
        }
    }
}

std::vector<SplineTaps> MakeAxisTaps(int targetCount, int sourceCount)
{
    std::vector<SplineTaps> taps(targetCount);
    for (int i = 0; i < targetCount; ++i)
        taps[i] = MakeSplineTaps(i, targetCount, sourceCount);
    return taps;
}

// The indices that the taps read, ascending, each once.
std::vector<int> GetTapIndices(std::span<const SplineTaps> axis)
{
    std::vector<int> indices;
    for (const SplineTaps& taps : axis)
        indices.insert(indices.end(), std::begin(taps.index), std::end(taps.index));
    // Neighbouring taps overlap and clamped ones repeat, and unique drops only adjacent
    // duplicates, hence the sort.
    std::ranges::sort(indices);
    indices.erase(std::ranges::unique(indices).begin(), indices.end());
    return indices;
}

// Points the taps at the positions of their indices in `indices`.
void Renumber(std::span<SplineTaps> axis, std::span<const int> indices)
{
    for (SplineTaps& taps : axis)
        for (int& index : taps.index)
            index = static_cast<int>(std::ranges::lower_bound(indices, index) - indices.begin());
}

// `source` holds the pixels that the taps point at.
void Resample(const CQVBitmap& source, std::span<const SplineTaps> columns, std::span<const SplineTaps> rows, CQVBuffer& packed,
              CQVBuffer& work)
{
    const size_t packedStride = 3 * columns.size();
    packed.Resize(packedStride * rows.size(), false);
    const int count = source.GetWidth() * source.GetBytesPerPixel();
    // Scratch for a single blended row, overwritten for each target row.
    work.Resize(sizeof(uint16_t) * count, false);
    auto* blended = reinterpret_cast<uint16_t*>(work.GetData());
    for (size_t y = 0; y < rows.size(); ++y)
    {
        const SplineTaps& taps = rows[y];
        const std::array lines{source.GetRow(taps.index[0]), source.GetRow(taps.index[1]), source.GetRow(taps.index[2]),
                               source.GetRow(taps.index[3])};
        BlendRows(lines, count, taps.weight, blended);
        BlendColumns(blended, source.GetBytesPerPixel(), columns, packed.GetDataAt(y * packedStride));
    }
}

void PackRow(const uint8_t* row, int width, int bytesPerPixel, uint8_t* packed)
{
    if (bytesPerPixel == 3)
        std::memcpy(packed, row, 3 * width);
    else
        for (int x = 0; x < width; ++x)
            std::memcpy(packed + 3 * x, row + bytesPerPixel * x, 3);
}

} // namespace

int GetNearestIndex(int targetIndex, int targetCount, int sourceCount)
{
    // Integer form of (targetIndex + 0.5) * sourceCount / targetCount, rounded down: 9 pixels
    // shrunk to 3 pick 1, 4 and 7. The result stays below sourceCount for any valid target index.
    return static_cast<int>((2 * int64_t{targetIndex} + 1) * sourceCount / (2 * targetCount));
}

TImageSize GetReducedSize(TImageSize size, float factor)
{
    // Written as a negation so that NaN is refused too.
    if (!(factor >= 1) || size.width <= 0)
        return {};
    const auto width = static_cast<int>(static_cast<float>(size.width) / factor);
    // Follows the rounded width, not the factor: 640 x 480 by 3 gives 213 x 159, not 160.
    return {width, static_cast<int>(int64_t{size.height} * width / size.width)};
}

bool CQVBitmap::Reduce(float factor)
{
    const TImageSize size = GetReducedSize({m_width, m_height}, factor);
    return Resize(size.width, size.height);
}

bool CQVBitmap::Resize(int width, int height)
{
    if (!HasPixels() || width > m_width || height > m_height)
        return false;
    if (width == m_width && height == m_height)
        return true;

    // Built apart and swapped in at the end, so a failure leaves the bitmap untouched.
    CQVBitmap result;
    const int pixelSize = m_bytesPerPixel;
    if (!result.Create(width, height, kAutoPadding, pixelSize))
        return false;
    // The column choice is the same for each row, so it is worked out once.
    std::vector<int> offsets(width);
    for (int x = 0; x < width; ++x)
        offsets[x] = GetNearestIndex(x, width, m_width) * pixelSize;
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* from = GetRow(GetNearestIndex(y, height, m_height));
        uint8_t* to = result.GetRow(y);
        for (const int offset : offsets)
        {
            CopyPixel(to, from + offset, pixelSize);
            to += pixelSize;
        }
    }
    TakePixels(result);
    return true;
}

bool CQVBitmap::Rotate(float degrees)
{
    if (!HasPixels() || !std::isfinite(degrees))
        return false;
    if (degrees == 0)
        return true;

    const auto [sine, cosine] = MakeRotation(degrees);
    const double lastX = m_width - 1;
    const double lastY = m_height - 1;
    // The rotated corners, measured between pixel centres, bound the result; the + 1 below turns
    // the distance into a count. A 4 x 2 image turned by 90 degrees spans 0 to 1 across and -3 to
    // 0 down, hence 2 x 4.
    const auto [left, right] = std::minmax({0.0, lastX * cosine, lastY * sine, lastX * cosine + lastY * sine});
    const auto [top, bottom] = std::minmax({0.0, -lastX * sine, lastY * cosine, lastY * cosine - lastX * sine});

    CQVBitmap result;
    if (!result.Create(static_cast<int>(right - left) + 1, static_cast<int>(bottom - top) + 1, kAutoPadding, m_bytesPerPixel))
        return false;
    // Create leaves the pixels undefined, and the loop skips those without a source.
    result.m_data.Fill(0);
    for (int y = 0; y < result.m_height; ++y)
    {
        uint8_t* to = result.GetRow(y);
        for (int x = 0; x < result.m_width; ++x, to += m_bytesPerPixel)
        {
            // Works backwards from each target pixel to its source, so no holes appear; the 0.5
            // rounds to the nearest pixel. In the 4 x 2 example, target (0, 0) reads source (3,
            // 0), the top right corner.
            const double sourceX = (x + left) * cosine - (y + top) * sine + 0.5;
            const double sourceY = (x + left) * sine + (y + top) * cosine + 0.5;
            // Tested before the cast, which would turn -0.4 into a valid 0.
            if (sourceX >= 0 && sourceX < m_width && sourceY >= 0 && sourceY < m_height)
                CopyPixel(to, GetRow(static_cast<int>(sourceY)) + static_cast<int>(sourceX) * m_bytesPerPixel, m_bytesPerPixel);
        }
    }
    TakePixels(result);
    return true;
}

bool CQVBitmap::ResizeToBuffer(CQVBuffer& packed, int width, int height, CQVBuffer& work) const
{
    if (!HasPixels() || !IsSaneImageSize(width, height))
        return false;
    const size_t packedStride = size_t{3} * width;
    packed.Resize(packedStride * height, false);
    // Not just a shortcut: at whole positions the spline weighs 43, 170, 43 and 0, so resampling
    // would blur an image of unchanged size.
    if (width == m_width && height == m_height)
    {
        for (int y = 0; y < height; ++y)
            PackRow(GetRow(y), width, m_bytesPerPixel, packed.GetDataAt(y * packedStride));
        return true;
    }

    Resample(*this, MakeAxisTaps(width, m_width), MakeAxisTaps(height, m_height), packed, work);
    return true;
}

CQVSplineSamples::CQVSplineSamples(TImageSize from, TImageSize to) : m_from(from), m_to(to)
{
    if (!IsSaneImageSize(from.width, from.height) || !IsSaneImageSize(to.width, to.height))
        return;
    // Shrinking 100 columns to 10 reads four around each centre, so 40 columns are enough.
    m_columns = GetTapIndices(MakeAxisTaps(to.width, from.width));
    m_rows = GetTapIndices(MakeAxisTaps(to.height, from.height));
}

bool CQVSplineSamples::ResizeToBuffer(const CQVBitmap& samples, CQVBuffer& packed, CQVBuffer& work) const
{
    // Renumbered taps are positions in these lists, so a bitmap of another size would be read at
    // wrong places or past its end.
    if (m_columns.empty() || !samples.HasPixels() || samples.GetWidth() != std::ssize(m_columns) ||
        samples.GetHeight() != std::ssize(m_rows))
        return false;
    // With equal sizes the taps cover the whole grid, so `samples` is the complete image and gets
    // the plain copy.
    if (m_from == m_to)
        return samples.ResizeToBuffer(packed, m_to.width, m_to.height, work);

    // Positions and weights must come from the full grid; only then are the indices moved to the
    // smaller bitmap.
    std::vector<SplineTaps> columns = MakeAxisTaps(m_to.width, m_from.width);
    std::vector<SplineTaps> rows = MakeAxisTaps(m_to.height, m_from.height);
    Renumber(columns, m_columns);
    Renumber(rows, m_rows);
    Resample(samples, columns, rows, packed, work);
    return true;
}
