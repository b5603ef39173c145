#include "Video/Codecs/QVDecoderMJPEG.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "System/Text/Text.h"
#include "Video/Codecs/JpegMarkers.h"

#include <charconv>

namespace
{

// Of the bytes between two frames, those that may hold the next part's headers. The rest is dropped at once, so that a stream
// that sends other bytes for a long while before its first picture costs no memory.
constexpr size_t kGapKept = 4096;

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

// The first end or start of image at or after `from`, in one pass over the coded data.
size_t FindImageMarker(std::string_view stream, size_t from)
{
    constexpr char kPrefix = static_cast<char>(jpeg::kPrefix);
    for (size_t at = stream.find(kPrefix, from); at != std::string_view::npos && at + 1 < stream.size();
         at = stream.find(kPrefix, at + 1))
    {
        const auto marker = static_cast<uint8_t>(stream[at + 1]);
        if (marker == jpeg::kEndOfImage || marker == jpeg::kStartOfImage)
            return at;
    }
    return std::string_view::npos;
}

} // namespace

CQVStreamSplitter::CQVStreamSplitter(const char* overflowWarning) : m_overflowWarning(overflowWarning)
{
    m_ownBadInput.SetLabel([this] { return std::string(GetClassName()); });
}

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

// The bytes of a frame that grew too large are dropped as they come, until the next frame starts.
void CQVStreamSplitter::Push(ByteSpan data, uint32_t tag)
{
    if (!m_started)
        return;
    if (m_stream.size() > kMaxSplitterBacklog)
    {
        QV_WARNING("codec", "%s", m_overflowWarning);
        m_badInput->Note(kOversized);
        m_stream.clear();
        RestartParser();
    }

    m_stream += AsText(data);
    std::string_view rest = m_stream;
    for (TCut cut = Parse(rest); cut.consumed != 0; cut = Parse(rest))
    {
        if (cut.dropped == kOversized)
            QV_WARNING("codec", "%s", m_overflowWarning);
        if (!cut.dropped.empty())
            m_badInput->Note(cut.dropped);
        if (!cut.frame.empty())
            Publish(AsBytes(cut.frame), tag);
        rest.remove_prefix(std::min(cut.consumed, rest.size()));
    }
    m_stream.erase(0, m_stream.size() - rest.size());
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

void CQVDecoderMJPEG::Reset()
{
    CQVStreamSplitter::Reset();
    m_delimiter.clear();
}

void CQVDecoderMJPEG::RestartParser()
{
    m_state = State::SeekStart;
    m_position = 0;
    m_partSize.reset();
    m_delimiterSearch = 0;
}

// Once a frame has begun, it lies at the front of the stream.
CQVStreamSplitter::TCut CQVDecoderMJPEG::Parse(std::string_view stream)
{
    if (m_state == State::SeekStart)
    {
        const size_t start = stream.find(jpeg::kStartOfImageBytes);
        if (start != 0)
            return SkipGap(stream, start);
        m_position = jpeg::kMarkerSize;
        m_state = State::SkipHeaders;
    }
    if (m_state == State::SkipHeaders)
    {
        const Headers headers = SkipHeaders(stream);
        if (headers == Headers::Incomplete)
            return {};
        if (headers == Headers::Truncated)
            return DropTruncated(m_position);
        m_state = State::SeekEnd;
    }
    return SeekEnd(stream);
}

// What lies before a frame (`start`, npos when none has come yet) is dropped, but for the last bytes, which may be the beginning
// of the next part's headers.
CQVStreamSplitter::TCut CQVDecoderMJPEG::SkipGap(std::string_view stream, size_t start)
{
    if (start != std::string_view::npos)
    {
        ReadPartHeaders(stream.substr(0, start));
        return {.consumed = start};
    }
    return {.consumed = stream.size() - std::min(stream.size(), kGapKept)};
}

// A multipart part's headers, which end right before its picture: the delimiter line, learnt once, and the Content-Length.
void CQVDecoderMJPEG::ReadPartHeaders(std::string_view gap)
{
    const size_t delimiter = gap.rfind("\n--");
    const size_t line = delimiter != std::string_view::npos ? delimiter + 1 : gap.starts_with("--") ? 0 : std::string_view::npos;
    if (line == std::string_view::npos)
        return;
    const std::string_view headers = gap.substr(line);
    if (m_delimiter.empty())
        m_delimiter = Trim(headers.substr(0, headers.find_first_of("\r\n")));

    constexpr std::string_view kLength = "content-length:";
    const size_t field = FindNoCase(headers, kLength);
    if (field == std::string_view::npos || !(headers.ends_with("\n\r\n") || headers.ends_with("\n\n")))
        return;
    const std::string_view value = TrimLeft(headers.substr(field + kLength.size()));
    // A part that announces more than a picture may hold is dropped for its size as it comes.
    size_t size = 0;
    if (std::from_chars(value.data(), value.data() + value.size(), size).ec == std::errc() && size <= kMaxSplitterBacklog)
        m_partSize = size;
}

// Incomplete until every header segment is in. Truncated when a segment runs into the next part: m_position is then where the
// frame ends.
CQVDecoderMJPEG::Headers CQVDecoderMJPEG::SkipHeaders(std::string_view stream)
{
    for (;;)
    {
        ByteReader reader(AsBytes(stream), std::endian::big);
        reader.Seek(m_position);
        const uint8_t prefix = reader.U8();
        const uint8_t marker = reader.U8();
        if (!reader.Ok())
            return Headers::Incomplete;
        const bool standsAlone = marker < jpeg::kBaselineFrame || (marker >= 0xD0 && marker <= jpeg::kEndOfImage);
        if (prefix != jpeg::kPrefix || marker == jpeg::kStartOfScan || standsAlone)
            return Headers::Skipped;

        const size_t size = marker == jpeg::kPrefix ? 1 : jpeg::kMarkerSize + reader.U16();
        if (!reader.Ok())
            return Headers::Incomplete;
        const std::string_view segment = stream.substr(m_position, size);
        if (const size_t next = m_delimiter.empty() ? std::string_view::npos : segment.find(m_delimiter);
            next != std::string_view::npos)
        {
            m_position += next;
            return Headers::Truncated;
        }
        if (segment.size() < size)
            return Headers::Incomplete;
        m_position += size;
    }
}

// Neither an end nor a start of image can lie inside the coded data, so a start before the end is the next picture.
CQVStreamSplitter::TCut CQVDecoderMJPEG::SeekEnd(std::string_view stream)
{
    const size_t marker = FindImageMarker(stream, m_position);
    if (const size_t delimiter = FindPartEnd(stream, marker); delimiter != std::string_view::npos)
        return DropTruncated(delimiter);
    if (marker == std::string_view::npos)
    {
        m_position = std::max(m_position, stream.size() - 1);
        return {};
    }
    if (static_cast<uint8_t>(stream[marker + 1]) == jpeg::kStartOfImage)
        return DropTruncated(marker);
    const size_t size = marker + jpeg::kMarkerSize;
    RestartParser();
    if (size > kMaxSplitterBacklog)
        return {.consumed = size, .dropped = kOversized};
    return {stream.substr(0, size), size};
}

// A part's Content-Length may fall short of its picture, so the part ends at its delimiter, which comes after that length; the
// picture is whole when its end of image comes first. The delimiter that a cut picture runs into is found without waiting for
// the next picture.
size_t CQVDecoderMJPEG::FindPartEnd(std::string_view stream, size_t marker)
{
    if (!m_partSize || m_delimiter.empty())
        return std::string_view::npos;
    const size_t end = std::min(marker, stream.size());
    m_delimiterSearch = std::max(m_delimiterSearch, std::min(*m_partSize, end));
    if (!SeekPattern(stream.substr(0, end), "\n" + m_delimiter, m_delimiterSearch))
        return std::string_view::npos;
    const size_t delimiter = m_delimiterSearch + 1;
    return delimiter > 1 && stream[delimiter - 2] == '\r' ? delimiter - 2 : delimiter - 1;
}

CQVStreamSplitter::TCut CQVDecoderMJPEG::DropTruncated(size_t end)
{
    RestartParser();
    return {.consumed = std::max<size_t>(end, 1), .dropped = kTruncated};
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
        // What lies between two parts is dropped as it comes, but for a lone 0xFF that may begin the next start of image.
        if (!SeekPattern(stream, jpeg::kStartOfImageBytes, m_position))
            return {.consumed = std::exchange(m_position, 0)};
        if (m_position != 0)
            return {.consumed = std::exchange(m_position, 0)};
        m_position = jpeg::kMarkerSize + kLineEndSize;
        m_state = State::SeekDelimiter;
    }
    if (!SeekPattern(stream, m_delimiter, m_position))
        return {};
    const size_t size = m_position - kLineEndSize;
    RestartParser();
    if (size > kMaxSplitterBacklog)
        return {.consumed = size, .dropped = kOversized};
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
