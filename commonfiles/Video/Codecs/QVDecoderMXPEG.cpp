/*
 * Runs a byte stream through three states, segments, scan and the search for the next start of
 * image, into one CQVMxPEGFrame that keeps the picture between frames. Decode appends the new
 * bytes and repeats ParseStep until a step needs more; a step that returns true has consumed bytes
 * or changed the state. Damage leads to SeekStart, which resumes at the next start of image.
 * PublishPicture stores a whole picture under the lock, and the fetching methods take a shared
 * pointer to it there.
 */
#include "Video/Codecs/QVDecoderMXPEG.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "Video/Codecs/JpegMarkers.h"
#include "Video/Codecs/QVMxPEGFrame.h"

namespace
{

// Bounds what ParseScan lets pile up while it waits for an end of image; a stream of exactly this
// size still waits.
constexpr size_t kMaxScanSize = 32 * 1024 * 1024;

// Read against the layouts in the header, a view starts at so many quarters of the width and
// halves of the height, and its last two numbers divide the width and the height. View 4 of Six,
// {2, 1, 4, 2}, thus starts halfway across the bottom half and is a quarter wide. The tables are
// static because the returned span points into them.
std::span<const CQVMxPEGPicture::TView> GetViews(MxPEGSplitMode mode)
{
    using View = CQVMxPEGPicture::TView;
    static constexpr View kWhole[]{{0, 0, 1, 1}};
    static constexpr View kLeftRight[]{{0, 0, 2, 1}, {2, 0, 2, 1}};
    static constexpr View kTopBottom[]{{0, 0, 1, 2}, {0, 1, 1, 2}};
    static constexpr View kThree[]{{0, 0, 1, 2}, {0, 1, 2, 2}, {2, 1, 2, 2}};
    static constexpr View kFour[]{{0, 0, 2, 2}, {2, 0, 2, 2}, {0, 1, 2, 2}, {2, 1, 2, 2}};
    static constexpr View kSix[]{{0, 0, 2, 2}, {0, 1, 4, 2}, {1, 1, 4, 2}, {2, 0, 2, 2}, {2, 1, 4, 2}, {3, 1, 4, 2}};
    static constexpr View kEight[]{{0, 0, 4, 2}, {1, 0, 4, 2}, {0, 1, 4, 2}, {1, 1, 4, 2},
                                   {2, 0, 4, 2}, {3, 0, 4, 2}, {2, 1, 4, 2}, {3, 1, 4, 2}};
    switch (mode)
    {
    case MxPEGSplitMode::LeftRight: return kLeftRight;
    case MxPEGSplitMode::TopBottom: return kTopBottom;
    case MxPEGSplitMode::Three: return kThree;
    case MxPEGSplitMode::Four: return kFour;
    case MxPEGSplitMode::Six: return kSix;
    case MxPEGSplitMode::Eight: return kEight;
    default: return kWhole;
    }
}

// With any other marker, such as that of a progressive frame header, ParseSegment gives the frame
// up.
bool IsKnownSegment(uint8_t marker)
{
    using namespace jpeg;
    constexpr std::array kKnown{kApp0,        kApp13,         kRestartInterval, kComment,
                                kQuantTables, kHuffmanTables, kBaselineFrame,   kStartOfScan};
    return std::ranges::find(kKnown, marker) != kKnown.end();
}

} // namespace

// Walks the segments up to the start of scan and decodes nothing. A 640x480 frame has 40 * 30 =
// 1200 macroblocks, so its mask needs 150 bytes.
bool IsWholeMxPEGFrame(ByteSpan frame)
{
    constexpr size_t kMaskOffset = 12;
    constexpr int kMacroblockSide = 16;
    constexpr int kDefaultWidth = 640;
    constexpr int kDefaultHeight = 480;

    std::optional<size_t> macroblocks;
    std::optional<ByteSpan> mask;
    ByteReader reader(frame, std::endian::big);
    while (reader.Remaining() >= jpeg::kMarkerSize)
    {
        if (reader.U8() != jpeg::kPrefix)
            return false;
        const uint8_t marker = reader.U8();
        if (marker == jpeg::kStartOfImage || marker == jpeg::kPrefix)
            continue;
        if (marker == jpeg::kStartOfScan)
            break;
        const size_t length = reader.U16();
        // The length counts its own two bytes; the clamp keeps a length of 0 or 1 from wrapping
        // round to a huge payload.
        const ByteSpan payload = reader.Bytes(std::max(length, jpeg::kLengthSize) - jpeg::kLengthSize);
        if (!reader.Ok())
            return false;
        if (marker == jpeg::kBaselineFrame && payload.size() >= 5)
        {
            // Rounds up to whole macroblocks: 1080 lines give 1095 / 16 = 68. A side of 0 takes
            // the default.
            const auto side = [&](size_t at, int otherwise) {
                const int value = LoadInteger<uint16_t>(&payload[at], std::endian::big);
                return ((value > 0 ? value : otherwise) + kMacroblockSide - 1) / kMacroblockSide;
            };
            macroblocks = static_cast<size_t>(side(3, kDefaultWidth)) * side(1, kDefaultHeight);
        }
        else if (marker == jpeg::kComment && AsText(payload).starts_with("MXM"))
        {
            // A comment too short to hold a mask counts as an empty mask, not as a missing one, so
            // the frame is not whole.
            mask = payload.size() >= kMaskOffset ? payload.subspan(kMaskOffset) : ByteSpan();
        }
    }
    if (!macroblocks)
        return false;
    if (!mask)
        return true;
    // Has to come before the loop, which would otherwise read past the end of a short mask.
    if (mask->size() * 8 < *macroblocks)
        return false;
    // The highest bit of a byte comes first: macroblock 10 is bit 0x20 of byte 1.
    for (size_t index = 0; index < *macroblocks; ++index)
        if (!((*mask)[index / 8] & 0x80 >> index % 8))
            return false;
    return true;
}

CQVDecoderMXPEG::CQVDecoderMXPEG() : m_frame(std::make_unique<CQVMxPEGFrame>()) {}

CQVDecoderMXPEG::~CQVDecoderMXPEG() = default;

// m_scanSearched is left alone, because ApplySegment zeroes it on the way into a scan.
void CQVDecoderMXPEG::Reset()
{
    m_state = State::Segments;
    m_stream.clear();
    m_frame->Reset();
}

bool CQVDecoderMXPEG::Decode(ByteSpan data)
{
    m_stream += AsText(data);
    // A view into m_stream, so no step may change m_stream itself. What the steps took is erased
    // in one go after the loop.
    std::string_view rest = m_stream;
    while (ParseStep(rest))
    {
    }
    m_stream.erase(0, m_stream.size() - rest.size());
    return true;
}

bool CQVDecoderMXPEG::ParseStep(std::string_view& stream)
{
    switch (m_state)
    {
    case State::Segments: return ParseSegment(stream);
    case State::Scan: return ParseScan(stream);
    case State::SeekStart: return SeekStart(stream);
    }
    return false;
}

bool CQVDecoderMXPEG::ParseSegment(std::string_view& stream)
{
    // Drops what lies before the next 0xFF, or everything when there is none.
    stream.remove_prefix(std::min(stream.find(static_cast<char>(jpeg::kPrefix)), stream.size()));
    ByteReader reader(AsBytes(stream), std::endian::big);
    reader.Skip(1);
    const uint8_t marker = reader.U8();
    // A lone 0xFF stays in the stream, since its marker may come with the next push.
    if (!reader.Ok())
        return false;

    if (marker == jpeg::kStartOfImage)
    {
        m_frame->StartFrame();
        stream.remove_prefix(jpeg::kMarkerSize);
        return true;
    }
    if (!IsKnownSegment(marker))
    {
        QV_WARNING("codec", "failed mxpeg frame decoding : unknow marker 0xFF%x", marker);
        // Nothing is removed here: SeekStart searches on from this marker.
        m_state = State::SeekStart;
        return true;
    }

    const size_t length = reader.U16();
    const std::string_view payload = reader.Text(std::max(length, jpeg::kLengthSize) - jpeg::kLengthSize);
    // An incomplete segment stays in the stream and is read again from its marker when more bytes
    // have come.
    if (!reader.Ok())
        return false;
    stream.remove_prefix(reader.Position());
    // DropFrame has to come after ApplySegment, which sets State::Scan even when the scan header
    // is then refused.
    if (length < jpeg::kLengthSize || !ApplySegment(marker, payload))
        DropFrame("bad segment");
    return true;
}

bool CQVDecoderMXPEG::ApplySegment(uint8_t marker, std::string_view payload)
{
    switch (marker)
    {
    case jpeg::kComment: return m_frame->SetComment(AsBytes(payload));
    case jpeg::kQuantTables: return m_frame->SetQuantTables(AsBytes(payload));
    case jpeg::kHuffmanTables: return m_frame->SetHuffmanTables(AsBytes(payload));
    case jpeg::kBaselineFrame: return m_frame->SetFrameHeader(AsBytes(payload));
    case jpeg::kStartOfScan:
        m_state = State::Scan;
        m_scanSearched = 0;
        return m_frame->SetScanHeader(AsBytes(payload));
    default: return true;
    }
}

bool CQVDecoderMXPEG::ParseScan(std::string_view& stream)
{
    // JPEG stuffs a zero after a 0xFF in coded data, so this pair cannot be part of the picture's
    // bits.
    const size_t end = stream.find(jpeg::kEndOfImageBytes, m_scanSearched);
    if (end == std::string_view::npos)
    {
        // The last byte may be the first half of a split marker: after 1000 bytes the search
        // resumes at 999. The offset holds across pushes because the scan stays at the front of
        // the stream.
        m_scanSearched = std::max<size_t>(stream.size(), 1) - 1;
        if (stream.size() <= kMaxScanSize)
            return false;
        DropFrame("endless scan");
        return true;
    }

    // A dropped scan stays in the stream: if it was cut short, the next frame begins inside it.
    if (!m_frame->HasHeader())
        m_state = State::SeekStart;
    else if (!m_frame->HasTables())
        DropFrame("missing table");
    else if (!m_frame->HasWholeMask())
        DropFrame("short mask");
    else if (!m_frame->DecodeScan(AsBytes(stream.substr(0, end))))
        DropFrame("damaged scan");
    else
    {
        // Until every macroblock has come, the frames only fill the picture in.
        if (m_frame->IsWhole())
            PublishPicture();
        stream.remove_prefix(end + jpeg::kMarkerSize);
        m_state = State::Segments;
    }
    return true;
}

bool CQVDecoderMXPEG::SeekStart(std::string_view& stream)
{
    const size_t start = stream.find(jpeg::kStartOfImageBytes);
    if (start == std::string_view::npos)
    {
        // Keeps the last byte, which may be the 0xFF of a start of image split between two pushes.
        stream.remove_prefix(std::max<size_t>(stream.size(), 1) - 1);
        return false;
    }
    // The marker itself stays, so that ParseSegment meets it and calls StartFrame.
    stream.remove_prefix(start);
    m_state = State::Segments;
    return true;
}

void CQVDecoderMXPEG::DropFrame(const char* reason)
{
    QV_WARNING("codec", "failed mxpeg frame decoding : %s", reason);
    m_state = State::SeekStart;
}

void CQVDecoderMXPEG::PublishPicture()
{
    // Taken before the lock, so that fetching threads wait only for the short exchange below.
    std::shared_ptr<const CQVMxPEGPicture> picture = m_frame->TakePicture();
    const std::lock_guard lock(m_mutex);
    m_picture.swap(picture);
    // The mode is stored with the picture, because SetSplitMode may change m_splitMode before
    // anyone fetches it.
    m_pictureMode = m_splitMode;
    m_pictureStandsForTheStream = m_frame->ReadsAsTheOutput();
    m_mxf = m_frame->GetMxf();
    PublishResult();
    // The picture before goes when `picture` does, after the lock.
}

bool CQVDecoderMXPEG::GetFrames(std::span<CQVBuffer> views, uint64_t& mxf, TFrameCounter& counter) const
{
    std::shared_ptr<const CQVMxPEGPicture> picture;
    MxPEGSplitMode mode = MxPEGSplitMode::Whole;
    {
        const std::lock_guard lock(m_mutex);
        // Without a newer picture, `views` and `mxf` stay as they were.
        if (!TakeResult(counter))
            return false;
        // This reference keeps the picture alive while the views are coded without the lock, even
        // if the feeding thread publishes the next one meanwhile.
        picture = m_picture;
        mode = m_pictureMode;
        mxf = m_mxf;
    }
    const auto layout = GetViews(mode);
    std::vector<uint8_t> file;
    for (size_t i = 0; i < views.size(); ++i)
    {
        // In mode Three, for example, a fourth buffer is emptied.
        if (i >= layout.size())
            views[i].SetData(ByteSpan());
        else if (mode == MxPEGSplitMode::Whole)
            views[i].SetData(picture->GetFile());
        else
        {
            picture->WriteView(layout[i], file);
            views[i].SetData(ByteSpan(file));
        }
    }
    return true;
}

auto CQVDecoderMXPEG::TakeWholePicture(TFrameCounter& counter) const -> TWholePicture
{
    const std::lock_guard lock(m_mutex);
    if (!TakeResult(counter))
        return {};
    // The result is built before the guard lets go of the mutex, so the pointer and the flag
    // belong to the same picture.
    return {m_picture, m_pictureStandsForTheStream};
}

TPicturePtr CQVDecoderMXPEG::GetPicture(TFrameCounter& counter) const
{
    std::shared_ptr<const CQVMxPEGPicture> picture;
    {
        const std::lock_guard lock(m_mutex);
        if (!TakeResult(counter))
            return nullptr;
        picture = m_picture;
    }
    const TImageSize size = picture->GetSize();
    return std::make_shared<const CQVPicture>(std::move(picture), size);
}
