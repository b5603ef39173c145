// A mutex with a place in the one lock order of the program. Where two of our locks nest, each is an OrderedMutex of its level
// below, and a thread may take one only while every one that it holds has a lower level. In debug and sanitizer builds every
// lock checks that rule against what its thread holds and ends the process with a line that names both levels, so that an
// order that could deadlock shows the first time it runs, not the day two threads meet in it; a release build checks nothing.
//
// It is a std::mutex otherwise, for std::scoped_lock, std::unique_lock and std::condition_variable_any. Take two ordered
// mutexes one at a time, never with one std::scoped_lock of both, which may lock them in either order.
//
// Where the fields that such a lock guards are one group, they live inside it: Guarded<T, kLevel> holds the value and its
// OrderedMutex, and Lock() gives a guard that holds the lock and is the only way to the value.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <thread>

// Lower levels are taken first. Number them apart, so that a lock can find its place between two others later.
enum class LockLevel : uint16_t
{
    ExportManager = 2,      // CQVBubbleExportManager: its list of exports, before any lock of the stores, then
    StoreManagerWiring = 5, // CQVBubbleStoreManager: its wiring, start, stop and rebuild, then
    StoreManagerEntry = 10, // the start and stop of one of its stores, then
    StoreManagerState = 15, // its paths, entries and disks, then
    FilterStartStop = 17,   // CQVBubbleFilter: its start and stop, whose end runs a store's last writes, then
    Analysis = 18,          // CQVBubbleFilterAnalyseBasic: an analysis's settings, which its start prepares, and its pass, then
    StoreReader = 20,       // CQVBubbleFilterStore: whoever reads its input, then
    StoreUpkeep = 30,       // its upkeep (paths, seals, catalogue, deletions), then
    StoreWriter = 40,       // its writer's state, then
    StoreFileTable = 50,    // StoreFileTable, then
    StoreFile = 60,         // a StoreFile's parts, then
    RecordFile = 70,        // a CQVDataFile
    SocketSessions = 80,    // CQVSocket: a listener's list of sessions, then a socket's
    SocketLifecycle = 84,   // lifecycle (create, connect, negotiate, listen, close), then
    SocketSending = 88,     // its one sender, then
    SocketHandle = 92,      // the use of its handle, under which only leaves are taken (a transport's SSL session or queue)
    JournalDisk = 100,      // CQVLog: the file, then
    JournalQueue = 110,     // its queue
    KnockerLifecycle = 200, // CQVKnocker: its thread's start and stop, then
    KnockerTargets = 210,   // its targets
    RecordingGroups = 300,  // RecordingBatches: the list of its threads, then
    RecordingMembers = 310, // one thread's switches
    UserList = 400,         // CQVListUserRights: the list of accounts, then
    UserAccount = 410,      // one account
    Transcoder = 880,       // CQVBubbleFilterNetworkTranscoder: its settings and coders, then
    Filter = 890,           // CQVBubbleFilter: the filter mutex, which a caller may take under any lock of ours, then
    DebugOutputs = 1000,    // CQVDebug: its outputs, last, as a fault may flush the diagnostic log under any lock
};

namespace lock_order
{

#ifdef NDEBUG
inline constexpr bool kChecked = false;
inline void WillLock(LockLevel) {}
inline void Locked(LockLevel) {}
inline void Unlocked(LockLevel) {}
inline void ReachedUnlocked(LockLevel) {}
#else
inline constexpr bool kChecked = true;
void WillLock(LockLevel level); // ends the process when the thread holds a level as high or higher
void Locked(LockLevel level);
void Unlocked(LockLevel level);
[[noreturn]] void ReachedUnlocked(LockLevel level); // a guarded value through a guard that has let its lock go
#endif

} // namespace lock_order

// A mutex of the standard's kind whose every exclusive taking is checked.
template <LockLevel kLevel, class Mutex = std::mutex>
class OrderedMutex
{
public:
    static constexpr LockLevel kLockLevel = kLevel;

    void lock()
    {
        lock_order::WillLock(kLevel);
        m_mutex.lock();
        lock_order::Locked(kLevel);
    }

    // Cannot deadlock, so it is not checked; what it takes counts for the locks that follow.
    bool try_lock()
    {
        if (!m_mutex.try_lock())
            return false;
        lock_order::Locked(kLevel);
        return true;
    }

    void unlock()
    {
        lock_order::Unlocked(kLevel);
        m_mutex.unlock();
    }

protected:
    Mutex m_mutex;
};

// The same for a lock that readers share: the exclusive and the shared taking are both checked, so a thread that holds it
// shared does not take it again.
template <LockLevel kLevel>
class OrderedSharedMutex : public OrderedMutex<kLevel, std::shared_mutex>
{
public:
    void lock_shared()
    {
        lock_order::WillLock(kLevel);
        this->m_mutex.lock_shared();
        lock_order::Locked(kLevel);
    }

    bool try_lock_shared()
    {
        if (!this->m_mutex.try_lock_shared())
            return false;
        lock_order::Locked(kLevel);
        return true;
    }

    void unlock_shared()
    {
        lock_order::Unlocked(kLevel);
        this->m_mutex.unlock_shared();
    }
};

// The same for a lock that its own holder may take again: taking it again is not checked, taking it first is.
template <LockLevel kLevel>
class OrderedRecursiveMutex
{
public:
    static constexpr LockLevel kLockLevel = kLevel;

    // Const, as a recursive lock is taken by const functions too.
    void lock() const
    {
        if (IsHeldHere())
        {
            m_mutex.lock();
            ++m_depth;
            return;
        }
        lock_order::WillLock(kLevel);
        m_mutex.lock();
        Own();
    }

    bool try_lock() const
    {
        if (!m_mutex.try_lock())
            return false;
        if (m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id())
            ++m_depth;
        else
            Own();
        return true;
    }

    void unlock() const
    {
        if (--m_depth == 0)
        {
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
            lock_order::Unlocked(kLevel);
        }
        m_mutex.unlock();
    }

private:
    // Only the holder writes the owner, so a thread reads its own id there exactly when it holds the lock.
    bool IsHeldHere() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    void Own() const
    {
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        m_depth = 1;
        lock_order::Locked(kLevel);
    }

    mutable std::recursive_mutex m_mutex;
    mutable std::atomic<std::thread::id> m_owner{};
    mutable uint32_t m_depth = 0; // belongs to the holder
};

// A value that only the holder of its lock reaches. Lock() answers a guard that holds the lock until it goes, and gives the
// value with -> and *; from a const Guarded, a guard that gives it read-only. The guard is also lockable, so that a wait on a
// std::condition_variable_any takes it, and a holder may let the lock go for a while; in the builds that check the order, the
// value reached through a guard that does not hold its lock then ends the process.
template <class T, LockLevel kLevel>
class Guarded
{
public:
    template <class Value>
    class Guard
    {
    public:
        Value* operator->() const
        {
            Check();
            return m_value;
        }

        Value& operator*() const
        {
            Check();
            return *m_value;
        }

        void lock() { m_lock.lock(); }
        void unlock() { m_lock.unlock(); }

    private:
        friend class Guarded;

        Guard(OrderedMutex<kLevel>& mutex, Value& value) : m_lock(mutex), m_value(&value) {}

        void Check() const
        {
            if (lock_order::kChecked && !m_lock.owns_lock())
                lock_order::ReachedUnlocked(kLevel);
        }

        std::unique_lock<OrderedMutex<kLevel>> m_lock;
        Value* m_value;
    };

    Guarded() = default;
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    [[nodiscard]] Guard<T> Lock() { return Guard<T>(m_mutex, m_value); }
    [[nodiscard]] Guard<const T> Lock() const { return Guard<const T>(m_mutex, m_value); }

private:
    mutable OrderedMutex<kLevel> m_mutex;
    T m_value{};
};
