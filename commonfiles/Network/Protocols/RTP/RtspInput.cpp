/*
 * Cuts a connection's bytes into headers, bodies and frames. New bytes join the end of the buffer,
 * while taking an item merely moves m_start past it, so the views handed out stay good until the
 * next Fill, Receive or Append compacts the buffer.
 */
#include "Network/Protocols/RTP/RtspInput.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/QVSocket.h"
#include "System/Buffer/ByteIO.h"
#include "System/Text/Text.h"

bool RtspInput::Fill(CQVSocket& socket)
{
    Compact();
    return socket.AppendAvailable(m_buffer);
}

RtspInput::Received RtspInput::Receive(CQVSocket& socket)
{
    Compact();
    const size_t before = m_buffer.GetSize();
    const bool more = socket.AppendReceived(m_buffer);
    return {.any = m_buffer.GetSize() > before, .more = more};
}

void RtspInput::Append(ByteSpan bytes)
{
    Compact();
    m_buffer.Append(bytes);
}

void RtspInput::Compact()
{
    // A skip may reach past the bytes held: with 40 buffered and m_start at 100, the buffer is
    // cleared and 60 stay owed, to be passed over in what comes next.
    const size_t used = std::min(m_start, m_buffer.GetSize());
    if (used == m_buffer.GetSize())
        m_buffer.Clear();
    else if (used > 0)
        m_buffer.RemoveHead(used);
    m_start -= used;
}

std::optional<ByteSpan> RtspInput::Take(size_t count)
{
    const ByteSpan waiting = Peek();
    if (waiting.size() < count)
        return std::nullopt;
    Skip(count);
    return waiting.first(count);
}

std::optional<RtspInput::Frame> RtspInput::TakeFrame()
{
    ByteReader reader(Peek(), std::endian::big);
    reader.Skip(1);
    // Braces evaluate from left to right, so the channel is read before the length.
    const Frame frame{reader.U8(), reader.Bytes(reader.U16())};
    if (!reader.Ok())
        return std::nullopt;
    Skip(reader.Position());
    return frame;
}

std::optional<std::string_view> RtspInput::TakeHeader()
{
    // A frame that is not whole ends the search, since its payload could hold a blank line.
    for (SkipLineEnds(); IsAtFrame(); SkipLineEnds())
        if (!TakeFrame())
            return std::nullopt;

    const std::string_view waiting = AsText(Peek());
    const std::optional<size_t> end = FindHeaderEnd(waiting, m_searched);
    if (!end)
    {
        // The next call searches on from here, and HasEndlessHeader judges by the same count.
        m_searched = waiting.size();
        return std::nullopt;
    }
    Skip(*end);
    return waiting.substr(0, *end);
}

void RtspInput::Skip(size_t count)
{
    m_start += count;
    m_searched -= std::min(m_searched, count);
}

void RtspInput::SkipLineEnds()
{
    const std::string_view waiting = AsText(Peek());
    if (waiting.empty() || (waiting.front() != '\r' && waiting.front() != '\n'))
        return;
    Skip(waiting.size() - TrimLeft(waiting, "\r\n").size());
}
