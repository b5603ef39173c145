/*
 * Turns an input bubble into at most one output bubble, by a path chosen from its type: bitmaps
 * are reduced, JPEGs shrunk or decoded, coded frames and MxPEG run through a decoder that lives on
 * between bubbles. Decode holds m_mutex over the whole conversion, and the private methods rely on
 * that. The sizes and the speed level reach the MPEG-4 and H.264 decoders only at their creation,
 * so Configure drops the old one and the next frame makes another. Pictures from coded frames are
 * matched to their inputs' headers by tag, then go through FromBitmap like plain bitmaps.
 */
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"

#include "Bubble/ImageConversion.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "System/Random.h"
#include "Video/Codecs/QVDecoderMXPEG.h"
#include "Video/Codecs/QVDecoderVideo.h"
#include "Video/QVJpeg.h"

namespace
{

constexpr uint32_t kOutputCount = 3;
constexpr int kFastJpegQuality = 50;
constexpr std::array kSpeedLevels{1, 2, 4, 7}; // by speed mode
constexpr int kLiveSpeedMode = 1;

// The scale of CQVJpeg::Decode that comes closest to fitting the limit; 0 when the picture fits as it is.
int ChooseJpegScale(const CQVBubble& jpeg, int widthLimit)
{
    if (widthLimit <= 0)
        return 0;
    const int width = GetJpegWidth(jpeg);
    // With a width of 1920 and a factor of 4, the target is 480; 480 and 960 are below 1920, 1920
    // is not, so the scale ends at 2. kMaxScale caps it, so a very wide picture may stay above the
    // limit.
    const int target = width / GetFactorToFit(width, widthLimit);
    int scale = 0;
    while (scale < CQVJpeg::kMaxScale && (target << scale) < width)
        ++scale;
    return scale;
}

std::optional<CQVBubble> FitJpeg(const CQVBubble& jpeg, int widthLimit)
{
    const int scale = ChooseJpegScale(jpeg, widthLimit);
    return scale == 0 ? jpeg : ShrinkJpeg(jpeg, scale);
}

} // namespace

CQVBubbleFilterVideoDecoder::CQVBubbleFilterVideoDecoder() : CQVBubbleFilterDecoder(kOutputCount, 0) {}

CQVBubbleFilterVideoDecoder::~CQVBubbleFilterVideoDecoder() = default;

void CQVBubbleFilterVideoDecoder::Configure(int speedMode, int width, int height, int divisor)
{
    Prepare();
    const std::scoped_lock lock(m_mutex);
    if (speedMode >= 0 && speedMode < std::ssize(kSpeedLevels))
        m_speedMode = speedMode;
    m_width = width;
    m_height = height;
    m_divisor = divisor;
    ForgetInput();
    DropDecoders();
}

void CQVBubbleFilterVideoDecoder::ConfigureForCamera(std::shared_ptr<const CQVBubbleImageBuffer> images)
{
    // The flag has to be set before Configure drops the decoder, because CreateVideoDecoder reads
    // it once, for the decoder of the next frame.
    SetDeblockKeyFramesOnly(true);
    SetOutputFormat(VideoOutputForm::Picture);
    SetPictureReaders(std::move(images));
    Configure(kLiveSpeedMode, 0, 0, 0);
}

void CQVBubbleFilterVideoDecoder::SetPictureReaders(std::shared_ptr<const CQVBubbleImageBuffer> images)
{
    const std::scoped_lock lock(m_mutex);
    m_pictureReaders = std::move(images);
}

void CQVBubbleFilterVideoDecoder::FreeMemory()
{
    const std::scoped_lock lock(m_mutex);
    DropDecoders();
}

bool CQVBubbleFilterVideoDecoder::ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const
{
    return input.ReadNextSynchronized(bubble, cursor);
}

// Callers hold m_mutex. With m_config empty, the next decoder is fed its configuration again;
// m_pending and m_nextTag stay, since the tags go on counting and an old header cannot match a new
// one.
void CQVBubbleFilterVideoDecoder::DropDecoders()
{
    m_videoDecoder.reset();
    m_mxpegDecoder.reset();
    m_config.Reset();
    m_frameToken = Random32();
    m_reordered = false;
}

bool CQVBubbleFilterVideoDecoder::Decode(const CQVBubble& input, CQVBubble& output)
{
    const std::scoped_lock lock(m_mutex);
    if (NoteInputType(input.GetType()))
        DropDecoders();
    // No result need not be a failure: a bubble with only a configuration, or a picture still held
    // back, gives none, and output then keeps its old value.
    const Result result = Convert(input);
    if (result)
        output = *result;
    return result.has_value();
}

auto CQVBubbleFilterVideoDecoder::Convert(const CQVBubble& input) -> Result
{
    switch (input.GetType())
    {
    case BubbleType::Bitmap: return FromBitmap(input);
    case BubbleType::Jpeg: return FromJpeg(input);
    case BubbleType::MPEG4:
    case BubbleType::H264: return FromCodedFrame(input);
    case BubbleType::MxPEG: return FromMxPEG(input);
    default: return input;
    }
}

auto CQVBubbleFilterVideoDecoder::FromBitmap(const CQVBubble& input) const -> Result
{
    const Result reduced = ReduceBitmap(input, GetFactorToFit(CQVBubbleBitmap(input).GetWidth(), m_width));
    if (!reduced || m_form != VideoOutputForm::Jpeg)
        return reduced;
    return BitmapToJpeg(*reduced, m_speedMode == 0 ? kStandardJpegQuality : kFastJpegQuality);
}

auto CQVBubbleFilterVideoDecoder::FromJpeg(const CQVBubble& input) const -> Result
{
    if (m_form == VideoOutputForm::Bitmap)
        return JpegToBitmap(input, 0, GetFactorToFit(GetJpegWidth(input), m_width));
    return FitJpeg(input, m_width);
}

auto CQVBubbleFilterVideoDecoder::FromCodedFrame(const CQVBubble& input) -> Result
{
    const CQVBubbleConfiguredFrame frame(input);
    const ByteSpan config = frame.GetConfig();
    // A changed configuration replaces the decoder only at a key frame; the frames between still
    // refer to pictures that the present decoder holds.
    if (frame.IsKeyFrame() && !config.empty() && !m_config.IsEqual(config))
        DropDecoders();
    if (!m_videoDecoder)
        CreateVideoDecoder(frame.GetType());
    if (m_config.IsEmpty() && !config.empty())
    {
        m_config.SetData(config);
        m_videoDecoder->Decode(config);
    }
    if (frame.GetMediaData().empty())
        return std::nullopt;

    const int64_t tag = KeepHeader(input);
    const bool disposable = m_pictureReaders && !m_pictureReaders->MayTake(input.GetTime());
    m_videoDecoder->Decode(frame.GetMediaData(), {.tag = tag, .disposable = disposable});
    // pictureTag goes in as this frame's tag and comes back as that of the picture's own frame: if
    // frame 7 goes in and picture 5 comes out, the stream reorders, and the bitmap gets header 5.
    int64_t pictureTag = tag;
    TPicturePtr picture = m_videoDecoder->GetPicture(m_frameToken, pictureTag);
    if (!picture)
        return std::nullopt;
    if (pictureTag != tag)
        m_reordered = true;
    CQVBubbleBitmap bitmap(FindHeader(pictureTag, input));
    bitmap.SetPicture(std::move(picture));
    return FromBitmap(bitmap);
}

int64_t CQVBubbleFilterVideoDecoder::KeepHeader(const CQVBubble& input)
{
    const int64_t tag = m_nextTag++;
    // The array is a ring: tag 35 takes slot 3 and overwrites the header of tag 3.
    PendingInput& pending = m_pending[static_cast<size_t>(tag) % kPendingInputs];
    pending.tag = tag;
    pending.header.CopyHeader(input);
    return tag;
}

const CQVBubble& CQVBubbleFilterVideoDecoder::FindHeader(int64_t tag, const CQVBubble& otherwise) const
{
    const PendingInput& pending = m_pending[static_cast<size_t>(tag) % kPendingInputs];
    // A tag of -1 would land in slot 31 and match it while unused, hence the test for a negative
    // one. A slot taken since by a later tag fails the comparison, and the current input's header
    // serves instead.
    return tag >= 0 && pending.tag == tag ? pending.header : otherwise;
}

void CQVBubbleFilterVideoDecoder::CreateVideoDecoder(BubbleType type)
{
    if (type == BubbleType::H264)
    {
        auto decoder = std::make_unique<CQVDecoderH264>();
        decoder->Configure(m_width, m_height, m_divisor, kSpeedLevels[m_speedMode]);
        decoder->SetDeblockKeyFramesOnly(m_deblockKeyFramesOnly);
        m_videoDecoder = std::move(decoder);
    }
    else
    {
        auto decoder = std::make_unique<CQVDecoderMPEG4>();
        decoder->Configure(m_width, m_height, m_divisor);
        m_videoDecoder = std::move(decoder);
    }
    m_videoDecoder->SetBadInput(m_badInput);
}

auto CQVBubbleFilterVideoDecoder::FromMxPEG(const CQVBubble& input) -> Result
{
    if (!m_mxpegDecoder)
    {
        m_mxpegDecoder = std::make_unique<CQVDecoderMXPEG>();
        m_mxpegDecoder->Reset();
    }
    if (input.GetLength() == 0)
        return std::nullopt;

    m_mxpegDecoder->Decode(input.GetPayload());
    // The Picture form takes the decoder's picture without asking for a file; the other forms need
    // the whole JPEG from GetFrame, which Bitmap then decodes.
    if (m_form == VideoOutputForm::Picture)
    {
        TPicturePtr picture = m_mxpegDecoder->GetPicture(m_frameToken);
        if (!picture)
            return std::nullopt;
        CQVBubbleBitmap bitmap(input);
        bitmap.SetPicture(std::move(picture));
        return FromBitmap(bitmap);
    }
    CQVBuffer file;
    if (uint64_t mxf = 0; !m_mxpegDecoder->GetFrame(file, mxf, m_frameToken))
        return std::nullopt;
    CQVBubbleJpeg jpeg(input);
    jpeg.SetData(std::move(file));
    return m_form == VideoOutputForm::Bitmap ? JpegToBitmap(jpeg, ChooseJpegScale(jpeg, m_width)) : FitJpeg(jpeg, m_width);
}
