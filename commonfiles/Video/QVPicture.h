// A decoded picture, still in the decoder's own format. Making one and handing it round copies no pixel; pixels are computed
// only for a reader who asks, in one pass, straight at the size asked. A JPEG counts as such a format: its pixels are decoded at
// the smallest scale of the codec that still gives the size asked, and then resampled. A picture never changes and outlives its
// decoder, so any number of threads may share it through a TPicturePtr. Its lock is a leaf.
#pragma once

#include "Video/QVBitmap.h"

#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;
class CQVJpeg;
class CQVPicture;
using TPicturePtr = std::shared_ptr<const CQVPicture>;

class CQVPicture
{
public:
    // `size` is the size at which readers see the picture, whatever the size at which it was coded.
    CQVPicture(std::shared_ptr<const AVFrame> frame, TImageSize size) : m_frame(std::move(frame)), m_size(size) {}
    CQVPicture(std::shared_ptr<const CQVJpeg> jpeg, TImageSize size) : m_jpeg(std::move(jpeg)), m_size(size) {}

    int GetWidth() const { return m_size.width; }
    int GetHeight() const { return m_size.height; }
    TImageSize GetImageSize() const { return m_size; }

    // The same picture at the size that CQVBitmap::Reduce would give, still unconverted. Null where Reduce would fail.
    TPicturePtr Reduced(float factor) const;

    // Converts into the caller's bitmap (3 bytes a pixel, automatic padding, nearest neighbour) and keeps nothing.
    [[nodiscard]] bool ToBitmap(CQVBitmap& target) const { return ToBitmap(target, m_size); }
    [[nodiscard]] bool ToBitmap(CQVBitmap& target, TImageSize size) const;

    // The same, for a picture with several readers: each size is converted once and lives as long as the picture. Null on
    // failure.
    std::shared_ptr<const CQVBitmap> GetBitmap() const { return GetBitmap(m_size); }
    std::shared_ptr<const CQVBitmap> GetBitmap(TImageSize size) const;

    // What CQVBitmap::ResizeToBuffer makes of GetBitmap(), into 3 x width x height bytes without padding, but straight from the
    // decoded planes: only the pixels that the resampling reads are converted. `work` is scratch memory worth keeping.
    [[nodiscard]] bool ToPacked(CQVBuffer& packed, TImageSize size, CQVBuffer& work) const;

private:
    bool JpegToBitmap(CQVBitmap& target, TImageSize size) const;

    // One of the two.
    std::shared_ptr<const AVFrame> m_frame;
    std::shared_ptr<const CQVJpeg> m_jpeg;
    TImageSize m_size;

    mutable std::mutex m_mutex;
    mutable std::vector<std::shared_ptr<const CQVBitmap>> m_bitmaps;
};
