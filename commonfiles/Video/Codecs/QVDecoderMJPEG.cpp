#include "Video/Codecs/QVDecoderMJPEG.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "Video/Codecs/JpegMarkers.h"

namespace
{

// Moves `position` to the pattern; or, when it is not there yet, to where the search resumes once more bytes have come.
bool SeekPattern(std::string_view stream, std::string_view pattern, size_t& position)
{
    const size_t found = stream.find(pattern, position);
    if (found != std::string_view::npos)
        position = found;
    else if (stream.size() >= pattern.size())
        position = std::max(position, stream.size() - pattern.size() + 1);
    return found != std::string_view::npos;
}

} // namespace

void CQVStreamSplitter::Reset()
{
    {
        const std::lock_guard lock(m_mutex);
        CQVDecoderBasic::Reset();
    }
    m_stream.clear();
    RestartParser();
    m_started = true;
}

bool CQVStreamSplitter::Push(ByteSpan data, uint32_t tag)
{
    if (!m_started)
        return true;
    const bool overflowed = m_stream.size() > kMaxSplitterBacklog;
    if (overflowed)
    {
        QV_WARNING("codec", "%s", m_overflowWarning);
        m_stream.clear();
        RestartParser();
    }

    m_stream += AsText(data);
    std::string_view rest = m_stream;
    for (TCut cut = Parse(rest); cut.consumed != 0; cut = Parse(rest))
    {
        if (!cut.frame.empty())
            Publish(AsBytes(cut.frame), tag);
        rest.remove_prefix(cut.consumed);
    }
    m_stream.erase(0, m_stream.size() - rest.size());
    return !overflowed;
}

void CQVStreamSplitter::Publish(ByteSpan frame, uint32_t tag)
{
    {
        const std::lock_guard lock(m_mutex);
        m_frame.Clear();
        m_frame.Append(frame);
        m_tag = tag;
        PublishResult();
    }
    if (m_handler)
        m_handler(frame, tag);
}

bool CQVStreamSplitter::GetFrame(CQVBuffer& frame, TFrameCounter& counter, uint32_t* tag) const
{
    const std::lock_guard lock(m_mutex);
    if (!TakeResult(counter))
        return false;
    frame = m_frame;
    if (tag)
        *tag = m_tag;
    return true;
}

void CQVDecoderMJPEG::RestartParser()
{
    m_state = State::SeekStart;
    m_position = 0;
}

// Once a frame has begun, it lies at the front of the stream.
CQVStreamSplitter::TCut CQVDecoderMJPEG::Parse(std::string_view stream)
{
    if (m_state == State::SeekStart)
    {
        if (!SeekPattern(stream, jpeg::kStartOfImageBytes, m_position))
            return {};
        if (m_position != 0)
            return {.consumed = std::exchange(m_position, 0)};
        m_position = jpeg::kMarkerSize;
        m_state = State::SkipHeaders;
    }
    if (m_state == State::SkipHeaders)
    {
        if (!SkipHeaders(stream))
            return {};
        m_state = State::SeekEnd;
    }
    if (!SeekPattern(stream, jpeg::kEndOfImageBytes, m_position))
        return {};
    const size_t size = m_position + jpeg::kMarkerSize;
    RestartParser();
    return {stream.substr(0, size), size};
}

// True at the scan header, and at anything that is no header segment.
bool CQVDecoderMJPEG::SkipHeaders(std::string_view stream)
{
    for (;;)
    {
        ByteReader reader(AsBytes(stream), std::endian::big);
        reader.Seek(m_position);
        const uint8_t prefix = reader.U8();
        const uint8_t marker = reader.U8();
        if (!reader.Ok())
            return false;
        const bool standsAlone = marker < jpeg::kBaselineFrame || (marker >= 0xD0 && marker <= jpeg::kEndOfImage);
        if (prefix != jpeg::kPrefix || marker == jpeg::kStartOfScan || standsAlone)
            return true;

        const size_t size = marker == jpeg::kPrefix ? 1 : jpeg::kMarkerSize + reader.U16();
        if (!reader.Ok())
            return false;
        m_position += size;
    }
}

void CQVDecoderHTTPMXPEG::Reset()
{
    CQVStreamSplitter::Reset();
    m_state = State::SeekBoundaryName;
    m_delimiter = "--";
}

void CQVDecoderHTTPMXPEG::RestartParser()
{
    m_state = State::SeekStart;
    m_position = 0;
}

bool CQVDecoderHTTPMXPEG::ReadBoundaryName(std::string_view stream)
{
    constexpr std::string_view kKey = "boundary=";
    if (!SeekPattern(stream, kKey, m_position))
        return false;
    const size_t name = m_position + kKey.size() + 1;
    const size_t closingQuote = stream.find('"', name);
    if (closingQuote == std::string_view::npos)
        return false;
    m_delimiter += stream.substr(name, closingQuote - name);
    return true;
}

CQVStreamSplitter::TCut CQVDecoderHTTPMXPEG::Parse(std::string_view stream)
{
    constexpr size_t kLineEndSize = 2; // before each delimiter
    if (m_state == State::SeekBoundaryName)
    {
        if (!ReadBoundaryName(stream))
            return {};
        RestartParser();
    }
    if (m_state == State::SeekStart)
    {
        if (!SeekPattern(stream, jpeg::kStartOfImageBytes, m_position))
            return {};
        if (m_position != 0)
            return {.consumed = std::exchange(m_position, 0)};
        m_position = jpeg::kMarkerSize + kLineEndSize;
        m_state = State::SeekDelimiter;
    }
    if (!SeekPattern(stream, m_delimiter, m_position))
        return {};
    const size_t size = m_position - kLineEndSize;
    RestartParser();
    return {stream.substr(0, size), size};
}

void CQVDecoderSamsung::Reset()
{
    CQVDecoderMJPEG::Reset();
    m_pending.clear();
}

// Everything but the headers goes on to the MJPEG parser, whose own limit therefore bounds a stream without markers.
bool CQVDecoderSamsung::Decode(ByteSpan data)
{
    constexpr std::string_view kHeaderStart = "SDVR";
    constexpr size_t kHeaderSize = 12;
    constexpr size_t kBatchSize = 3000;

    m_pending += AsText(data);
    if (m_pending.size() <= kBatchSize)
        return true;

    std::string_view rest = m_pending;
    size_t header = 0;
    while (SeekPattern(rest, kHeaderStart, header) && rest.size() - header >= kHeaderSize)
    {
        Push(AsBytes(rest.substr(0, header)));
        rest.remove_prefix(std::exchange(header, 0) + kHeaderSize);
    }

    // Only what may be the beginning of a header is held back.
    while (!kHeaderStart.starts_with(rest.substr(header, kHeaderStart.size())))
        ++header;
    Push(AsBytes(rest.substr(0, header)));
    m_pending.erase(0, m_pending.size() - rest.size() + header);
    return true;
}
