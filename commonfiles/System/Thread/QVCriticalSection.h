// A recursive lock, for a class whose locked functions call one another; const functions may take it. The ordinary lock is a
// std::mutex (docs/threads.md).
//
//     CQVAutoCriticalSection lock(m_section);
#pragma once

#include <mutex>

class CQVCriticalSection
{
public:
    void Enter() const { m_mutex.lock(); }
    void Leave() const { m_mutex.unlock(); }

    // For std::scoped_lock and std::unique_lock.
    void lock() const { Enter(); }
    void unlock() const { Leave(); }
    bool try_lock() const { return m_mutex.try_lock(); }

private:
    mutable std::recursive_mutex m_mutex;
};

using CQVAutoCriticalSection = std::lock_guard<const CQVCriticalSection>;
