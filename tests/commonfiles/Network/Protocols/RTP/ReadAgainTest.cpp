#include "Network/Protocols/RTP/Client/ReadAgain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

// Plays `found` (a character a frame left open: '+' the read at once finds the rest, '-' it finds nothing) and answers, for
// each frame, whether the stream read at once: 'r', or waited on its sockets: '.'.
std::string Play(const std::string& found)
{
    ReadAgain readAgain;
    std::string tried;
    for (const char rest : found)
    {
        const bool reads = readAgain.ShouldTry();
        tried += reads ? 'r' : '.';
        if (reads)
            readAgain.Found(rest == '+');
    }
    return tried;
}

TEST(ReadAgain, BacksOffFromACameraThatHoldsTheRestAndComesBackWhenItIsThere)
{
    const struct
    {
        const char* found;
        const char* tried;
    } cases[] = {
        {"++++++", "rrrrrr"},                 // a camera whose rest is there: a read at once for every frame
        {"--------------", "rr.r..r....r.."}, // misses in a row wait for 1, 2, 4 frames...
        {"--++++", "rr.rrr"},                 // a frame waited for goes unread; a read that finds the rest reads again next
        {"-+-+-+", "rrrrrr"},                 // a lone miss costs no wait
        {"--++----", "rr.rrr.r"},             // and misses after a find wait from one frame again
    };
    for (const auto& [found, tried] : cases)
        EXPECT_EQ(Play(found), tried) << found;
}

TEST(ReadAgain, ReadsAtOnceForAtMostOneFrameInThirtyThreeOfACameraThatAlwaysHoldsTheRest)
{
    const std::string tried = Play(std::string(3300, '-'));
    const auto reads = std::count(tried.begin(), tried.end(), 'r');
    EXPECT_LE(reads, 3300 / (ReadAgain::kMostSkipped + 1) + 6);
    EXPECT_GE(reads, 3300 / (ReadAgain::kMostSkipped + 1)); // it keeps looking, for a camera that changes its ways
}

} // namespace
