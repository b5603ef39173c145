/*
 * Sorts the frames of an MxPEG stream and, when whole ones are too far apart, builds one from the
 * decoder's picture. While whole frames come often, frames are only copied to a backlog that
 * starts with the latest of them. Once the spacing or the backlog's limit is passed, the backlog
 * is decoded in order, and each further frame directly, until the next whole frame starts a new
 * backlog.
 */
#include "Video/Codecs/MxPEGKeyFrames.h"

#include "System/Buffer/ByteIO.h"
#include "Video/Codecs/JpegMarkers.h"
#include "Video/Codecs/QVMxPEGPicture.h"

#include <algorithm>

namespace
{

constexpr std::string_view kMaskComment = "MXM";

// The segments that a frame begins with, before its tables and its header: its application segments and its comments, which say
// when and how the camera took it.
bool IsLeadingSegment(uint8_t marker)
{
    return marker == jpeg::kComment || (marker >= jpeg::kApp0 && marker <= 0xEF);
}

} // namespace

void MxPEGKeyFrames::Reset()
{
    m_decoder.Reset();
    // Without a whole frame to start a backlog from, every frame has to go to the decoder at once.
    m_following = true;
    m_backlog.clear();
    m_backlogBytes = 0;
    m_lastWholeMs.reset();
    m_hasPicture = false;
    m_replacement.clear();
}

// A camera that sends whole frames often enough costs only the copies of the frames since its last one: they are decoded only
// once it has sent none for too long.
MxPEGKeyFrames::Outcome MxPEGKeyFrames::Take(ByteSpan frame, uint32_t nowMs)
{
    if (IsWholeMxPEGFrame(frame))
    {
        m_decoder.Reset();
        m_following = false;
        m_backlog.clear();
        m_backlogBytes = 0;
        Hold(frame);
        m_lastWholeMs = nowMs;
        m_hasPicture = true;
        return Outcome::Whole;
    }
    if (!m_following)
    {
        // m_following is only cleared where m_lastWholeMs is set, so the time exists here. The
        // unsigned difference survives a wrap of the tick: from 4294966796 to 500 is 1000 ms.
        if (nowMs - *m_lastWholeMs < kMaxSpacingMs && m_backlogBytes + frame.size() <= kMaxBacklogBytes)
        {
            Hold(frame);
            return Outcome::Partial;
        }
        for (const std::vector<uint8_t>& held : m_backlog)
            m_decoder.Decode(held);
        m_backlog.clear();
        m_backlogBytes = 0;
        m_following = true;
    }
    m_decoder.Decode(frame);
    const CQVDecoderMXPEG::TWholePicture whole = m_decoder.TakeWholePicture(m_counter);
    // Stays true until Reset, so a later frame without a whole picture still counts as partial for
    // readers that have one.
    m_hasPicture = m_hasPicture || whole.picture;
    if (!whole.picture)
        return m_hasPicture ? Outcome::Partial : Outcome::NoWholePicture;
    // Reached early when the backlog outgrew its limit, and by the frames after a replacement,
    // which then come at least kMaxSpacingMs apart.
    if (m_lastWholeMs && nowMs - *m_lastWholeMs < kMaxSpacingMs)
        return Outcome::Partial;
    // The time is left as it was, so the next frame tries again.
    if (!whole.standsForTheStream)
        return Outcome::CannotStandAlone;
    MakeReplacement(frame, *whole.picture);
    m_lastWholeMs = nowMs;
    return Outcome::Replaced;
}

void MxPEGKeyFrames::Hold(ByteSpan frame)
{
    m_backlog.emplace_back(frame.begin(), frame.end());
    m_backlogBytes += frame.size();
}

void MxPEGKeyFrames::MakeReplacement(ByteSpan frame, const CQVMxPEGPicture& picture)
{
    m_replacement.assign(jpeg::kStartOfImageBytes.begin(), jpeg::kStartOfImageBytes.end());
    ByteReader reader(frame, std::endian::big);
    reader.Skip(jpeg::kMarkerSize);
    while (reader.Remaining() >= 2 * jpeg::kMarkerSize)
    {
        const size_t start = reader.Position();
        const uint8_t prefix = reader.U8();
        const uint8_t marker = reader.U8();
        if (prefix != jpeg::kPrefix || !IsLeadingSegment(marker))
            break;
        const size_t length = reader.U16();
        // The length includes its own two bytes, so 16 leaves 14 of payload. The maximum keeps a
        // length of 0 or 1 from wrapping around.
        const ByteSpan payload = reader.Bytes(std::max(length, jpeg::kLengthSize) - jpeg::kLengthSize);
        if (!reader.Ok())
            break;
        if (marker != jpeg::kComment || !AsText(payload).starts_with(kMaskComment))
            m_replacement.insert(m_replacement.end(), frame.begin() + static_cast<std::ptrdiff_t>(start),
                                 frame.begin() + static_cast<std::ptrdiff_t>(reader.Position()));
    }
    const ByteSpan file = picture.GetFile();
    // The picture's file has its own start of image, which was already written above.
    m_replacement.insert(m_replacement.end(), file.begin() + jpeg::kMarkerSize, file.end());
}
