#include "Network/FramedMessage.h"

#include <algorithm>

FramedRead ReadFramedMessage(CQVSocket& socket, TFramedHead& head, CQVBuffer& payload)
{
    payload.Clear();
    if (socket.GetAvailable() < TFramedHead::kSize)
        return FramedRead::Waiting;
    std::array<uint8_t, TFramedHead::kSize> bytes{};
    if (socket.Read(bytes, false) != bytes.size())
        return FramedRead::Waiting;
    head.length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    std::copy_n(bytes.begin() + 4, head.tag.size(), head.tag.begin());

    const uint64_t whole = uint64_t{head.length} + TFramedHead::kSize;
    if (whole > CQVSocket::kMaxReceiveRingSize)
        return FramedRead::Oversized;
    if (socket.GetAvailable() < whole)
        return FramedRead::Waiting;
    socket.Read(bytes);
    socket.Read(payload.Extend(head.length));
    return FramedRead::Message;
}
