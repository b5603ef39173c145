#include "fuzz/Targets/Targets.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz
{

std::vector<Target> GetTargets()
{
    std::vector<Target> all;
    for (const auto family : {GetProtocolTargets, GetMediaTargets, GetFileTargets, GetServerTargets, GetClientTargets})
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

} // namespace fuzz
