/*
 * Splits a reply at the end of its header block and parses the status once, at construction, while
 * fields and body are looked up on demand in the views kept.
 */
#include "Network/Protocols/RTP/RtspReply.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"

#include <charconv>

namespace
{

constexpr size_t kStatusDigits = 3;

// "RTSP/1.0 200 OK" or "HTTP/1.1 401 Unauthorized": the version, one space, three digits, then a space or the end of the line.
int ParseStatusLine(std::string_view header)
{
    const std::string_view line = header.substr(0, header.find_first_of("\r\n"));
    if (!line.starts_with("RTSP/") && !line.starts_with("HTTP/"))
        return 0;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    const std::string_view rest = line.substr(space + 1);
    // A fourth character other than a space refuses the line, so "2000" is not taken for 200.
    if (rest.size() < kStatusDigits || (rest.size() > kStatusDigits && rest[kStatusDigits] != ' '))
        return 0;
    int status = 0;
    const char* end = rest.data() + kStatusDigits;
    const auto [stop, error] = std::from_chars(rest.data(), end, status);
    // Parsing "20x" yields 20 but stops before the third character, which gives 0 here.
    return error == std::errc{} && stop == end ? status : 0;
}

} // namespace

std::optional<RtspReply> RtspReply::Read(std::string_view bytes)
{
    const std::optional<size_t> end = FindHeaderEnd(bytes);
    if (!end)
        return std::nullopt;
    return RtspReply(bytes.substr(0, *end), bytes.substr(*end));
}

// With nothing after the header, GetBody gives a body only where the length is 0.
RtspReply::RtspReply(std::string_view header) : RtspReply(header, {}) {}

RtspReply::RtspReply(std::string_view header, std::string_view rest)
    : m_header(header), m_rest(rest), m_status(ParseStatusLine(header))
{
}

std::string_view RtspReply::GetField(std::string_view name) const
{
    return FindHeaderValue(m_header, name);
}

std::optional<size_t> RtspReply::GetContentLength() const
{
    return ParseContentLength(GetField("Content-Length"));
}

std::optional<std::string_view> RtspReply::GetBody() const
{
    // Without a usable Content-Length this is 0, so the body is present but empty; bytes beyond
    // the length are left out.
    const size_t length = GetBodyLength();
    if (m_rest.size() < length)
        return std::nullopt;
    return m_rest.substr(0, length);
}
