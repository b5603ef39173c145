/*
 * Turns a picture held as an MxPEG picture, a JPEG or a decoded frame into bitmaps of a requested
 * size. Frames go through swscale, with a few scalers kept by each thread, and the other two
 * through the JPEG decoder at the smallest scale that is large enough. GetBitmap keeps its results
 * under a mutex, while ToPacked writes into the caller's buffer and takes shortcuts that avoid
 * converting pixels it doesn't need. Reduced makes another picture of the same source with a
 * smaller size, and the pixels are scaled only when someone asks for them.
 */
#include "Video/QVPicture.h"

#include "Video/Codecs/Ffmpeg.h"
#include "Video/Codecs/QVMxPEGPicture.h"
#include "Video/QVJpeg.h"

#include <algorithm>
#include <cstring>
#include <list>

namespace
{

// The key under which a scaler is kept. Whatever MakeScaler depends on must be a member, or a
// scaler made for other settings would be reused.
struct Conversion
{
    TImageSize from;
    int format;
    bool fullRange;
    TImageSize to;

    bool operator==(const Conversion&) const = default;
};

av::Owned<SwsContext> MakeScaler(const Conversion& conversion)
{
    av::Owned<SwsContext> scaler(sws_getContext(conversion.from.width, conversion.from.height,
                                                static_cast<AVPixelFormat>(conversion.format), conversion.to.width,
                                                conversion.to.height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
    // Contrast and saturation are 16.16 fixed point, so this is 1.0 and changes nothing.
    constexpr int kNeutral = 1 << 16;
    const int* matrix = sws_getCoefficients(SWS_CS_DEFAULT);
    // Passes the full-range flag for both source and output, with the same matrix on each side.
    if (scaler && conversion.fullRange)
        sws_setColorspaceDetails(scaler.get(), matrix, 1, matrix, 1, 0, kNeutral, kNeutral);
    return scaler;
}

// A scaler costs more to make than to run and serves one thread at a time, so each thread keeps the few that it used last.
SwsContext* GetScaler(const Conversion& conversion)
{
    using Entry = std::pair<Conversion, av::Owned<SwsContext>>;
    constexpr size_t kKept = 4;
    thread_local std::list<Entry> recent;

    // The entry used last is always at the front, so the back is the one to drop. With A, B, C, D
    // kept and E requested, E, A, B, C remain. A scaler that could not be made is kept as null,
    // and the same request then fails without another attempt.
    if (const auto found = std::ranges::find(recent, conversion, &Entry::first); found != recent.end())
        recent.splice(recent.begin(), recent, found);
    else
        recent.emplace_front(conversion, MakeScaler(conversion));
    if (recent.size() > kKept)
        recent.pop_back();
    // The list still owns the scaler. Use the pointer at once, as later requests on this thread
    // may drop it.
    return recent.front().second.get();
}

bool Scale(SwsContext& scaler, const AVFrame& source, uint8_t* pixels, int stride)
{
    // BGR24 is packed into one plane, so the other three pointers and strides stay zero.
    uint8_t* const planes[4]{pixels};
    const int strides[4]{stride};
    return sws_scale(&scaler, source.data, source.linesize, 0, source.height, planes, strides) > 0;
}

bool Convert(const AVFrame& source, CQVBitmap& target)
{
    const TImageSize size{target.GetWidth(), target.GetHeight()};
    SwsContext* scaler = GetScaler({{source.width, source.height}, source.format, source.color_range == AVCOL_RANGE_JPEG, size});
    if (!scaler)
        return false;

    // swscale writes whole groups of pixels, so only rows that end on one can take them directly.
    constexpr int kPixelsPerGroup = 16;
    // A width of 1920 is 120 whole groups and is written directly. A width of 1000 leaves 8 pixels
    // over and takes the detour below.
    if (size.width % kPixelsPerGroup == 0)
        return Scale(*scaler, source, target.GetPixels(), target.GetStride());

    // One group wider than needed, so the overrun lands in the scratch picture and not behind the
    // target's rows.
    const av::Owned<AVFrame> scratch = av::MakePicture(AV_PIX_FMT_BGR24, size.width + kPixelsPerGroup, size.height);
    if (!scratch || !Scale(*scaler, source, scratch->data[0], scratch->linesize[0]))
        return false;
    // Copied row by row because the two strides can differ, and only the real width is taken.
    for (int y = 0; y < size.height; ++y)
        std::memcpy(target.GetRow(y), scratch->data[0] + static_cast<ptrdiff_t>(y) * scratch->linesize[0], 3 * size.width);
    return true;
}

// The colours that swscale gives a pixel of 4:2:0 (ITU-R BT.601), in 16-bit fixed point.
class YuvToBgr
{
public:
    // With limited range, black is 16 and luma is stretched by 76309 / 65536, about 1.164. With
    // full range, black is 0 and the factor is exactly 1.
    explicit YuvToBgr(bool fullRange)
        : m_black(fullRange ? 0 : 16), m_y(fullRange ? 65536 : 76309), m_rv(fullRange ? 91881 : 104597),
          m_gu(fullRange ? 22554 : 25675), m_gv(fullRange ? 46802 : 53279), m_bu(fullRange ? 116130 : 132201)
    {
    }

    void operator()(int y, int u, int v, uint8_t* bgr) const
    {
        // Adding half of 65536 before the shift rounds to the nearest value, and the clamp catches
        // colours outside the range. At limited range, luma 235 with neutral chroma gives 76309 *
        // 219 = 16711671, which rounds to 255.
        const auto channel = [](int fixed) { return static_cast<uint8_t>(std::clamp((fixed + 32768) >> 16, 0, 255)); };
        const int luma = m_y * (y - m_black);
        bgr[0] = channel(luma + m_bu * (u - 128));
        bgr[1] = channel(luma - m_gu * (u - 128) - m_gv * (v - 128));
        bgr[2] = channel(luma + m_rv * (v - 128));
    }

private:
    int m_black, m_y, m_rv, m_gu, m_gv, m_bu;
};

// The pixels that `grid` lists of the picture seen at `size`, each taken where swscale's nearest neighbour takes it: the luma
// under the centre of the pixel, the chroma under the centre of a chroma grid as high as the target and, unless the target's
// width is odd, half as wide.
bool Sample420(const AVFrame& frame, TImageSize size, const CQVSplineSamples& grid, CQVBitmap& samples)
{
    // Other pixel formats are refused, and ToPacked then converts the whole picture instead.
    if ((frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P) ||
        !samples.Create(static_cast<int>(grid.GetColumns().size()), static_cast<int>(grid.GetRows().size())))
        return false;
    const YuvToBgr convert(frame.format == AV_PIX_FMT_YUVJ420P || frame.color_range == AVCOL_RANGE_JPEG);
    // Rounds up, since a frame of odd size has a chroma sample for its last single column or row:
    // 5 columns have 3.
    const auto half = [](int count) { return (count + 1) / 2; };
    const bool halfChroma = size.width % 2 == 0;
    // The source columns are the same for every row, so they are worked out once.
    std::vector<std::pair<int, int>> columns; // luma, chroma
    for (const int x : grid.GetColumns())
        columns.emplace_back(GetNearestIndex(x, size.width, frame.width),
                             halfChroma ? GetNearestIndex(x / 2, size.width / 2, half(frame.width))
                                        : GetNearestIndex(x, size.width, half(frame.width)));
    for (int row = 0; row < samples.GetHeight(); ++row)
    {
        const int y = grid.GetRows()[row];
        const uint8_t* luma = frame.data[0] + ptrdiff_t{GetNearestIndex(y, size.height, frame.height)} * frame.linesize[0];
        const ptrdiff_t chromaRow = GetNearestIndex(y, size.height, half(frame.height));
        const uint8_t* blue = frame.data[1] + chromaRow * frame.linesize[1];
        const uint8_t* red = frame.data[2] + chromaRow * frame.linesize[2];
        uint8_t* to = samples.GetRow(row);
        for (const auto& [x, chroma] : columns)
        {
            convert(luma[x], blue[chroma], red[chroma], to);
            to += 3;
        }
    }
    return true;
}

// From 4:4:4 at full range, as a JPEG decoder converts.
bool ConvertEighth(const AVFrame& frame, CQVBitmap& target)
{
    // The loops read one chroma sample for each luma sample, so all three planes must have the
    // full size.
    if (!target.Create(frame.width, frame.height))
        return false;
    const YuvToBgr convert(true);
    for (int y = 0; y < frame.height; ++y)
    {
        const uint8_t* luma = frame.data[0] + ptrdiff_t{y} * frame.linesize[0];
        const uint8_t* blue = frame.data[1] + ptrdiff_t{y} * frame.linesize[1];
        const uint8_t* red = frame.data[2] + ptrdiff_t{y} * frame.linesize[2];
        uint8_t* to = target.GetRow(y);
        for (int x = 0; x < frame.width; ++x, to += 3)
            convert(luma[x], blue[x], red[x], to);
    }
    return true;
}

// The smallest of the codec's scales whose picture is at least as large as asked.
int ChooseJpegScale(const CQVJpeg& jpeg, TImageSize size)
{
    // Rounds up as the codec does: a side of 1921 at scale 1 is 961.
    const auto scaled = [](int side, int scale) { return (side + (1 << scale) - 1) >> scale; };
    int scale = 0;
    // For 1920x1080 and a request of 400x200, 960x540 and 480x270 are large enough but 240x135 is
    // not, so the result is 2. A request larger than the file stays at scale 0.
    while (scale < CQVJpeg::kMaxScale && scaled(jpeg.GetWidth(), scale + 1) >= size.width &&
           scaled(jpeg.GetHeight(), scale + 1) >= size.height)
        ++scale;
    return scale;
}

} // namespace

// Shares the source and does no pixel work. The result is null when the reduced size is not a sane
// one, for instance when a side falls to 0.
TPicturePtr CQVPicture::Reduced(float factor) const
{
    const TImageSize size = GetReducedSize(m_size, factor);
    if (!IsSaneImageSize(size.width, size.height))
        return nullptr;
    if (m_mxpeg)
        return std::make_shared<CQVPicture>(m_mxpeg, size);
    return m_jpeg ? std::make_shared<CQVPicture>(m_jpeg, size) : std::make_shared<CQVPicture>(m_frame, size);
}

std::shared_ptr<const CQVJpeg> CQVPicture::GetCodedJpeg() const
{
    return m_mxpeg ? m_mxpeg->GetJpeg() : m_jpeg;
}

bool CQVPicture::IsUncodedJpeg() const
{
    return m_mxpeg && m_mxpeg->GetSize() == m_size;
}

std::shared_ptr<const CQVJpeg> CQVPicture::GetJpeg() const
{
    std::shared_ptr<const CQVJpeg> jpeg = m_frame ? nullptr : GetCodedJpeg();
    // A reduced picture still shares the JPEG at its original size, which must not be handed out
    // as if it were the smaller one.
    return jpeg && TImageSize{jpeg->GetWidth(), jpeg->GetHeight()} == m_size ? jpeg : nullptr;
}

bool CQVPicture::ToBitmap(CQVBitmap& target, TImageSize size) const
{
    if (m_frame ? target.Create(size.width, size.height) && Convert(*m_frame, target) : JpegToBitmap(target, size))
        return true;
    // A failed conversion may leave a bitmap that is already created but only partly filled.
    target.Clear();
    return false;
}

bool CQVPicture::JpegToBitmap(CQVBitmap& target, TImageSize size) const
{
    const std::shared_ptr<const CQVJpeg> jpeg = GetCodedJpeg();
    if (!jpeg || !jpeg->Decode(target, ChooseJpegScale(*jpeg, size)))
        return false;
    // The decoder offers only four sizes, so the rest of the way is a resize, skipped when the
    // scale hits the size exactly.
    return TImageSize{target.GetWidth(), target.GetHeight()} == size || target.Resize(size.width, size.height);
}

std::shared_ptr<const CQVBitmap> CQVPicture::GetBitmap(TImageSize size) const
{
    // Held during the conversion too, so a second thread that wants the same size waits and finds
    // the finished bitmap instead of converting again.
    const std::lock_guard lock(m_mutex);
    for (const auto& bitmap : m_bitmaps)
        if (TImageSize{bitmap->GetWidth(), bitmap->GetHeight()} == size)
            return bitmap;

    auto bitmap = std::make_shared<CQVBitmap>();
    // Only a success is stored, so a failed size is tried afresh at the next call.
    return ToBitmap(*bitmap, size) ? m_bitmaps.emplace_back(std::move(bitmap)) : nullptr;
}

bool CQVPicture::ToPacked(CQVBuffer& packed, TImageSize size, CQVBuffer& work) const
{
    // What fits in an eighth of an MxPEG picture needs none of its AC coefficients, nor any coding.
    if (m_mxpeg)
    {
        // When there is no eighth, or it is smaller than the request, control falls through to the
        // JPEG path. A 160x120 eighth serves up to 160x120, and 200x150 goes on.
        const std::shared_ptr<const AVFrame> eighth = m_mxpeg->GetEighth();
        thread_local CQVBitmap scaled;
        if (eighth && size.width <= eighth->width && size.height <= eighth->height)
            return ConvertEighth(*eighth, scaled) && scaled.ResizeToBuffer(packed, size.width, size.height, work);
    }
    if (!m_frame)
    {
        const std::shared_ptr<const CQVJpeg> jpeg = GetCodedJpeg();
        thread_local CQVBitmap scaled;
        return jpeg && jpeg->Decode(scaled, ChooseJpegScale(*jpeg, size)) &&
               scaled.ResizeToBuffer(packed, size.width, size.height, work);
    }
    // The grid lists the source columns and rows that the resize will read, so only the pixels
    // where they cross are converted.
    const CQVSplineSamples grid(m_size, size);
    thread_local CQVBitmap samples; // kept for its memory, as each thread keeps its scalers
    if (Sample420(*m_frame, m_size, grid, samples))
        return grid.ResizeToBuffer(samples, packed, work);
    // The slower way, for frames that Sample420 does not take.
    CQVBitmap whole;
    return ToBitmap(whole) && whole.ResizeToBuffer(packed, size.width, size.height, work);
}
