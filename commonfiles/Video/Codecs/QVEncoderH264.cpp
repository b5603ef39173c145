/*
 * Bitmaps become H.264 access units here. Stream holds what depends on the picture size and the
 * pixel format: the scaler, the two frames and the x264 context. Encode opens a Stream when there
 * is none that fits, has it convert and code the image, and hands the packet to StoreAccessUnit,
 * which frames its units anew and notes the key flag and the parameter sets. PublishResult comes
 * last, after the fields that GetFrame copies are complete. One mutex covers the stream and the
 * results for the whole of an Encode, so a reader waits until the image is done.
 */
#include "Video/Codecs/QVEncoderH264.h"

#include "System/Log.h"
#include "System/Text/Format.h"
#include "Video/Codecs/Ffmpeg.h"
#include "Video/Codecs/StartCodes.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kBitRate = 1024 * 1024;
constexpr int kRateWithBitRateControl = 6;
constexpr int kRateWithFixedQuantizers = 30;
constexpr std::string_view kLongStartCode{"\0\0\0\1", 4};

} // namespace

// The encoder for one picture size.
class CQVEncoderH264::Stream
{
public:
    explicit Stream(const CQVBitmap& image)
        : m_imageSize{image.GetWidth(), image.GetHeight()}, m_bytesPerPixel(image.GetBytesPerPixel())
    {
    }

    // The size is compared before cropping and the pixel format counts too: going from 641 to 640
    // pixels wide, or from 3 to 4 bytes a pixel, opens a new stream although the coded size stays
    // the same.
    bool Accepts(const CQVBitmap& image) const
    {
        return m_imageSize == TImageSize{image.GetWidth(), image.GetHeight()} && m_bytesPerPixel == image.GetBytesPerPixel();
    }

    bool Open(const TSettings& settings)
    {
        // 4:2:0 has one chroma sample for two by two pixels, so both sides must be even: 641x481
        // is coded as 640x480, without the last column and row.
        const int width = m_imageSize.width & ~1;
        const int height = m_imageSize.height & ~1;
        const AVPixelFormat sourceFormat = m_bytesPerPixel == 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
        m_source = av::MakePicture(sourceFormat, width, height);
        m_picture = av::MakePicture(AV_PIX_FMT_YUV420P, width, height);
        m_scaler.reset(sws_getContext(width, height, sourceFormat, width, height, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!m_source || !m_picture || !m_scaler)
            return false;
        m_picture->pts = 0;

        AVCodecContext& context = m_codec.Context();
        context.width = width;
        context.height = height;
        context.pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one picture, which is why Encode adds 1 to pts. With rate control, 1048576
        // bits over 6 pictures leave about 21.8 KB for a picture on average.
        context.time_base = {1, settings.fixedQuantizers ? kRateWithFixedQuantizers : kRateWithBitRateControl};
        context.framerate = av_inv_q(context.time_base);
        // An interval of 1 makes every picture a key frame; zero and negative ones count as 1.
        context.gop_size = std::max(settings.keyInterval, 1);
        context.max_b_frames = 0;
        context.refs = 2;
        context.bit_rate = settings.fixedQuantizers ? 0 : kBitRate;
        return m_codec.Open(MakeOptions(settings)) >= 0;
    }

    int Encode(const CQVBitmap& image, ByteSpan& coded)
    {
        // The encoder may still refer to the planes of the last picture; this gives the frame
        // buffers of its own before sws_scale writes to them.
        if (const int status = av_frame_make_writable(m_picture.get()); status < 0)
            return status;

        // swscale reads past the end of a tight last row.
        for (int y = 0; y < m_source->height; ++y)
            std::copy_n(image.GetRow(y), m_source->width * m_bytesPerPixel,
                        m_source->data[0] + ptrdiff_t{y} * m_source->linesize[0]);
        sws_scale(m_scaler.get(), m_source->data, m_source->linesize, 0, m_source->height, m_picture->data, m_picture->linesize);
        const int status = m_codec.Encode(*m_picture, coded);
        // Counts up after a failure as well, so that no timestamp is given to x264 twice.
        ++m_picture->pts;
        return status;
    }

private:
    static av::Codec::TOptions MakeOptions(const TSettings& settings)
    {
        // Without scene cut detection, a change of scene brings no key frame of its own before the
        // key interval is over.
        std::string parameters = "cabac=1:cabac-idc=2:deblock=2,2:scenecut=0";
        if (settings.fixedQuantizers)
        {
            // x264 takes the quantiser of I pictures as a ratio of step sizes, which double every six quantisers.
            const double ratio = std::exp2((settings.predictedQuantizer - settings.intraQuantizer) / 6.0);
            parameters +=
                ":qp=" + FormatInt32(settings.predictedQuantizer) + ":ipratio=" + FormatFloat(static_cast<float>(ratio));
        }
        return {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"profile", "main"}, {"x264-params", parameters}};
    }

    TImageSize m_imageSize;
    int m_bytesPerPixel;
    av::Codec m_codec{avcodec_find_encoder_by_name("libx264")};
    av::Owned<SwsContext> m_scaler;
    av::Owned<AVFrame> m_source;
    av::Owned<AVFrame> m_picture;
};

CQVEncoderH264::CQVEncoderH264() = default;
CQVEncoderH264::~CQVEncoderH264() = default;

void CQVEncoderH264::Reset()
{
    const std::lock_guard lock(m_mutex);
    CQVEncoderBasic::Reset();
    // The settings stay; the next Encode opens a stream with them.
    m_stream.reset();
    m_config.Clear();
}

void CQVEncoderH264::SetQuantizers(int intra, int predicted)
{
    // To x264, 0 means lossless, which the Main profile does not have.
    m_settings.intraQuantizer = std::clamp(intra, 1, 51);
    m_settings.predictedQuantizer = std::clamp(predicted, 1, 51);
}

bool CQVEncoderH264::Encode(const CQVBitmap& image)
{
    if (!image.HasPixels())
        return false;

    const std::lock_guard lock(m_mutex);
    if (!m_stream || !m_stream->Accepts(image))
    {
        // Opened aside, so that a failure leaves the old stream and its configuration in place.
        // The settings are read here, thus also when the image size or format changes without a
        // Reset.
        auto stream = std::make_unique<Stream>(image);
        if (!stream->Open(m_settings))
            return false;
        m_stream = std::move(stream);
        m_config.Clear();
    }

    ByteSpan coded;
    if (const int status = m_stream->Encode(image, coded); status < 0)
    {
        QV_WARNING("codec", "failed h264 frame encoding : %d", status);
        return false;
    }
    StoreAccessUnit(coded);
    PublishResult();
    return true;
}

// x264 mixes start codes of three and four bytes; our receivers expect four.
void CQVEncoderH264::StoreAccessUnit(ByteSpan coded)
{
    // Taken once before the loop: the SPS makes m_config non-empty, and a test made anew for the
    // PPS would then leave it out.
    const bool needsConfig = m_config.IsEmpty();
    m_accessUnit.Clear();
    m_isKey = false;
    for (size_t start = FindStreamUnit(coded); start < coded.size();)
    {
        // Both positions lie just behind a start code, on the unit's header byte, so the next
        // start code is taken off the end, except for the last unit.
        const size_t next = FindStreamUnit(coded, start);
        ByteSpan unit = coded.subspan(start, next - start - (next < coded.size() ? kStartCode.size() : 0));
        // The first zero of a 4-byte start code is left at the end of the unit before it. A NAL
        // unit never ends in a zero byte, so nothing of its own is lost.
        while (!unit.empty() && unit.back() == 0)
            unit = unit.first(unit.size() - 1);

        const size_t framedStart = m_accessUnit.GetSize();
        m_accessUnit.AppendString(kLongStartCode);
        m_accessUnit.Append(unit);
        const NalHeader header{coded[start]};
        // A key access unit also holds parameter sets, so one IDR slice among the units is enough.
        m_isKey |= header.IsIdrSlice();
        if (needsConfig && header.IsParameterSet())
            m_config.Append(m_accessUnit.GetSpan(framedStart));
        start = next;
    }
}

bool CQVEncoderH264::GetFrame(CQVBuffer& accessUnit, bool& isKey, TFrameCounter& counter) const
{
    const std::lock_guard lock(m_mutex);
    if (!TakeResult(counter))
        return false;
    accessUnit = m_accessUnit;
    isKey = m_isKey;
    return true;
}

bool CQVEncoderH264::GetConfig(CQVBuffer& config) const
{
    const std::lock_guard lock(m_mutex);
    if (m_config.IsEmpty())
        return false;
    config = m_config;
    return true;
}
