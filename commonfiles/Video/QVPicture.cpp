#include "Video/QVPicture.h"

#include "Video/Codecs/Ffmpeg.h"

#include <algorithm>
#include <cstring>
#include <list>

namespace
{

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
    constexpr int kNeutral = 1 << 16;
    const int* matrix = sws_getCoefficients(SWS_CS_DEFAULT);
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

    if (const auto found = std::ranges::find(recent, conversion, &Entry::first); found != recent.end())
        recent.splice(recent.begin(), recent, found);
    else
        recent.emplace_front(conversion, MakeScaler(conversion));
    if (recent.size() > kKept)
        recent.pop_back();
    return recent.front().second.get();
}

bool Scale(SwsContext& scaler, const AVFrame& source, uint8_t* pixels, int stride)
{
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
    if (size.width % kPixelsPerGroup == 0)
        return Scale(*scaler, source, target.GetPixels(), target.GetStride());

    const av::Owned<AVFrame> scratch = av::MakePicture(AV_PIX_FMT_BGR24, size.width + kPixelsPerGroup, size.height);
    if (!scratch || !Scale(*scaler, source, scratch->data[0], scratch->linesize[0]))
        return false;
    for (int y = 0; y < size.height; ++y)
        std::memcpy(target.GetRow(y), scratch->data[0] + static_cast<ptrdiff_t>(y) * scratch->linesize[0], 3 * size.width);
    return true;
}

} // namespace

TPicturePtr CQVPicture::Reduced(float factor) const
{
    const TImageSize size = GetReducedSize(m_size, factor);
    return IsSaneImageSize(size.width, size.height) ? std::make_shared<CQVPicture>(m_frame, size) : nullptr;
}

bool CQVPicture::ToBitmap(CQVBitmap& target, TImageSize size) const
{
    if (target.Create(size.width, size.height) && Convert(*m_frame, target))
        return true;
    target.Clear();
    return false;
}

std::shared_ptr<const CQVBitmap> CQVPicture::GetBitmap(TImageSize size) const
{
    const std::lock_guard lock(m_mutex);
    for (const auto& bitmap : m_bitmaps)
        if (TImageSize{bitmap->GetWidth(), bitmap->GetHeight()} == size)
            return bitmap;

    auto bitmap = std::make_shared<CQVBitmap>();
    return ToBitmap(*bitmap, size) ? m_bitmaps.emplace_back(std::move(bitmap)) : nullptr;
}
