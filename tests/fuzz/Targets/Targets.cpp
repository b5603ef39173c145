#include "fuzz/Targets/Targets.h"

#include "Bubble/QVBubblePacketizer.h"
#include "System/Buffer/ByteIO.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz
{

std::vector<Target> GetTargets()
{
    std::vector<Target> all;
    for (const auto family : {GetProtocolTargets, GetMediaTargets, GetFileTargets, GetServerTargets, GetMobileTargets,
                              GetVisionTargets, GetClientTargets, GetDiscoveryTargets, GetDriverTargets})
        std::ranges::copy(family(), std::back_inserter(all));
    return all;
}

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "not so: %s\n", what);
    std::abort();
}

void ForEachPiece(ByteSpan input, const std::function<void(ByteSpan piece)>& take)
{
    constexpr std::array<size_t, 4> kPieceSizes{3, 61, 500, SIZE_MAX};
    const size_t pieceSize = kPieceSizes[input.size() % kPieceSizes.size()];
    while (!input.empty())
    {
        const ByteSpan piece = input.first(std::min(pieceSize, input.size()));
        take(std::vector<uint8_t>(piece.begin(), piece.end()));
        input = input.subspan(piece.size());
    }
}

std::string FrameBubble(const CQVBubble& bubble, int32_t channel)
{
    constexpr size_t kPacketSize = 200;
    CQVBuffer bytes;
    ByteWriter out(bytes);
    out.Text("\xB5\x12\xBF\x1F").I32(channel);
    CQVBubblePacketizer packetizer;
    for (int index = 0, count = packetizer.Prepare(bubble, kPacketSize); index < count; ++index)
    {
        const TBubbleChunk chunk = packetizer.GetChunk(index);
        out.I32(chunk.headWord).I32(chunk.number).I32(chunk.count).U32(chunk.length).Bytes(chunk.data[0]).Bytes(chunk.data[1]);
    }
    return std::string(bytes.GetText());
}

} // namespace fuzz
