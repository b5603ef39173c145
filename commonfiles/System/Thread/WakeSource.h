// "There is something new here", said to sleeping threads. Whatever others read from (a distributor, a queue, a receive ring)
// owns one, offers it as GetWakeSource() and calls Notify() after each change. A reader names it with CQVThread::WakeOn, or
// waits on it with CQVThread::WaitUntil. A notification that comes while the reader is busy is never lost.
//
// Any thread may notify, with any lock held. The source and its listeners may be destroyed in either order.
#pragma once

#include <memory>

class Sleeper;

class WakeSource
{
    struct Listeners;

public:
    WakeSource();
    ~WakeSource();
    WakeSource(const WakeSource&) = delete;
    WakeSource& operator=(const WakeSource&) = delete;

    // Makes a system call only for a listener that is asleep.
    void Notify() const;

    // Keeps one sleeper listening for as long as it lives.
    class Subscription
    {
    public:
        Subscription(const WakeSource& source, Sleeper& sleeper);
        ~Subscription();
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        bool IsFor(const WakeSource& source) const { return m_listeners == source.m_listeners; }
        bool HasOutlivedSource() const;

    private:
        std::shared_ptr<Listeners> m_listeners;
        Sleeper& m_sleeper;
    };

private:
    std::shared_ptr<Listeners> m_listeners;
};
