#include "System/Thread/OrderedMutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <shared_mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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

// The store's locks, in their order: each one taken under the next ends the process, and the recursive ones may be taken again
// by their holder, even above a higher level, but are checked when first taken.
TEST(OrderedMutexDeathTest, TheStoreLocksAreTakenInTheirOrderOnly)
{
    if (!lock_order::kChecked)
        GTEST_SKIP() << "a release build does not check the order";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OrderedMutex<LockLevel::StoreReader> reader;
    OrderedRecursiveMutex<LockLevel::StoreUpkeep> upkeep;
    OrderedMutex<LockLevel::StoreWriter> writer;
    OrderedMutex<LockLevel::StoreFileTable> table;
    OrderedMutex<LockLevel::StoreFile> file;
    OrderedRecursiveMutex<LockLevel::RecordFile> recordFile;
    {
        const std::scoped_lock first(reader);
        const std::scoped_lock second(upkeep);
        const std::scoped_lock third(writer);
        const std::scoped_lock again(upkeep);
        const std::scoped_lock fourth(table);
        const std::scoped_lock fifth(file);
        const std::scoped_lock sixth(recordFile);
        const std::scoped_lock sixthAgain(recordFile);
        Inner journal; // logging stays possible under all of them
        const std::scoped_lock logged(journal);
    }

    const auto takenUnder = [](auto& lower, auto& higher) {
        const std::scoped_lock held(higher);
        const std::scoped_lock taken(lower);
    };
    EXPECT_DEATH(takenUnder(reader, upkeep), "level 20 taken while level 30 is held");
    EXPECT_DEATH(takenUnder(upkeep, writer), "level 30 taken while level 40 is held");
    EXPECT_DEATH(takenUnder(writer, table), "level 40 taken while level 50 is held");
    EXPECT_DEATH(takenUnder(table, file), "level 50 taken while level 60 is held");
    EXPECT_DEATH(takenUnder(file, recordFile), "level 60 taken while level 70 is held");
    OrderedRecursiveMutex<LockLevel::RecordFile> otherRecordFile;
    EXPECT_DEATH(takenUnder(otherRecordFile, recordFile), "level 70 taken while level 70 is held");
    // Once its holder has let it go, a recursive lock is checked again.
    EXPECT_DEATH(
        {
            upkeep.lock();
            upkeep.unlock();
            const std::scoped_lock held(writer);
            const std::scoped_lock taken(upkeep);
        },
        "level 30 taken while level 40 is held");
}

// The store manager's locks come before those of its stores: its control lock, which its holder takes again, then one entry's
// start and stop, then its own state. Taking one of them under a later one, or under any lock of a store, ends the process, and
// so does holding the start and stop of two entries at once.
TEST(OrderedMutexDeathTest, TheStoreManagerLocksComeBeforeThoseOfItsStores)
{
    if (!lock_order::kChecked)
        GTEST_SKIP() << "a release build does not check the order";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OrderedRecursiveMutex<LockLevel::StoreManagerWiring> control;
    OrderedMutex<LockLevel::StoreManagerEntry> entry;
    OrderedMutex<LockLevel::StoreManagerEntry> otherEntry;
    OrderedMutex<LockLevel::StoreManagerState> state;
    OrderedMutex<LockLevel::StoreReader> reader;
    OrderedRecursiveMutex<LockLevel::StoreUpkeep> upkeep;
    OrderedMutex<LockLevel::StoreFileTable> table;
    {
        const std::scoped_lock first(control);
        const std::scoped_lock second(entry);
        const std::scoped_lock again(control);
        const std::scoped_lock third(state);
        const std::scoped_lock store(reader);
        const std::scoped_lock files(table);
    }

    const auto takenUnder = [](auto& lower, auto& higher) {
        const std::scoped_lock held(higher);
        const std::scoped_lock taken(lower);
    };
    EXPECT_DEATH(takenUnder(control, entry), "level 5 taken while level 10 is held");
    EXPECT_DEATH(takenUnder(entry, state), "level 10 taken while level 15 is held");
    EXPECT_DEATH(takenUnder(otherEntry, entry), "level 10 taken while level 10 is held");
    EXPECT_DEATH(takenUnder(state, reader), "level 15 taken while level 20 is held");
    EXPECT_DEATH(takenUnder(entry, upkeep), "level 10 taken while level 30 is held");
    EXPECT_DEATH(takenUnder(state, table), "level 15 taken while level 50 is held");
}

// A socket's locks: its listener's list of sessions, its lifecycle, which its holder takes again, its sender, then the use of its
// handle, which readers share. A shared taking is checked like an exclusive one, so it cannot come under a later lock, nor be
// taken twice by one thread, which a writer waiting between the two would deadlock.
TEST(OrderedMutexDeathTest, TheSocketLocksAreTakenInTheirOrderAndTheHandleIsSharedOnce)
{
    if (!lock_order::kChecked)
        GTEST_SKIP() << "a release build does not check the order";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OrderedRecursiveMutex<LockLevel::SocketSessions> sessions;
    OrderedRecursiveMutex<LockLevel::SocketLifecycle> lifecycle;
    OrderedMutex<LockLevel::SocketSending> sending;
    OrderedSharedMutex<LockLevel::SocketHandle> handle;
    {
        const std::scoped_lock first(sessions);
        const std::scoped_lock second(lifecycle);
        const std::scoped_lock again(lifecycle);
        const std::scoped_lock third(sending);
        const std::shared_lock fourth(handle);
        Inner journal; // a socket logs under any of its locks
        const std::scoped_lock logged(journal);
    }
    {
        const std::scoped_lock first(lifecycle);
        const std::unique_lock exclusive(handle); // replacing the handle
    }
    {
        // Readers on two threads share it.
        const std::shared_lock held(handle);
        std::thread([&] { const std::shared_lock other(handle); }).join();
    }

    const auto takenUnder = [](auto& lower, auto& higher) {
        const std::scoped_lock held(higher);
        const std::scoped_lock taken(lower);
    };
    EXPECT_DEATH(takenUnder(sessions, lifecycle), "level 80 taken while level 84 is held");
    EXPECT_DEATH(takenUnder(lifecycle, sending), "level 84 taken while level 88 is held");
    EXPECT_DEATH(
        {
            const std::shared_lock use(handle);
            const std::scoped_lock taken(sending);
        },
        "level 88 taken while level 92 is held");
    OrderedSharedMutex<LockLevel::SocketHandle> other;
    EXPECT_DEATH(
        {
            const std::shared_lock use(other);
            const std::shared_lock again(other);
        },
        "level 92 taken while level 92 is held");
}

// A guarded value is reached through a guard that holds its lock; the guard lets the lock go through a wait on a condition and
// when its holder unlocks it, and takes it back before the value is reached again. A const one gives the value read-only.
TEST(Guarded, GivesItsValueToOneHolderAtATimeAndLetsGoThroughAWait)
{
    struct Shared
    {
        int step = 0;
        std::vector<int> seen;
    };
    Guarded<Shared, LockLevel::RecordingMembers> guarded;
    std::condition_variable_any changed;
    std::thread other([&] {
        auto shared = guarded.Lock();
        changed.wait(shared, [&] { return shared->step == 1; });
        shared->seen.push_back(1);
        shared->step = 2;
        changed.notify_all();
    });
    {
        auto shared = guarded.Lock();
        shared->step = 1;
        changed.notify_all();
        changed.wait(shared, [&] { return shared->step == 2; });
        other.join();
        shared.unlock();
        std::thread([&] { guarded.Lock()->seen.push_back(2); }).join();
        shared.lock();
        (*shared).seen.push_back(3);
    }
    const auto& view = std::as_const(guarded);
    static_assert(std::is_same_v<decltype(*view.Lock()), const Shared&>);
    EXPECT_EQ(view.Lock()->seen, (std::vector<int>{1, 2, 3}));

    // A guard holds the lock for as long as it lives, in the order of the levels.
    Guarded<int, LockLevel::JournalDisk> lower;
    {
        const auto held = guarded.Lock();
    }
    *lower.Lock() = 1;
    const auto outerHeld = lower.Lock();
    const auto innerHeld = guarded.Lock();
    EXPECT_EQ(*outerHeld, 1);
}

// A guarded value's lock keeps its level: taking it under a higher one ends the process, as taking a lower lock under it does,
// and so does reaching the value through a guard that has let its lock go.
TEST(GuardedDeathTest, KeepsTheOrderOfItsLevelAndGivesTheValueUnderItsLockOnly)
{
    if (!lock_order::kChecked)
        GTEST_SKIP() << "a release build does not check the order";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Guarded<int, LockLevel::RecordingGroups> groups;
    Guarded<int, LockLevel::RecordingMembers> members;
    Outer journalDisk;
    EXPECT_DEATH(
        {
            const auto inner = members.Lock();
            const auto outer = groups.Lock();
        },
        "lock order: level 300 taken while level 310 is held");
    EXPECT_DEATH(
        {
            const auto outer = groups.Lock();
            const std::scoped_lock lower(journalDisk);
        },
        "level 100 taken while level 300 is held");
    EXPECT_DEATH(
        {
            const auto once = groups.Lock();
            const auto twice = std::as_const(groups).Lock();
        },
        "level 300 taken while level 300 is held");
    EXPECT_DEATH(
        {
            auto inner = members.Lock();
            inner.unlock();
            *inner = 1;
        },
        "a value of level 310 reached without its lock");
}

} // namespace
