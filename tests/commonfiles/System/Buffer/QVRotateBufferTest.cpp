/*
 * Checks a byte ring in two ways: one test fills a small ring to its exact limit, the other runs
 * 20,000 random steps against a std::string that serves as the reference queue. Each step writes,
 * peeks, then reads or skips, and the ring and the string must agree on room, bytes and length.
 */
#include "System/Buffer/QVRotateBuffer.h"

#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <random>

namespace
{

TEST(RotateBuffer, AFullRingRefusesTheWholeWriteAndKeepsItsBytes)
{
    const test::LogCapture log;
    CQVRotateBuffer ring;
    EXPECT_FALSE(ring.Write(AsBytes("x")));
    // With a limit of 8 the ring holds 7 bytes, one less than its size, so "1234567" fits and "8"
    // does not.
    ring.Init(100, false, 8);
    EXPECT_FALSE(ring.HasOverflowed());
    EXPECT_TRUE(ring.Write(AsBytes("1234567")));
    EXPECT_FALSE(ring.Write(AsBytes("8")));
    EXPECT_TRUE(ring.HasOverflowed());
    EXPECT_TRUE(log.Contains("system (error) - rotate buffer overflow"));

    CQVBuffer read(8);
    EXPECT_FALSE(ring.ReadExact(read));
    read.Resize(7);
    EXPECT_TRUE(ring.ReadExact(read));
    EXPECT_EQ(read.GetText(), "1234567");
}

TEST(RotateBuffer, BehavesAsAQueueThroughWrapsAndGrowth)
{
    constexpr size_t kMaxSize = 50;
    std::mt19937 random(1);
    CQVRotateBuffer ring;
    std::string model;
    for (int step = 0; step < 20'000; ++step)
    {
        if (step % 40 == 0)
        {
            ring.Init(8, true, kMaxSize);
            model.clear();
        }
        std::string piece(random() % 12, '\0');
        // std::ref is needed because generate takes its generator by value: a copy would leave
        // random itself unadvanced.
        std::ranges::generate(piece, std::ref(random));
        ASSERT_EQ(ring.GetRoom(), kMaxSize - 1 - model.size());
        const bool fits = model.size() + piece.size() < kMaxSize;
        ASSERT_EQ(ring.Write(AsBytes(piece)), fits);
        model += fits ? piece : "";

        CQVBuffer peeked(5);
        const size_t offset = random() % (model.size() + 1);
        peeked.Resize(ring.PeekAt(peeked, offset));
        ASSERT_EQ(peeked.GetText(), model.substr(offset, 5));

        CQVBuffer read;
        const size_t count = random() % 16;
        const bool consume = random() % 2;
        ring.AppendTo(read, count, consume);
        ASSERT_EQ(read.GetText(), model.substr(0, count));
        // Without consume the read leaves the ring as it was, so Skip moves it on by count / 8,
        // which is 0 or 1 byte, and its result tells the model how much to drop.
        model.erase(0, consume ? count : ring.Skip(count / 8));
        ASSERT_EQ(ring.GetAvailable(), model.size());
    }
}

} // namespace
