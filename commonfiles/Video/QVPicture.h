// A decoded picture, still in the decoder's own format. Making one and handing it round copies no pixel; pixels are computed
// only for a reader who asks, in one pass, straight at the size asked. A JPEG counts as such a format: its pixels are decoded at
// the smallest scale of the codec that still gives the size asked, and then resampled. So does an MxPEG picture, which is coded
// as a JPEG only for a reader who needs more than its eighth: that it takes from the DC coefficients. A picture never changes and
// outlives its decoder, so any number of threads may share it through a TPicturePtr. Its lock is a leaf.
#pragma once

#include "Video/QVBitmap.h"

#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;
class CQVJpeg;
class CQVMxPEGPicture;
class CQVPicture;
using TPicturePtr = std::shared_ptr<const CQVPicture>;

class CQVPicture
{
public:
    // `size` is the size at which readers see the picture, whatever the size at which it was coded.
    CQVPicture(std::shared_ptr<const AVFrame> frame, TImageSize size) : m_frame(std::move(frame)), m_size(size) {}
    CQVPicture(std::shared_ptr<const CQVJpeg> jpeg, TImageSize size) : m_jpeg(std::move(jpeg)), m_size(size) {}
    CQVPicture(std::shared_ptr<const CQVMxPEGPicture> mxpeg, TImageSize size) : m_mxpeg(std::move(mxpeg)), m_size(size) {}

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

    // For a picture that is a JPEG file seen at its own size, that file: an MxPEG picture is coded now, if no reader had it
    // coded before. Null for any other, and when the file does not load.
    std::shared_ptr<const CQVJpeg> GetJpeg() const;
    bool IsUncodedJpeg() const; // whether GetJpeg would code the file, or has coded it for an earlier reader

private:
    std::shared_ptr<const CQVJpeg> GetCodedJpeg() const; // at any size
    bool JpegToBitmap(CQVBitmap& target, TImageSize size) const;

    // One of the three.
    std::shared_ptr<const AVFrame> m_frame;
    std::shared_ptr<const CQVJpeg> m_jpeg;
    std::shared_ptr<const CQVMxPEGPicture> m_mxpeg;
    TImageSize m_size;

    mutable std::mutex m_mutex;
    mutable std::vector<std::shared_ptr<const CQVBitmap>> m_bitmaps;
};
