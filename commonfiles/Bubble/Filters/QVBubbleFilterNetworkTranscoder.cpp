/*
 * Configure sets the mode, the width limit and both codecs under one lock, and Transcode holds the
 * same lock while it converts, so no bubble meets half-changed settings. Outside pass-through,
 * each bubble goes through the decoder first; a bitmap is then reduced and encoded again, while a
 * JPEG needs at most shrinking. An empty result means that this input gives nothing to send.
 */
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
    const auto coding = m_coding.Lock();
    coding->mode = mode;
    coding->widthLimit = width < 0 || width > kMaxWidth ? kMaxWidth : width;

    const bool toH264 = mode == TranscodeMode::H264;
    coding->decoder.Configure(kSpeedMode, toH264 ? kMaxWidth : 0, 0, 0);
    coding->decoder.SetOutputFormat(toH264 ? VideoOutputForm::Bitmap : VideoOutputForm::Native);

    coding->encoder.Reset();
    coding->encoder.SetKeyInterval(kKeyInterval);
    coding->encoder.SetFixedQuantizers(true);
    coding->encoder.SetQuantizers(kIntraQuantizer, kPredictedQuantizer);
    coding->encoderToken = 0;
}

bool CQVBubbleFilterNetworkTranscoder::Transcode(const CQVBubble& input, CQVBubble& output)
{
    const auto coding = m_coding.Lock();
    const Coding::Result result = coding->mode == TranscodeMode::PassThrough ? input : coding->Convert(input);
    if (result)
        output = *result;
    return result.has_value();
}

auto CQVBubbleFilterNetworkTranscoder::Coding::Convert(const CQVBubble& input) -> Result
{
    CQVBubbleBitmap decoded;
    if (!decoder.Decode(input, decoded))
        return std::nullopt;
    // Without a width limit a JPEG skips this block and leaves unchanged at the next type test.
    if (decoded.GetType() == BubbleType::Jpeg && widthLimit != 0)
    {
        const int factor = GetReductionFactor(GetJpegWidth(decoded));
        return factor == 1 ? decoded : ShrinkJpeg(decoded, 0, factor);
    }
    if (decoded.GetType() != BubbleType::Bitmap)
        return decoded;
    if (!decoded.Reduce(GetReductionFactor(decoded.GetWidth())))
        return std::nullopt;
    return mode == TranscodeMode::H264 ? ToH264(decoded) : BitmapToJpeg(decoded);
}

// The configuration is fetched for every frame, because a picture of another size brings another one.
auto CQVBubbleFilterNetworkTranscoder::Coding::ToH264(const CQVBubble& bitmap) -> Result
{
    const std::shared_ptr<const CQVBitmap> pixels = CQVBubbleBitmap(bitmap).GetBitmap();
    CQVBuffer config;
    CQVBuffer frame;
    bool isKey = false;
    // The order matters: the picture is encoded before its configuration and frame are fetched,
    // and a failure at any step drops the picture.
    if (!pixels || !encoder.Encode(*pixels) || !encoder.GetConfig(config) || !encoder.GetFrame(frame, isKey, encoderToken))
        return std::nullopt;
    CQVBubbleH264 coded(bitmap);
    coded.SetFrame(config, frame);
    coded.SetKeyFrame(isKey);
    return coded;
}

int CQVBubbleFilterNetworkTranscoder::Coding::GetReductionFactor(int width) const
{
    int factor = 1;
    // With a limit of 320, a width of 1280 gives 640, then 320, and stops at factor 4; a width of
    // 600 keeps factor 1, as 300 would be too narrow. A result can thus stay wider than the limit.
    // The test for 0 is needed, because the comparison would otherwise hold at every factor.
    while (widthLimit != 0 && width / factor / 2 >= widthLimit)
        factor *= 2;
    return factor;
}
