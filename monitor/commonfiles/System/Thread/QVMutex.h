// The monitor's lock: recursive, and taken for the length of a block with CQVAutoMutex.
#pragma once

#include <mutex>

namespace Monitor
{

class CQVMutex
{
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class [[nodiscard]] CQVAutoMutex
{
public:
    explicit CQVAutoMutex(CQVMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~CQVAutoMutex() { m_mutex.Unlock(); }
    CQVAutoMutex(const CQVAutoMutex&) = delete;
    CQVAutoMutex& operator=(const CQVAutoMutex&) = delete;

private:
    CQVMutex& m_mutex;
};

} // namespace Monitor
