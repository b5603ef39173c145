// The length-prefixed messages that plate-reading cameras push over TCP: a 32-bit little-endian payload length, a tag of four
// characters, then the payload. The camera's video stream and the plate connector each read their own connection with it, on
// the thread that owns that connection.
#pragma once

#include "Network/QVSocket.h"

#include <array>

struct TFramedHead
{
    static constexpr size_t kSize = 8;

    uint32_t length = 0; // of the payload
    std::array<char, 4> tag{};

    std::string_view GetTag() const { return {tag.data(), tag.size()}; }
};

enum class FramedRead
{
    Waiting,  // no whole message yet; what has arrived stays in the socket's ring
    Message,  // one message was taken out of the ring
    Oversized // its length is more than the ring can ever hold, so it would never arrive whole
};

// Without blocking: takes one whole message out of the socket's receive ring into `head` and `payload` (emptied first).
[[nodiscard]] FramedRead ReadFramedMessage(CQVSocket& socket, TFramedHead& head, CQVBuffer& payload);
