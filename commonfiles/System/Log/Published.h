// A setting that changes a few times in a run and is read without a lock, even by a signal handler. Every value ever set is
// kept, so a reader's reference never dangles. Writers take turns under a lock of their own.
// Any thread may read it at any time.
#pragma once

#include <atomic>
#include <forward_list>

template <class T>
class Published
{
public:
    Published() { Set({}); }

    void Set(T value) { m_current = &m_history.emplace_front(std::move(value)); }
    const T& Get() const { return *m_current; }

private:
    std::forward_list<T> m_history;
    std::atomic<const T*> m_current;
};
