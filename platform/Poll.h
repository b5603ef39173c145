// Owned descriptors, and how a thread sleeps until one of them has work. Time-outs are in real milliseconds.
#pragma once

#include <cerrno>
#include <cstdint>
#include <span>
#include <utility>

namespace platform
{

inline constexpr int kNoDescriptor = -1;

// The one type of a time-out in the product, in milliseconds. kWaitForever has no end; any other value, however large, is waited
// out in full.
using TimeoutMs = uint32_t;
inline constexpr TimeoutMs kWaitForever = UINT32_MAX;

// Closes its descriptor when it goes. Never close one that another thread may be using: wake that thread and join it first.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : m_descriptor(other.Release()) {}
    ~Descriptor() { Reset(); }

    Descriptor& operator=(Descriptor&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }

    int Get() const { return m_descriptor; }
    bool IsOpen() const { return m_descriptor >= 0; }
    explicit operator bool() const { return IsOpen(); }
    [[nodiscard]] int Release() { return std::exchange(m_descriptor, kNoDescriptor); }

    // Leaves errno as it was, so that a failure path can close what it opened.
    void Reset(int descriptor = kNoDescriptor);

private:
    int m_descriptor = kNoDescriptor;
};

// A flag that can be polled: readable from Wake until Clear. Any thread, and a signal handler, may call Wake.
class Waker
{
public:
    Waker();

    void Wake() const;

    // Answers whether it was awake. Clear first and look for work afterwards, or a wake-up may be lost.
    bool Clear() const;

    // True as soon as it is awake; does not clear it.
    bool Wait(TimeoutMs timeoutMs) const;

    // kNoDescriptor if the process had run out of descriptors; waits then last their whole time-out.
    int GetDescriptor() const { return m_event.Get(); }

private:
    Descriptor m_event;
};

struct PollItem
{
    int descriptor = kNoDescriptor; // a negative one is skipped
    bool wantRead = true;
    bool wantWrite = false;
    bool wantPeerClose = false; // also wake when the peer has only stopped sending

    bool readable = false;
    bool writable = false;
    bool closed = false; // bytes may still be waiting to be read
    bool failed = false;

    bool IsReady() const { return readable || writable || closed || failed; }
};

// Answers how many items are ready: 0 at the time-out, -1 when the poll itself failed (errno says why). A signal does not cut
// the wait short.
int Poll(std::span<PollItem> items, TimeoutMs timeoutMs);

// Many descriptors that one thread watches, each until it first becomes writable, hangs up or fails: the set's own descriptor
// is then readable, and TakeReady names it once. Arming it again after that watches it once more. A descriptor is removed
// before it is closed. The set's cost follows what is ready, not what it holds, so one thread can watch thousands. One thread
// at a time uses it.
class PollSet
{
public:
    PollSet();

    bool IsOpen() const { return m_set.IsOpen(); }
    int GetDescriptor() const { return m_set.Get(); } // readable while an armed descriptor is ready

    [[nodiscard]] bool Arm(int descriptor, void* key); // `key` is what TakeReady gives back for it
    void Remove(int descriptor);

    // The keys of the descriptors that became ready since the last call, up to the room of `keys`, without waiting; each of
    // them is disarmed. Fewer than the room: there were no more.
    size_t TakeReady(std::span<void*> keys);

private:
    Descriptor m_set;
};

// How a wait ended, for every wait of the product.
enum class WaitResult
{
    Ready, // the next read or write will not block; it may well fail
    TimedOut,
    Interrupted, // by its interrupt: for a thread's wait, a request to stop
    Failed       // the wait itself could not be made (errno says why); nothing is known of the descriptor
};

// `interrupt` is a descriptor, usually a Waker's, that ends the wait by being readable. It wins when both are ready.
WaitResult WaitReadable(int descriptor, TimeoutMs timeoutMs, int interrupt = kNoDescriptor);
WaitResult WaitWritable(int descriptor, TimeoutMs timeoutMs, int interrupt = kNoDescriptor);

// Repeats a system call for as long as signals interrupt it.
template <typename Call>
auto RetryOnSignal(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

} // namespace platform
