/*
 * A mutex whose ownership is a record, m_holder, kept under a std::mutex that is held only
 * briefly. Lock waits until the record's depth is 0 and fills it in; Unlock clears it and wakes
 * one waiter. The priority stack locks from the wanted level down to 0, one order for all its
 * users, and unlocks from 0 up.
 */
#include "System/Thread/QVMutex.h"

#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Thread/Deadlock.h"
#include "System/Thread/QVThread.h"
#include "platform/Clock.h"

#include <utility>

namespace
{

constexpr uint32_t kNotableHoldMs = 1'000;
constexpr uint32_t kAlarmingHoldMs = 10'000;

} // namespace

bool CQVMutex::Lock(std::source_location caller) const
{
    const uint32_t self = CQVThread::GetCurrentId();
    std::unique_lock guard(m_guard);
    if (m_holder.thread == self)
    {
        QV_ERROR("system", "%s", Describe("multiple included", caller, m_holder).c_str());
        ++m_holder.depth;
        return true;
    }
    if (!WaitUnlessDeadlocked(m_released, guard, [this] { return m_holder.depth == 0; }))
    {
        // Described while the guard still keeps the holder's record steady, then reported without
        // it, so that other threads can go on using the mutex meanwhile.
        const std::string line = Describe("timeout", caller, m_holder);
        guard.unlock();
        ReportDeadlock(line);
        return false;
    }
    // A nested Lock raises only the depth, so the line and the tick stay those of the outermost
    // one, and the hold is timed from there.
    m_holder = {.thread = self, .line = caller.line(), .sinceTick = platform::Tick32(), .depth = 1};
    return true;
}

// Everything happens under the guard, because the next holder may destroy this mutex.
void CQVMutex::Unlock() const
{
    const std::lock_guard guard(m_guard);
    // The order of the two tests matters: a thread that is not the holder must leave the depth
    // alone.
    if (m_holder.thread != CQVThread::GetCurrentId() || --m_holder.depth > 0)
        return;

    const Holder holder = std::exchange(m_holder, {});
    // Unsigned, so it stays right when the tick wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    const uint32_t heldMs = platform::Tick32() - holder.sinceTick;
    const char* name = GetName().c_str();
    // A hold of 12,000 ms passes both limits and is logged twice.
    if (heldMs >= kNotableHoldMs)
        QV_INFO("system", "mutex '%s' [%d] line %d lock time > 1s : %d ms", name, holder.thread, holder.line, heldMs);
    if (heldMs >= kAlarmingHoldMs)
        QV_WARNING("system", "mutex '%s' [%d] line %d lock time > 10s : %d ms", name, holder.thread, holder.line, heldMs);
    m_released.notify_one();
}

std::string CQVMutex::Describe(const char* problem, const std::source_location& caller, const Holder& holder) const
{
    const std::string_view file = logging::GetSourceName(caller.file_name());
    return Format("%s mutex '%s' : file='%.*s' line %d (current locker [%d] line %d)", problem, GetName().c_str(), QV_TEXT(file),
                  caller.line(), holder.thread, holder.line);
}

void CQVMutexPriority::SetName(std::string_view name)
{
    CQVObject::SetName(name);
    for (int level = 0; level < kLevelCount; ++level)
        m_levels[level].SetName(Format("CQVMutexPriority(%d) : %.*s", level, QV_TEXT(name)));
}

bool CQVMutexPriority::Lock(int level, std::source_location caller) const
{
    for (int next = level; next >= 0; --next)
    {
        if (m_levels.at(next).Lock(caller))
            continue;
        // Gives back only what was taken: if level 2 fails at mutex 0, this unlocks 1, then 2.
        while (++next <= level)
            m_levels[next].Unlock();
        return false;
    }
    return true;
}

void CQVMutexPriority::Unlock(int level) const
{
    for (int next = 0; next <= level; ++next)
        m_levels.at(next).Unlock();
}
