#include "System/Thread/OrderedMutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using Outer = OrderedMutex<LockLevel::JournalDisk>;
using Inner = OrderedMutex<LockLevel::JournalQueue>;

TEST(OrderedMutex, TakesNestedLocksInTheirOrderAndEachAlone)
{
    Outer outer;
    Inner inner;
    {
        const std::scoped_lock first(outer);
        const std::scoped_lock second(inner);
    }
    {
        std::unique_lock second(inner); // alone, then released before the lower level
        second.unlock();
        const std::scoped_lock first(outer);
    }
    // What one thread holds does not bind another.
    const std::scoped_lock held(inner);
    std::thread([&] { const std::scoped_lock other(outer); }).join();
}

TEST(OrderedMutexDeathTest, ALowerLevelTakenUnderAHigherOneEndsTheProcess)
{
    if (!lock_order::kChecked)
        GTEST_SKIP() << "a release build does not check the order";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Outer outer;
    Inner inner;
    EXPECT_DEATH(
        {
            const std::scoped_lock second(inner);
            const std::scoped_lock first(outer);
        },
        "lock order: level 100 taken while level 110 is held");
    EXPECT_DEATH(
        {
            const std::scoped_lock once(outer);
            Outer another;
            const std::scoped_lock twice(another);
        },
        "level 100 taken while level 100 is held");
}

} // namespace
