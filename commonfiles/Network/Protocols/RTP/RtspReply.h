// One reply of an RTSP server, or of the HTTP server at the far end of a tunnel, read from its bytes: the status code of its
// first line and its header fields, found without regard to case. It looks into the text that it was given, which must outlive
// it; any thread may use it.
#pragma once

#include <optional>
#include <string_view>

class RtspReply
{
public:
    static constexpr int kOk = 200;
    static constexpr int kOptionNotSupported = 551;

    // Nothing while the header block, with its blank line, is not all there.
    static std::optional<RtspReply> Read(std::string_view bytes);
    // A header block that is known to be whole, as RtspInput::TakeHeader gives it.
    explicit RtspReply(std::string_view header);

    int GetStatus() const { return m_status; } // 0 when the first line is no RTSP or HTTP status line
    bool IsOk() const { return m_status == kOk; }

    std::string_view GetHeader() const { return m_header; }
    std::string_view GetField(std::string_view name) const; // the first field of this name, trimmed; empty when absent
    std::optional<size_t> GetContentLength() const;         // nothing when absent, no number or negative
    size_t GetBodyLength() const { return GetContentLength().value_or(0); }

    // The body when all that Content-Length announces came with the header block.
    std::optional<std::string_view> GetBody() const;

private:
    RtspReply(std::string_view header, std::string_view rest);

    std::string_view m_header;
    std::string_view m_rest; // what followed the header block
    int m_status = 0;
};
