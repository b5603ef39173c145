/*
 * Exercises the memory accounting and the CPU load probe. The memory tests allocate and free
 * through one object, then compare its counters and rate with values worked out by hand. The CPU
 * test keeps real threads busy.
 */
#include "System/QVCPU.h"
#include "System/QVMemory.h"
#include "platform/Clock.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

TEST(Memory, AccountsWhatIsHandedOut)
{
    CQVMemory memory;
    void* large = memory.Alloc(1000);
    void* small = memory.Alloc(24);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
    memory.Free(large);
    // A refused request must leave the figures alone: the peak is 1000 + 24 = 1024, from when both
    // blocks were live.
    EXPECT_EQ(memory.Alloc(SIZE_MAX - 3), nullptr);
    EXPECT_EQ(std::tuple(memory.GetAllocated(), memory.GetPeak(), memory.GetLargest()), std::tuple(24u, 1024u, 1000u));

    memory.ResetPeaks();
    memory.Free(memory.Alloc(0));
    EXPECT_EQ(std::tuple(memory.GetAllocated(), memory.GetPeak(), memory.GetLargest()), std::tuple(24u, 24u, 0u));
    memory.Free(small);
}

TEST(Memory, TheRateCoversTheLastFinishedWindow)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    clock.SetTickMs(UINT32_MAX - 1000);
    CQVMemory memory;
    for (int i = 0; i < 11; ++i)
        memory.Free(memory.Alloc(1));
    // The first allocation closes a window by itself, 1 / 5 s; the other ten and the one after the
    // advance make 11 / 5 s.
    EXPECT_FLOAT_EQ(memory.GetAllocationRate(), 0.2F);
    clock.Advance(5s);
    memory.Free(memory.Alloc(1));
    EXPECT_FLOAT_EQ(memory.GetAllocationRate(), 2.2F);
}

TEST(CPU, SeesTheLoadOfThisProcess)
{
    CQVCPU cpu;
    cpu.Start(50);
    // The second, much longer interval must not replace the first.
    cpu.Start(3'600'000);
    std::vector<std::jthread> load(platform::GetProcessorCount() / 8 + 1);
    for (std::jthread& thread : load)
    {
        thread = std::jthread([](std::stop_token stop) {
            while (!stop.stop_requested())
            {
            }
        });
    }
    EXPECT_TRUE(test::WaitUntil([&] { return cpu.GetProcessLoad() > 0 && cpu.GetMachineLoad() > 0; }));
}
