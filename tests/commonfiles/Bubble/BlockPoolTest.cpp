#include "Bubble/QVBubbleBlockPool.h"
#include "Bubble/QVBubbleDistributor.h"
#include "System/Buffer/ByteIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <thread>

namespace
{

// A frame whose every byte says which frame it is, so that a reader can tell its bytes from any other frame's.
CQVBubble Frame(CQVBubbleBlockPool& pool, uint32_t number, size_t size)
{
    CQVBuffer block = pool.Take(size);
    block.Resize(size);
    block.Fill(static_cast<uint8_t>(number));
    ByteWriter(MutableByteSpan(block)).U32(number);
    CQVBubble bubble;
    bubble.Stamp({1, 1});
    bubble.SharePayload(BubbleType::H264, pool.MakePayload(std::move(block)));
    bubble.SetKeyFrame(true);
    return bubble;
}

bool IsWhole(const CQVBubble& bubble)
{
    const ByteSpan bytes = bubble.GetPayload();
    uint32_t number = 0;
    if (bytes.size() < sizeof number || !bubble.ReadPayload(0, MutableByteSpan(reinterpret_cast<uint8_t*>(&number), 4)))
        return false;
    return std::ranges::all_of(bytes.subspan(sizeof number), [&](uint8_t byte) { return byte == static_cast<uint8_t>(number); });
}

TEST(BubbleBlockPool, ABlockComesBackOnlyWhenItsLastBubbleLetsGo)
{
    CQVBubbleBlockPool pool;
    CQVBubbleDistributor ring(2, 0);
    CQVBubble first = Frame(pool, 1, 1000);
    const uint8_t* firstBlock = first.GetPayload().data();
    ring.Add(first);
    CQVBubble reader;
    CQVRingCursor cursor;
    ASSERT_TRUE(ring.ReadNext(reader, cursor));

    first.Reset();
    ring.Add(Frame(pool, 2, 1000));
    ring.Add(Frame(pool, 3, 1000)); // the ring drops the first frame
    EXPECT_EQ(pool.GetWaitingCount(), 0U) << "a reader still holds the first frame";
    CQVBubble fourth = Frame(pool, 4, 1000);
    EXPECT_NE(fourth.GetPayload().data(), firstBlock);
    EXPECT_TRUE(IsWhole(reader));

    reader.Reset();
    EXPECT_EQ(pool.GetWaitingCount(), 1U);
    const CQVBuffer again = pool.Take(900);
    EXPECT_EQ(again.GetData(), firstBlock);
    EXPECT_EQ(again.GetSize(), 0U);
    EXPECT_GE(again.GetCapacity(), 1000U);
}

TEST(BubbleBlockPool, GivesTheSmallestBlockThatFitsElseANewOneAndKeepsThoseThatWait)
{
    CQVBubbleBlockPool pool;
    std::map<size_t, const uint8_t*> blocks;
    {
        std::vector<CQVBubble> frames;
        for (const size_t size : {1000, 5000, 20000})
            blocks[size] = frames.emplace_back(Frame(pool, 0, size)).GetPayload().data();
    }
    ASSERT_EQ(pool.GetWaitingCount(), 3U);

    const CQVBuffer middle = pool.Take(4000);
    EXPECT_EQ(middle.GetData(), blocks[5000]);
    const CQVBuffer fresh = pool.Take(30000);
    EXPECT_GE(fresh.GetCapacity(), 30000U);
    EXPECT_EQ(pool.GetWaitingCount(), 2U) << "a block that suits no frame now may suit a later one";
    EXPECT_EQ(pool.Take(800).GetData(), blocks[1000]);
    EXPECT_EQ(pool.Take(19000).GetData(), blocks[20000]);
    EXPECT_EQ(pool.GetWaitingCount(), 0U);
    EXPECT_GE(pool.Take(64).GetCapacity(), 64U);
}

// A payload keeps its block while the rings keep its frame, so a P frame must not take a key frame's block; the next key frame
// does.
TEST(BubbleBlockPool, GivesNoBlockMuchLargerThanAsked)
{
    CQVBubbleBlockPool pool;
    const uint8_t* key = nullptr;
    {
        const CQVBubble first = Frame(pool, 0, 100000);
        key = first.GetPayload().data();
    }
    ASSERT_EQ(pool.GetWaitingCount(), 1U);

    const CQVBuffer taken = pool.Take(20000);
    EXPECT_NE(taken.GetData(), key);
    EXPECT_LT(taken.GetCapacity(), 100000U);
    EXPECT_EQ(pool.Take(90000).GetData(), key);
}

// The rings hold a second of frames and a recording lets go of its batch at once: the pool keeps such a burst, up to a third
// of what is out, gives back the blocks that waited longest beyond it, and shrinks to its least once the frames are all back.
TEST(BubbleBlockPool, KeepsABurstOfWhatIsOutAndGivesBackTheOldestBeyondIt)
{
    CQVBubbleBlockPool pool(2);
    std::deque<CQVBubble> held;
    std::vector<const uint8_t*> blocks;
    for (uint32_t number = 0; number < 30; ++number)
        blocks.push_back(held.emplace_back(Frame(pool, number, 1000)).GetPayload().data());

    for (int batch = 0; batch < 6; ++batch)
        held.pop_front();
    EXPECT_EQ(pool.GetWaitingCount(), 6U) << "a batch of six, with 30 out";
    for (int batch = 0; batch < 12; ++batch)
        held.pop_front();
    EXPECT_EQ(pool.GetWaitingCount(), 4U) << "a third of the 12 still out";
    const CQVBuffer taken = pool.Take(1000);
    EXPECT_NE(taken.GetData(), blocks[0]) << "the block that waited longest left first";
    EXPECT_NE(std::ranges::find(blocks, taken.GetData()), blocks.end());

    held.clear();
    EXPECT_EQ(pool.GetWaitingCount(), 2U);
}

// A block that no frame took for a while leaves at the next one that comes back, down to the least that the pool keeps.
TEST(BubbleBlockPool, GivesBackABlockThatWaitedLongUnused)
{
    CQVBubbleBlockPool pool(2);
    std::deque<CQVBubble> held;
    for (uint32_t number = 0; number < 30; ++number)
        held.push_back(Frame(pool, number, 1000));
    for (int batch = 0; batch < 6; ++batch)
        held.pop_front();
    ASSERT_EQ(pool.GetWaitingCount(), 6U);

    for (int frame = 0; frame < 8; ++frame)
        EXPECT_GE(pool.Take(100000).GetCapacity(), 100000U);
    held.pop_front();
    EXPECT_EQ(pool.GetWaitingCount(), 7U) << "not long enough yet";
    for (int frame = 0; frame < 30; ++frame)
        EXPECT_GE(pool.Take(100000).GetCapacity(), 100000U);
    held.pop_front();
    EXPECT_EQ(pool.GetWaitingCount(), 2U);
}

TEST(BubbleBlockPool, KeepsNoMoreThanItsBoundAndNoEmptyPayload)
{
    CQVBubbleBlockPool pool(2);
    std::vector<CQVBubble> frames;
    for (uint32_t number = 0; number < 5; ++number)
        frames.push_back(Frame(pool, number, 100));
    frames.clear();
    EXPECT_EQ(pool.GetWaitingCount(), 2U);

    EXPECT_EQ(pool.MakePayload(CQVBuffer()), nullptr);
    EXPECT_EQ(pool.GetWaitingCount(), 2U);
}

// The bubbles outlive the stream that made them, in the rings of recordings and clients.
TEST(BubbleBlockPool, APayloadOutlivesItsPool)
{
    CQVBubble survivor;
    {
        CQVBubbleBlockPool pool;
        survivor = Frame(pool, 7, 300);
    }
    EXPECT_TRUE(IsWhole(survivor));
    survivor.Reset();
}

// One producer that recycles every block it can, readers on other threads that keep some frames for a while, as a recording's
// batch does, and look at all they keep after every read: a block given out again while some reader held it would show another
// frame's bytes.
TEST(BubbleBlockPool, ReadersOnOtherThreadsNeverSeeTheirFrameReused)
{
    constexpr uint32_t kFrames = 4000;
    constexpr size_t kReaders = 3;
    CQVBubbleBlockPool pool(4);
    CQVBubbleDistributor ring(5, 0);
    std::atomic<bool> done{false};
    std::atomic<int> spoiled{0};
    std::atomic<uint64_t> read{0};

    std::vector<std::jthread> readers;
    for (size_t index = 0; index < kReaders; ++index)
        readers.emplace_back([&, held = 3 + index * 4] {
            std::deque<CQVBubble> kept;
            CQVRingCursor cursor;
            while (!done || ring.HasNext(cursor))
            {
                CQVBubble bubble;
                if (!ring.ReadNext(bubble, cursor))
                {
                    std::this_thread::yield();
                    continue;
                }
                ++read;
                kept.push_back(std::move(bubble));
                if (kept.size() > held)
                    kept.pop_front();
                spoiled += static_cast<int>(std::ranges::count_if(kept, [](const CQVBubble& b) { return !IsWhole(b); }));
            }
        });

    for (uint32_t number = 0; number < kFrames; ++number)
        ring.Add(Frame(pool, number, 200 + number % 7 * 300));
    done = true;
    readers.clear();

    EXPECT_EQ(spoiled, 0);
    EXPECT_GT(read, 0U);
    EXPECT_GT(pool.GetWaitingCount(), 0U) << "the blocks did come back";
}

} // namespace
