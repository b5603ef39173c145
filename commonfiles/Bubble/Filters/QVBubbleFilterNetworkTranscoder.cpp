#include "Bubble/Filters/QVBubbleFilterNetworkTranscoder.h"

#include "Bubble/ImageConversion.h"
#include "Bubble/Typed/QVBubbleVideo.h"

namespace
{

constexpr int kSpeedMode = 1;
constexpr int kKeyInterval = 20;
constexpr int kIntraQuantizer = 27;
constexpr int kPredictedQuantizer = 34;

} // namespace

void CQVBubbleFilterNetworkTranscoder::Configure(TranscodeMode mode, int width)
{
    Prepare();
    const std::scoped_lock lock(m_coding);
    m_mode = mode;
    m_widthLimit = width < 0 || width > kMaxWidth ? kMaxWidth : width;

    const bool toH264 = mode == TranscodeMode::H264;
    m_decoder.Configure(kSpeedMode, toH264 ? kMaxWidth : 0, 0, 0);
    m_decoder.SetOutputFormat(toH264 ? VideoOutputForm::Bitmap : VideoOutputForm::Native);

    m_encoder.Reset();
    m_encoder.SetKeyInterval(kKeyInterval);
    m_encoder.SetFixedQuantizers(true);
    m_encoder.SetQuantizers(kIntraQuantizer, kPredictedQuantizer);
    m_encoderToken = 0;
}

bool CQVBubbleFilterNetworkTranscoder::Transcode(const CQVBubble& input, CQVBubble& output)
{
    const std::scoped_lock lock(m_coding);
    const Result result = m_mode == TranscodeMode::PassThrough ? input : Convert(input);
    if (result)
        output = *result;
    return result.has_value();
}

auto CQVBubbleFilterNetworkTranscoder::Convert(const CQVBubble& input) -> Result
{
    CQVBubbleBitmap decoded;
    if (!m_decoder.Decode(input, decoded))
        return std::nullopt;
    if (decoded.GetType() == BubbleType::Jpeg && m_widthLimit != 0)
    {
        const int factor = GetReductionFactor(GetJpegWidth(decoded));
        return factor == 1 ? decoded : ShrinkJpeg(decoded, 0, factor);
    }
    if (decoded.GetType() != BubbleType::Bitmap)
        return decoded;
    if (!decoded.Reduce(GetReductionFactor(decoded.GetWidth())))
        return std::nullopt;
    return m_mode == TranscodeMode::H264 ? ToH264(decoded) : BitmapToJpeg(decoded);
}

// The configuration is fetched for every frame, because a picture of another size brings another one.
auto CQVBubbleFilterNetworkTranscoder::ToH264(const CQVBubble& bitmap) -> Result
{
    const std::shared_ptr<const CQVBitmap> pixels = CQVBubbleBitmap(bitmap).GetBitmap();
    CQVBuffer config;
    CQVBuffer frame;
    bool isKey = false;
    if (!pixels || !m_encoder.Encode(*pixels) || !m_encoder.GetConfig(config) ||
        !m_encoder.GetFrame(frame, isKey, m_encoderToken))
        return std::nullopt;
    CQVBubbleH264 coded(bitmap);
    coded.SetFrame(config, frame);
    coded.SetKeyFrame(isKey);
    return coded;
}

int CQVBubbleFilterNetworkTranscoder::GetReductionFactor(int width) const
{
    int factor = 1;
    while (m_widthLimit != 0 && width / factor / 2 >= m_widthLimit)
        factor *= 2;
    return factor;
}
