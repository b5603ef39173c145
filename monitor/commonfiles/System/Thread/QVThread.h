// A named thread that calls one step of its owner until it is asked to stop. A step that answers true is called again at once.
// After one that answers false the thread sleeps on what the step named (WakeOnReadable, WakeWithinClock), and still looks a few
// times a second. It is never killed. Its owner declares it last or stops it first, so that the step never outlives the members
// that it uses. Its verbs are those of the server's CQVThread; the monitor's step names its input anew at each turn.
// Its descriptors are made at the first need, so that the thread of an object that is never started (a managed application
// that is installed and not loaded, say) holds none.
#pragma once

#include "monitor/commonfiles/System/QVObject.h"
#include "monitor/commonfiles/System/QVTimeout.h"
#include "monitor/commonfiles/System/Thread/QVMutex.h"
#include "platform/Poll.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Monitor
{

class CQVThread : public CQVObject
{
public:
    using Step = std::function<bool()>;

    static constexpr int kLongestSleepMs = 250;

    explicit CQVThread(std::string_view name = "unnamed", Step step = {});
    ~CQVThread() override { Stop(); }
    const char* GetClassName() const override { return "CQVThread"; }

    bool Start(); // true also when it is started already
    void Stop();  // from another thread: asks, waits and joins

    // For any thread, the step included.
    void RequestStop();
    bool IsStopRequested() const { return m_stopping; }
    int GetStopDescriptor() const
    {
        return GetWakers().stop.GetDescriptor();
    } // readable from the request on; ends a step's waits
    void Wake() const;

    // For the step: what ends the sleep that follows it. A step that names nothing is called again after 10 ms.
    void WakeOnReadable(int descriptor);
    void WakeWithinClock(const CQVTimeout& timeout);
    void SleepUntilWoken() { m_sleepMs = m_sleepMs.value_or(kLongestSleepMs); }

private:
    struct TWakers
    {
        platform::Waker stop;
        platform::Waker wake;
        platform::Waker ended;
    };

    const TWakers& GetWakers() const;
    void ThreadMain();
    void Sleep();
    void WaitForEnd();

    const Step m_step;
    CQVMutex m_lock; // serialises Start and Stop
    std::thread m_thread;
    std::atomic<int> m_id = 0;
    std::atomic<bool> m_stopping = false;
    mutable std::mutex m_wakersLock; // guards their making; once made they never change
    mutable std::unique_ptr<TWakers> m_ownedWakers;
    mutable std::atomic<const TWakers*> m_wakers = nullptr;

    // The thread's own.
    std::vector<platform::PollItem> m_inputs;
    std::optional<int> m_sleepMs;
};

} // namespace Monitor
