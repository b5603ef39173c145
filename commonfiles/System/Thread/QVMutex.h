// The diagnosing lock of long-lived shared objects. It knows who holds it, logs holds of a second and more, and takes a wait of
// two minutes for a deadlock, which it reports as a crash. Its holder may lock it again, but that is logged as an error.
// Any thread may take it; one thread at a time holds it.
//
//     CQVAutoMutex lock(m_mutex);
#pragma once

#include "System/QVObject.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <source_location>

class CQVMutex : public CQVObject
{
public:
    explicit CQVMutex(std::string_view name = "unnamed") { CQVObject::SetName(name); }

    std::string_view GetClassName() const override { return "CQVMutex"; }

    // False only after a deadlock was reported to an application that chose to live on.
    [[nodiscard]] bool Lock(std::source_location caller = std::source_location::current()) const;
    void Unlock() const;

private:
    struct Holder
    {
        uint32_t thread = 0;
        uint32_t line = 0;
        uint32_t sinceTick = 0;
        int depth = 0;
    };

    std::string Describe(const char* problem, const std::source_location& caller, const Holder& holder) const;

    mutable std::mutex m_guard;
    mutable std::condition_variable m_released;
    mutable Holder m_holder;
};

// Three stacked mutexes. Level n takes n and every level below it, so users of the higher levels queue among themselves and a
// user of level 0 has at most one of them ahead of it.
class CQVMutexPriority : public CQVObject
{
public:
    static constexpr int kLevelCount = 3;

    std::string_view GetClassName() const override { return "CQVMutexPriority"; }
    void SetName(std::string_view name) override;

    [[nodiscard]] bool Lock(int level, std::source_location caller = std::source_location::current()) const;
    void Unlock(int level) const;

private:
    std::array<CQVMutex, kLevelCount> m_levels;
};

class CQVAutoMutex
{
public:
    explicit CQVAutoMutex(const CQVMutex& mutex, std::source_location caller = std::source_location::current())
        : m_mutex(mutex.Lock(caller) ? &mutex : nullptr)
    {
    }

    CQVAutoMutex(const CQVMutexPriority& stack, int level, std::source_location caller = std::source_location::current())
        : m_stack(stack.Lock(level, caller) ? &stack : nullptr), m_level(level)
    {
    }

    ~CQVAutoMutex()
    {
        if (m_mutex)
            m_mutex->Unlock();
        if (m_stack)
            m_stack->Unlock(m_level);
    }

    CQVAutoMutex(const CQVAutoMutex&) = delete;
    CQVAutoMutex& operator=(const CQVAutoMutex&) = delete;

    bool IsLocked() const { return m_mutex || m_stack; }

private:
    const CQVMutex* m_mutex = nullptr;
    const CQVMutexPriority* m_stack = nullptr;
    int m_level = 0;
};
