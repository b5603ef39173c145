// The syntax that HTTP shares with RTSP and SIP: a header block, its fields, and chunked bodies. The functions are pure, for any
// thread, and the views that they return look into their argument.
#pragma once

#include "System/Buffer/QVBuffer.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CQVSocket;

// The length of the header block with its blank line (CR LF CR LF or LF LF); nothing while it is incomplete. The first
// `searched` bytes are known not to hold it.
std::optional<size_t> FindHeaderEnd(std::string_view message, size_t searched = 0);

// RFC 9110 15.2: answers 100 to 199 come before the final answer to a request and carry no body, and a client passes over them,
// whether or not it asked for one. 101 is none of them: it ends HTTP on the connection. The first tells whether the message
// begins with the status line of such an answer; the second measures the whole ones at its front.
bool IsInterimResponse(std::string_view message);
size_t MeasureInterimResponses(std::string_view message);

// The values of the lines that begin with this whole name, in any case. The body is not searched.
std::vector<std::string_view> FindHeaderValues(std::string_view message, std::string_view name);
std::string_view FindHeaderValue(std::string_view message, std::string_view name); // the first; empty when absent

// Nothing for a value that is no number, is negative or passes 2^31 - 1.
std::optional<size_t> ParseContentLength(std::string_view value);

struct ChunkHead
{
    enum class Kind
    {
        Incomplete,
        Valid,
        NotANumber,
        Malformed // negative or overflowing
    };

    Kind kind = Kind::Incomplete;
    size_t dataStart = 0; // the length of the size line with its CR LF
    size_t dataSize = 0;  // 0 for the last chunk
};

ChunkHead ParseChunkHead(std::string_view bytes);

// Walks a chunked body, passing over lines that are no size. True when it reaches the last chunk.
bool ForEachChunk(std::string_view body, const std::function<void(std::string_view data)>& onData);

// The data of a chunked body; nothing when it is malformed or its last chunk is missing.
std::optional<std::string> DecodeChunkedBody(std::string_view body);

// What follows the header block of a whole message, decoded when it is chunked.
std::optional<std::string> GetMessageBody(std::string_view message);

// A message as it may be logged: cut at its first NUL or at 16 KiB, and without the credentials in its headers, URLs, forms, XML
// or JSON.
std::string MaskSecrets(std::string_view message);

// Lets a parser look at the bytes that wait on a socket until they make a whole message. Belongs to the thread that reads.
class MessagePeek
{
public:
    // Makes `buffer` a copy of what is waiting, copying only what is new. True when it grew.
    bool Refresh(CQVSocket& socket, CQVBuffer& buffer);

    // Cuts `buffer` to the message, and removes as many bytes from the socket.
    void Take(CQVSocket& socket, CQVBuffer& buffer, size_t length);

    // After bytes were taken in any other way.
    void Forget() { m_copied = 0; }

    size_t GetCopied() const { return m_copied; }

private:
    size_t m_copied = 0;
};
