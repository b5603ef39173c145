#include "platform/Poll.h"

#include "platform/Deadline.h"

#include <algorithm>
#include <array>
#include <limits>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform
{
namespace
{

constexpr size_t kItemsOnStack = 8;

// poll() takes an int, so a longer wait is made of several; only a poll that a signal cut short, or one of those, asks the
// clock what is left of the wait. Answers as Poll does.
int PollThroughSignals(std::span<pollfd> entries, TimeoutMs timeoutMs)
{
    constexpr TimeoutMs kLongestPollMs = std::numeric_limits<int>::max();
    const Deadline deadline(timeoutMs);
    for (TimeoutMs left = timeoutMs;; left = deadline.RemainingMs())
    {
        const int slice = left == kWaitForever ? -1 : static_cast<int>(std::min(left, kLongestPollMs));
        const int ready = poll(entries.data(), entries.size(), slice);
        if (ready > 0 || (ready == 0 && left <= kLongestPollMs))
            return ready;
        if (ready < 0 && errno != EINTR)
            return -1;
    }
}

pollfd ToEntry(const PollItem& item)
{
    const int events = (item.wantRead ? POLLIN : 0) | (item.wantWrite ? POLLOUT : 0) | (item.wantPeerClose ? POLLRDHUP : 0);
    return {item.descriptor, static_cast<short>(events), 0};
}

WaitResult WaitFor(int descriptor, short event, TimeoutMs timeoutMs, int interrupt)
{
    std::array entries{pollfd{descriptor, event, 0}, pollfd{interrupt, POLLIN, 0}};
    const int ready = PollThroughSignals(entries, timeoutMs);
    if (ready < 0)
        return WaitResult::Failed;
    if (ready == 0)
        return WaitResult::TimedOut;
    return entries[1].revents != 0 ? WaitResult::Interrupted : WaitResult::Ready;
}

} // namespace

void Descriptor::Reset(int descriptor)
{
    const int previous = std::exchange(m_descriptor, descriptor);
    if (previous < 0)
        return;
    const int error = errno;
    close(previous);
    errno = error;
}

Waker::Waker() : m_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Waker::Wake() const
{
    eventfd_write(m_event.Get(), 1);
}

bool Waker::Clear() const
{
    eventfd_t count = 0;
    return eventfd_read(m_event.Get(), &count) == 0;
}

bool Waker::Wait(TimeoutMs timeoutMs) const
{
    return WaitReadable(m_event.Get(), timeoutMs) == WaitResult::Ready;
}

int Poll(std::span<PollItem> items, TimeoutMs timeoutMs)
{
    std::array<pollfd, kItemsOnStack> few;
    std::vector<pollfd> many(items.size() > few.size() ? items.size() : 0);
    const std::span<pollfd> entries(many.empty() ? few.data() : many.data(), items.size());
    std::ranges::transform(items, entries.begin(), ToEntry);

    const int ready = PollThroughSignals(entries, timeoutMs);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const int events = ready > 0 ? entries[i].revents : 0;
        items[i].readable = events & POLLIN;
        items[i].writable = events & POLLOUT;
        items[i].closed = events & (POLLHUP | POLLRDHUP);
        items[i].failed = events & (POLLERR | POLLNVAL);
    }
    return ready;
}

PollSet::PollSet() : m_set(epoll_create1(EPOLL_CLOEXEC)) {}

// One-shot, so that a descriptor that stays ready (a refused connection hangs up for good) is named once and costs nothing
// until it is armed again.
bool PollSet::Arm(int descriptor, void* key)
{
    epoll_event event{.events = EPOLLOUT | EPOLLONESHOT, .data = {.ptr = key}};
    if (epoll_ctl(m_set.Get(), EPOLL_CTL_MOD, descriptor, &event) == 0)
        return true;
    return errno == ENOENT && epoll_ctl(m_set.Get(), EPOLL_CTL_ADD, descriptor, &event) == 0;
}

void PollSet::Remove(int descriptor)
{
    const int error = errno;
    epoll_ctl(m_set.Get(), EPOLL_CTL_DEL, descriptor, nullptr);
    errno = error;
}

size_t PollSet::TakeReady(std::span<void*> keys)
{
    std::array<epoll_event, 64> events;
    size_t taken = 0;
    while (taken < keys.size())
    {
        const int room = static_cast<int>(std::min(events.size(), keys.size() - taken));
        const int ready = RetryOnSignal([&] { return epoll_wait(m_set.Get(), events.data(), room, 0); });
        for (int i = 0; i < ready; ++i)
            keys[taken++] = events[i].data.ptr;
        if (ready < room)
            break;
    }
    return taken;
}

WaitResult WaitReadable(int descriptor, TimeoutMs timeoutMs, int interrupt)
{
    return WaitFor(descriptor, POLLIN, timeoutMs, interrupt);
}

WaitResult WaitWritable(int descriptor, TimeoutMs timeoutMs, int interrupt)
{
    return WaitFor(descriptor, POLLOUT, timeoutMs, interrupt);
}

} // namespace platform
