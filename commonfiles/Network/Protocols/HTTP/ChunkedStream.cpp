#include "Network/Protocols/HTTP/ChunkedStream.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"

#include <algorithm>

namespace
{

constexpr size_t kMaxLineLength = 4096;

} // namespace

bool ChunkedStream::Push(ByteSpan bytes, const std::function<void(ByteSpan)>& onData)
{
    while (!bytes.empty())
    {
        if (const size_t count = std::min(m_remaining, bytes.size()); count > 0)
        {
            onData(bytes.first(count));
            m_remaining -= count;
            bytes = bytes.subspan(count);
            continue;
        }

        // The line end that follows a chunk's data reads as a line without a number, of size 0.
        m_line += static_cast<char>(bytes.front());
        bytes = bytes.subspan(1);
        const ChunkHead head = m_line.ends_with('\n') ? ParseChunkHead(m_line) : ChunkHead{};
        if (head.kind == ChunkHead::Kind::Malformed || m_line.size() > kMaxLineLength)
            return false;
        if (head.kind != ChunkHead::Kind::Incomplete)
        {
            m_remaining = head.dataSize;
            m_line.clear();
        }
    }
    return true;
}
