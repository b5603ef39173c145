// One value behind a recursive lock of its own, for records and texts. A flag or a counter is better off in a std::atomic.
// Any thread may use it.
#pragma once

#include "System/Thread/QVCriticalSection.h"

#include <utility>

template <class T>
class CQVAtomic
{
public:
    // Access to the value in place, locked for as long as this lives.
    template <class Value>
    class Locked
    {
    public:
        Locked(const CQVCriticalSection& section, Value& value) : m_lock(section), m_value(value) {}

        Value& operator*() const { return m_value; }
        Value* operator->() const { return &m_value; }

    private:
        CQVAutoCriticalSection m_lock;
        Value& m_value;
    };

    CQVAtomic() = default;
    explicit CQVAtomic(T value) : m_value(std::move(value)) {}

    [[nodiscard]] Locked<T> Lock() { return {m_section, m_value}; }
    [[nodiscard]] Locked<const T> Lock() const { return {m_section, m_value}; }

    T Get() const { return *Lock(); }
    void Set(T value) { Exchange(std::move(value)); }
    T Exchange(T value) { return std::exchange(*Lock(), std::move(value)); }

    operator T() const { return Get(); }

    CQVAtomic& operator=(T value)
    {
        Set(std::move(value));
        return *this;
    }

private:
    CQVCriticalSection m_section;
    T m_value{};
};
