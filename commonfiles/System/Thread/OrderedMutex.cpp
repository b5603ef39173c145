/*
 * Keeps, per thread, the levels of the ordered locks it holds, and aborts when a new one would
 * break the order. A mutex calls WillLock before it may block, Locked once it has the lock, and
 * Unlocked just before it lets go. The list is thread-local, so it needs no lock of its own.
 */
#include "System/Thread/OrderedMutex.h"

#ifndef NDEBUG

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace lock_order
{
namespace
{

// What the thread holds, in the order taken. Deeper nests than this are not followed; none of ours comes near.
struct Held
{
    std::array<LockLevel, 16> levels{};
    size_t count = 0;
    size_t untracked = 0;
};

thread_local Held t_held;

} // namespace

void WillLock(LockLevel level)
{
    const auto held = std::span(t_held.levels).first(t_held.count);
    // The newest need not be the highest, since try_lock adds its level unchecked: 20 may be
    // followed by 10.
    const auto highest = std::ranges::max_element(held);
    if (highest == held.end() || *highest < level)
        return;
    std::fprintf(stderr, "lock order: level %u taken while level %u is held\n", static_cast<unsigned>(level),
                 static_cast<unsigned>(*highest));
    std::fflush(stderr);
    std::abort();
}

void Locked(LockLevel level)
{
    if (t_held.count == t_held.levels.size())
    {
        ++t_held.untracked;
        return;
    }
    t_held.levels[t_held.count++] = level;
}

void Unlocked(LockLevel level)
{
    const auto held = std::span(t_held.levels).first(t_held.count);
    const auto last = std::find(held.rbegin(), held.rend(), level);
    // Not in the list, so it was taken while the list was full.
    if (last == held.rend())
    {
        if (t_held.untracked > 0)
            --t_held.untracked;
        return;
    }
    // Locks may go in any order: of 10, 20, 30, releasing 20 moves 30 down and leaves 10, 30.
    std::copy(last.base(), held.end(), std::prev(last.base()));
    --t_held.count;
}

void ReachedUnlocked(LockLevel level)
{
    std::fprintf(stderr, "lock order: a value of level %u reached without its lock\n", static_cast<unsigned>(level));
    std::fflush(stderr);
    std::abort();
}

} // namespace lock_order

#endif
