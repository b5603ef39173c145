/*
 * Decodes H.264 and MPEG-4 through libavcodec and keeps the newest picture with its tag and output
 * size. ConfigureOutput has to come first, as Decode ignores data until then; the codec itself is
 * opened by the first Decode that needs it. For each push, PrepareFor of the derived class says
 * whether a picture is to be expected, and the H.264 one also sets what the codec may skip. Decode
 * then sends the data and passes every picture that comes out to AcceptFrame, which publishes it
 * for the fetching methods.
 */
#include "Video/Codecs/QVDecoderVideo.h"

#include "System/Log.h"
#include "Video/Codecs/Ffmpeg.h"
#include "Video/Codecs/StartCodes.h"

#include <algorithm>
#include <array>

namespace
{

// In each cycle of non-reference pictures, those whose index is a multiple of `skipEvery` are skipped.
struct SpeedLevel
{
    // At least 1, because PrepareFor takes the position modulo this.
    int cycle;
    int skipEvery; // 0: none
    AVDiscard withoutDeblocking;
};

// Indexed by the speed level. Level 1 skips one non-reference picture in 4; level 4 skips
// positions 0 and 2 of 3, so two thirds; levels 6 and 7 skip them all, and 7 also turns deblocking
// off for every picture.
constexpr std::array kSpeedLevels{
    SpeedLevel{1, 0, AVDISCARD_DEFAULT}, SpeedLevel{4, 4, AVDISCARD_DEFAULT}, SpeedLevel{3, 3, AVDISCARD_DEFAULT},
    SpeedLevel{2, 2, AVDISCARD_DEFAULT}, SpeedLevel{3, 2, AVDISCARD_DEFAULT}, SpeedLevel{3, 2, AVDISCARD_NONREF},
    SpeedLevel{1, 1, AVDISCARD_DEFAULT}, SpeedLevel{1, 1, AVDISCARD_ALL},
};

// Passes over units that are not slices, such as parameter sets. Empty when the data holds headers
// only or has no start codes.
std::optional<NalHeader> FindFirstSlice(ByteSpan accessUnit)
{
    for (size_t unit = FindStreamUnit(accessUnit); unit < accessUnit.size(); unit = FindStreamUnit(accessUnit, unit))
        if (const NalHeader header{accessUnit[unit]}; header.IsSlice())
            return header;
    return std::nullopt;
}

} // namespace

CQVDecoderVideo::CQVDecoderVideo(const TTraits& traits) : m_traits(traits) {}

CQVDecoderVideo::~CQVDecoderVideo() = default;

void CQVDecoderVideo::ConfigureOutput(int width, int height, int divisor)
{
    Reset();
    m_codec.reset();
    m_heldHeaders.Reset();
    m_picture.reset();
    // Makes AcceptFrame choose the size anew, even if the next picture is coded in the same size
    // as the last.
    m_outputSize.reset();
    m_requestedSize = {width, height};
    m_divisor = divisor;
    m_waitForIntra = m_traits.startsAtIntraPicture;
    m_configured = true;
}

bool CQVDecoderVideo::OpenCodec()
{
    auto codec = std::make_unique<av::Codec>(avcodec_find_decoder_by_name(m_traits.name));
    codec->Context().flags |= AV_CODEC_FLAG_LOW_DELAY;
    codec->Context().max_pixels = kMaxImagePixels;
    if (const int status = codec->Open(); status < 0)
    {
        QV_WARNING("codec", "failed %s init : %d", m_traits.name, status);
        return false;
    }
    // Stored only once it is open: after a failure m_codec stays null and the next Decode tries
    // again.
    m_codec = std::move(codec);
    return true;
}

bool CQVDecoderVideo::Decode(ByteSpan data)
{
    Decode(data, {});
    return true;
}

void CQVDecoderVideo::Decode(ByteSpan data, const TFrameOptions& options)
{
    // An empty packet would tell libavcodec that the stream has ended, and it would take no more
    // data.
    if (data.empty() || !m_configured)
        return;
    // The wait outlasts this push, until AcceptFrame gets an intra picture.
    m_waitForIntra |= options.resynchronize;
    if (!m_codec && !OpenCodec())
        return;

    // Has to run before Send, because it sets the skip options that apply to this packet.
    const bool expectsPicture = PrepareFor(data, options.disposable, *m_codec);
    if (!expectsPicture && m_traits.needsPictureWithHeaders)
    {
        m_heldHeaders.SetData(data);
        return;
    }
    // Lives to the end of the function, because `data` may point into it when it is sent.
    CQVBuffer joined = std::move(m_heldHeaders);
    if (!joined.IsEmpty())
    {
        joined.Append(data);
        data = joined;
    }

    // libavcodec hands each packet's pts on to the picture that it codes, through any reordering.
    int status = m_codec->Send(data, options.tag);
    // One packet may yield no picture or several, so the codec is drained until it reports an
    // error or asks for more input.
    while (status >= 0)
    {
        av::Owned<AVFrame> frame;
        status = m_codec->Receive(frame);
        if (status >= 0)
        {
            const TTag tag = frame->pts == AV_NOPTS_VALUE ? options.tag : frame->pts;
            AcceptFrame(std::move(frame), tag);
        }
    }
    // EAGAIN is the normal end of the loop. Other errors matter only if a picture was due, not
    // after bare headers or a skipped picture.
    if (status != AVERROR(EAGAIN) && expectsPicture)
        ReportFailure(status);
}

void CQVDecoderVideo::ReportFailure(int status) const
{
    // A width of 0 means that the codec has not learned the picture size yet; this is logged but
    // not noted as bad input.
    if (m_codec->Context().width == 0)
        QV_WARNING("codec", "failed %s init resolution", m_traits.name);
    else
    {
        QV_WARNING("codec", "failed %s frame decoding : %d", m_traits.name, status);
        if (m_badInput)
            m_badInput->Note(std::string(m_traits.name) + " picture that does not decode");
    }
}

void CQVDecoderVideo::AcceptFrame(std::shared_ptr<const AVFrame> frame, TTag tag)
{
    // libavcodec patches a damaged picture up and calls that a success.
    if (frame->decode_error_flags != 0)
    {
        ReportFailure(AVERROR_INVALIDDATA);
        return;
    }
    // A damaged intra picture has already returned above, so it does not end the wait.
    if (m_waitForIntra && frame->pict_type != AV_PICTURE_TYPE_I)
        return;
    m_waitForIntra = false;

    if (const TImageSize coded{frame->width, frame->height}; !m_outputSize || coded != m_codedSize)
    {
        m_codedSize = coded;
        m_outputSize = ChooseOutputSize(coded);
    }
    m_picture = std::make_shared<CQVPicture>(std::move(frame), *m_outputSize);
    m_pictureTag = tag;
    // Comes last, so that the picture and its tag are in place when the result is announced.
    PublishResult();
}

// A requested width wins, and a missing height follows the coded shape: 640 from 1920x1080 gives
// 640 * 1080 / 1920 = 360, in 64 bits so that the product cannot overflow. The divisor counts only
// when neither side is requested; a height alone leaves the coded size.
TImageSize CQVDecoderVideo::ChooseOutputSize(TImageSize coded) const
{
    const auto side = [](int64_t pixels) { return static_cast<int>(std::clamp<int64_t>(pixels, 1, kMaxImageSide)); };
    const auto [width, height] = m_requestedSize;
    if (width > 0)
        return {side(width), side(height > 0 ? height : int64_t{width} * coded.height / coded.width)};
    if (height <= 0 && m_divisor > 0)
        return {side(coded.width / m_divisor), side(coded.height / m_divisor)};
    return coded;
}

TPicturePtr CQVDecoderVideo::GetPicture(TFrameCounter& counter) const
{
    return TakeResult(counter) ? m_picture : nullptr;
}

TPicturePtr CQVDecoderVideo::GetPicture(TFrameCounter& counter, TTag& tag) const
{
    if (!TakeResult(counter))
        return nullptr;
    tag = m_pictureTag;
    return m_picture;
}

bool CQVDecoderVideo::GetImage(CQVBitmap& target, TFrameCounter& counter) const
{
    return TakeResult(counter) && m_picture->ToBitmap(target);
}

CQVDecoderH264::CQVDecoderH264()
    : CQVDecoderVideo({.name = "h264", .startsAtIntraPicture = false, .needsPictureWithHeaders = false})
{
}

void CQVDecoderH264::Configure(int width, int height, int divisor, int speedLevel)
{
    ConfigureOutput(width, height, divisor);
    // Keeps the index within kSpeedLevels: 12 becomes 7 and -1 becomes 0.
    m_speedLevel = std::clamp(speedLevel, 0, static_cast<int>(kSpeedLevels.size()) - 1);
    m_cyclePosition = 0;
}

bool CQVDecoderH264::PrepareFor(ByteSpan data, bool disposable, av::Codec& codec)
{
    const SpeedLevel& level = kSpeedLevels[m_speedLevel];
    const std::optional<NalHeader> slice = FindFirstSlice(data);
    bool skip = false;
    // Reference pictures are not skipped here, since later pictures are predicted from them.
    if (slice && !slice->IsReference())
    {
        skip = disposable || (level.skipEvery != 0 && m_cyclePosition % level.skipEvery == 0);
        // Moves on for disposable pictures too, so they use up positions of the cycle.
        m_cyclePosition = (m_cyclePosition + 1) % level.cycle;
    }
    codec.Context().skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    // AVDiscard values grow with what they discard, so the maximum is the stronger of the two
    // wishes.
    codec.Context().skip_loop_filter =
        std::max(level.withoutDeblocking, m_deblockKeyFramesOnly ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT);

    const bool isByteStream = AsText(data).find(kStartCode) != std::string_view::npos;
    // Data without any start code cannot be searched for slices, so it is taken to hold a picture;
    // a byte stream without a slice holds none.
    return slice ? !skip : !isByteStream;
}

CQVDecoderMPEG4::CQVDecoderMPEG4()
    : CQVDecoderVideo({.name = "mpeg4", .startsAtIntraPicture = true, .needsPictureWithHeaders = true})
{
}

bool CQVDecoderMPEG4::PrepareFor(ByteSpan data, bool, av::Codec&)
{
    // The length is given because the leading zeros would otherwise end the string at once.
    constexpr std::string_view kPictureStartCode{"\0\0\1\xB6", 4};
    const std::string_view stream = AsText(data);
    return stream.find(kPictureStartCode) != std::string_view::npos || stream.find(kStartCode) == std::string_view::npos;
}
