// A bounded queue between threads that drops its oldest entry when it is full. It holds values: queue a std::unique_ptr for
// an object that cannot move. Every operation is one step under its own lock, which is a leaf.
#pragma once

#include "System/Thread/WakeSource.h"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

template <class T>
class CQVFifo
{
public:
    explicit CQVFifo(size_t maxCount = 0) : m_maxCount(maxCount) {}

    // Also empties the queue.
    void SetMaxCount(size_t maxCount)
    {
        std::deque<T> dropped;
        const std::lock_guard lock(m_mutex);
        m_maxCount = maxCount;
        dropped.swap(m_entries);
    }

    // False when an entry had to be dropped.
    bool Push(T entry) { return !PushDroppingOldest(std::move(entry)); }

    // The same, giving the entry that was dropped to make room, if any.
    std::optional<T> PushDroppingOldest(T entry)
    {
        std::optional<T> dropped;
        {
            const std::lock_guard lock(m_mutex);
            m_entries.push_back(std::move(entry));
            if (m_entries.size() > m_maxCount)
                dropped.emplace(TakeOldest());
        }
        m_pushed.Notify();
        return dropped;
    }

    bool IsFull() const
    {
        const std::lock_guard lock(m_mutex);
        return m_entries.size() >= m_maxCount;
    }

    std::optional<T> Pop()
    {
        const std::lock_guard lock(m_mutex);
        if (m_entries.empty())
            return std::nullopt;
        return TakeOldest();
    }

    std::deque<T> PopAll()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }

    void Clear() { PopAll(); }

    size_t GetSize() const
    {
        const std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

    bool IsEmpty() const { return GetSize() == 0; }
    const WakeSource& GetWakeSource() const { return m_pushed; }

private:
    T TakeOldest()
    {
        T oldest = std::move(m_entries.front());
        m_entries.pop_front();
        return oldest;
    }

    mutable std::mutex m_mutex;
    std::deque<T> m_entries;
    size_t m_maxCount;
    WakeSource m_pushed;
};
