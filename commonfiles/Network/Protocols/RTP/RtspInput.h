// The bytes of an RTSP connection, cut into header blocks, bodies and interleaved frames (RFC 2326, 10.12). It belongs to the
// thread that reads the connection. What it hands out looks into its buffer, and lasts until more bytes are added.
#pragma once

#include "System/Buffer/QVBuffer.h"

#include <optional>

class CQVSocket;

class RtspInput
{
public:
    struct Frame
    {
        uint8_t channel = 0;
        ByteSpan packet;
    };

    static constexpr size_t kFrameHeadSize = 4;
    static constexpr size_t kMaxHeaderSize = 64 * 1024;

    struct Received
    {
        bool any = false;  // bytes were waiting
        bool more = false; // a further call has more to find (CQVSocket::AppendReceived)
    };

    bool Fill(CQVSocket& socket);        // true when bytes were waiting
    Received Receive(CQVSocket& socket); // for the socket's reader: straight from the system, past the socket's ring
    void Append(ByteSpan bytes);
    void Reset() { *this = {}; }

    ByteSpan Peek() const { return m_buffer.GetSpan(m_start); }
    bool IsAtFrame() const { return AsText(Peek()).starts_with('$'); }

    // These give nothing, and take nothing, until the whole item is there.
    std::optional<ByteSpan> Take(size_t count);
    std::optional<Frame> TakeFrame();
    std::optional<std::string_view> TakeHeader(); // with its blank line; passes over the frames and line ends before it

    // Hands `handle` (channel, packet) each whole frame at the front, in one pass over the bytes, until one is not whole or
    // `handle` answers false, and answers false then. A frame that was handed out is taken, whatever the answer.
    template <class Handle>
    bool TakeFrames(Handle&& handle)
    {
        const ByteSpan waiting = Peek();
        size_t used = 0;
        bool sound = true;
        while (sound && waiting.size() - used >= kFrameHeadSize && waiting[used] == '$')
        {
            const size_t length = size_t{waiting[used + 2]} << 8 | waiting[used + 3];
            if (waiting.size() - used - kFrameHeadSize < length)
                break;
            sound = handle(waiting[used + 1], waiting.subspan(used + kFrameHeadSize, length));
            used += kFrameHeadSize + length;
        }
        Skip(used);
        return sound;
    }

    void Skip(size_t count); // bytes that have yet to come too
    void SkipLineEnds();

    // After TakeHeader gave nothing: whether it is hopeless to wait for more.
    bool HasEndlessHeader() const { return m_searched > kMaxHeaderSize; }
    // After TakeHeader gave nothing: whether part of a header is waiting, rather than nothing, line ends or part of a frame.
    bool HasPartialHeader() const { return !IsAtFrame() && AsText(Peek()).find_first_not_of("\r\n") != std::string_view::npos; }

private:
    void Compact();

    CQVBuffer m_buffer;
    size_t m_start = 0;    // beyond the end while a skip is under way
    size_t m_searched = 0; // how many bytes from the start hold no blank line
};
