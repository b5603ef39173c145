// Live video for thin clients in plain JPEG: the first image goes out whole, later ones as up to eight tiles that cover what
// changed, which the client pastes in order. A refresh cell can walk over the picture so that errors do not last.
// No lock: one connection's thread encodes and fetches.
#pragma once

#include "Video/Codecs/QVCodecBasic.h"
#include "Video/QVJpeg.h"

#include <vector>

struct TJpegTile
{
    int32_t x = 0;
    int32_t y = 0;
    CQVJpeg jpeg;
};

class CQVEncoderTOVUPEG : public CQVEncoderBasic
{
public:
    static constexpr size_t kMaxTiles = 8;

    std::string_view GetClassName() const override { return "CQVEncoderTOVUPEG"; }

    using CQVEncoderBasic::Encode;
    using CQVEncoderBasic::Reset;

    // The next image goes out whole.
    void Reset(bool refresh);

    // False for an image that cannot be encoded. An image without changes gives true and no new frame.
    bool Encode(const CQVBitmap& image, int quality, bool keyFrame);

    [[nodiscard]] bool GetFrame(std::vector<TJpegTile>& tiles, TFrameCounter& counter) const;

private:
    std::vector<TJpegTile> EncodeChanges(const CQVBitmap& image, int quality);
    TRect NextRefreshCell(int imageWidth, TImageSize reduced);

    bool m_refresh = false;
    int m_refreshIndex = 0;
    TImageSize m_referenceSize;
    std::vector<TJpegTile> m_tiles;

    // Images are compared at a reduced size, so that the cost hardly depends on the camera's.
    CQVBuffer m_reducedReference;
    CQVBuffer m_reducedImage;
    CQVBuffer m_difference;
    CQVBuffer m_work;
    CQVBitmap m_tilePixels;
};
