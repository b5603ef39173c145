#include "Network/Protocols/HTTP/HTTPMessage.h"

#include "Network/QVSocket.h"
#include "System/Text/Text.h"

#include <cctype>
#include <charconv>

namespace
{

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlanks = " \t";

} // namespace

std::optional<size_t> FindHeaderEnd(std::string_view message, size_t searched)
{
    for (size_t at = message.find('\n', searched); at != npos; at = message.find('\n', at + 1))
    {
        const std::string_view head = message.substr(0, at + 1);
        if (head.ends_with("\r\n\r\n") || head.ends_with("\n\n"))
            return head.size();
    }
    return std::nullopt;
}

bool IsInterimResponse(std::string_view message)
{
    constexpr std::string_view kVersion = "HTTP/1.";
    constexpr size_t kCodeAt = kVersion.size() + 2;
    if (!message.starts_with(kVersion) || message.size() < kCodeAt + 3 || message[kCodeAt - 1] != ' ')
        return false;
    const std::string_view code = message.substr(kCodeAt, 3);
    return code[0] == '1' && std::isdigit(static_cast<unsigned char>(code[1])) &&
           std::isdigit(static_cast<unsigned char>(code[2])) && code != "101";
}

size_t MeasureInterimResponses(std::string_view message)
{
    size_t skipped = 0;
    while (IsInterimResponse(message.substr(skipped)))
    {
        const std::optional<size_t> end = FindHeaderEnd(message.substr(skipped));
        if (!end)
            break;
        skipped += *end;
    }
    return skipped;
}

std::vector<std::string_view> FindHeaderValues(std::string_view message, std::string_view name)
{
    name = TrimRight(name, ": ");
    std::vector<std::string_view> values;
    for (std::string_view rest = message.substr(0, FindHeaderEnd(message).value_or(npos)); !rest.empty();)
    {
        const std::string_view line = rest.substr(0, rest.find_first_of(kLineEnd));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (!StartsWithNoCase(line, name))
            continue;
        if (const std::string_view tail = TrimLeft(line.substr(name.size()), kBlanks); tail.starts_with(':'))
            values.push_back(Trim(tail.substr(1), kBlanks));
    }
    return values;
}

std::string_view FindHeaderValue(std::string_view message, std::string_view name)
{
    const auto values = FindHeaderValues(message, name);
    return values.empty() ? std::string_view() : values.front();
}

std::optional<size_t> ParseContentLength(std::string_view value)
{
    value = TrimLeft(value);
    int32_t length = 0;
    if (std::from_chars(value.data(), value.data() + value.size(), length).ec != std::errc{} || length < 0)
        return std::nullopt;
    return length;
}

ChunkHead ParseChunkHead(std::string_view bytes)
{
    const size_t lineLength = bytes.find(kLineEnd);
    if (lineLength == npos)
        return {};
    std::string_view digits = TrimLeft(bytes.substr(0, lineLength));
    if (StartsWithNoCase(digits, "0x"))
        digits.remove_prefix(2);

    int32_t size = 0;
    const std::errc error = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16).ec;
    const size_t dataStart = lineLength + kLineEnd.size();
    if (error == std::errc::invalid_argument)
        return {ChunkHead::Kind::NotANumber, dataStart};
    if (error != std::errc{} || size < 0)
        return {ChunkHead::Kind::Malformed, dataStart};
    return {ChunkHead::Kind::Valid, dataStart, static_cast<size_t>(size)};
}

bool ForEachChunk(std::string_view body, const std::function<void(std::string_view)>& onData)
{
    for (;;)
    {
        const ChunkHead head = ParseChunkHead(body);
        if (head.kind == ChunkHead::Kind::Incomplete || head.kind == ChunkHead::Kind::Malformed)
            return false;
        body.remove_prefix(head.dataStart);
        if (head.kind == ChunkHead::Kind::NotANumber)
            continue;
        if (head.dataSize == 0)
            return true;
        if (body.size() < head.dataSize + kLineEnd.size())
            return false;
        onData(body.substr(0, head.dataSize));
        body.remove_prefix(head.dataSize + kLineEnd.size());
    }
}

std::optional<std::string> DecodeChunkedBody(std::string_view body)
{
    std::string data;
    if (!ForEachChunk(body, [&](std::string_view chunk) { data += chunk; }))
        return std::nullopt;
    return data;
}

std::optional<std::string> GetMessageBody(std::string_view message)
{
    const auto headerEnd = FindHeaderEnd(message);
    if (!headerEnd)
        return std::nullopt;
    const std::string_view body = message.substr(*headerEnd);
    const bool chunked = EqualsNoCase(FindHeaderValue(message, "Transfer-Encoding"), "chunked");
    return chunked ? DecodeChunkedBody(body) : std::string(body);
}

bool MessagePeek::Refresh(CQVSocket& socket, CQVBuffer& buffer)
{
    const size_t waiting = socket.GetAvailable();
    if (buffer.GetSize() != m_copied || waiting < m_copied)
        buffer.Clear();
    const size_t known = buffer.GetSize();
    const size_t added = socket.GetReadBuffer().PeekAt(buffer.Extend(waiting - known), known);
    m_copied = known + added;
    if (m_copied != waiting) // closed meanwhile
        buffer.Resize(m_copied);
    return added > 0;
}

void MessagePeek::Take(CQVSocket& socket, CQVBuffer& buffer, size_t length)
{
    buffer.Resize(std::min(length, buffer.GetSize()));
    socket.GetReadBuffer().Skip(buffer.GetSize());
    Forget();
}
