/*
 * Passes a notification to every subscribed sleeper through a list that the source and its
 * subscriptions own jointly, so the list outlives whichever goes first. A subscription enters its
 * sleeper when constructed and takes it out when destroyed, both under the list's mutex.
 */
#include "System/Thread/WakeSource.h"

#include "System/Thread/Sleeper.h"

#include <algorithm>

struct WakeSource::Listeners
{
    std::mutex mutex;
    std::vector<Sleeper*> sleepers;
    std::atomic<bool> sourceGone{false};
};

WakeSource::WakeSource() : m_listeners(std::make_shared<Listeners>()) {}

WakeSource::~WakeSource()
{
    m_listeners->sourceGone = true;
}

void WakeSource::Notify() const
{
    // Held across the wakes, so a subscription's destructor waits until its sleeper is no longer
    // used here.
    const std::lock_guard lock(m_listeners->mutex);
    for (Sleeper* sleeper : m_listeners->sleepers)
        sleeper->Wake();
}

WakeSource::Subscription::Subscription(const WakeSource& source, Sleeper& sleeper)
    : m_listeners(source.m_listeners), m_sleeper(sleeper)
{
    const std::lock_guard lock(m_listeners->mutex);
    m_listeners->sleepers.push_back(&m_sleeper);
}

WakeSource::Subscription::~Subscription()
{
    // One entry only: a thread may listen to a source and, for a while, also wait on it.
    const std::lock_guard lock(m_listeners->mutex);
    m_listeners->sleepers.erase(std::ranges::find(m_listeners->sleepers, &m_sleeper));
}

bool WakeSource::Subscription::HasOutlivedSource() const
{
    return m_listeners->sourceGone;
}
