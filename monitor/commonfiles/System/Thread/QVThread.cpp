#include "monitor/commonfiles/System/Thread/QVThread.h"

#include "monitor/commonfiles/System/QVApp.h"
#include "monitor/commonfiles/System/QVGlobal.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "platform/Threads.h"

#include <algorithm>
#include <system_error>

namespace Monitor
{
namespace
{
constexpr int kDefaultSleepMs = 10;
constexpr int64_t kDeadlockMs = 300'000;
} // namespace

CQVThread::CQVThread(std::string_view name, Step step) : m_step(std::move(step))
{
    SetName(name);
}

const CQVThread::TWakers& CQVThread::GetWakers() const
{
    if (const TWakers* const made = m_wakers.load())
        return *made;
    const std::lock_guard guard(m_wakersLock);
    if (!m_ownedWakers)
    {
        m_ownedWakers = std::make_unique<TWakers>();
        m_wakers = m_ownedWakers.get();
    }
    return *m_ownedWakers;
}

void CQVThread::Wake() const
{
    if (const TWakers* const wakers = m_wakers.load())
        wakers->wake.Wake();
}

bool CQVThread::Start()
{
    const CQVAutoMutex guard(m_lock);
    if (m_thread.joinable())
        return true;
    // Without these the thread could be neither woken nor waited for.
    const TWakers& wakers = GetWakers();
    for (const platform::Waker* waker : {&wakers.stop, &wakers.wake, &wakers.ended})
        if (waker->GetDescriptor() == platform::kNoDescriptor)
            return false;

    m_stopping = false;
    wakers.stop.Clear();
    wakers.ended.Clear();
    LogInfo("system", "start thread '%s'", GetName().c_str());
    try
    {
        m_thread = std::thread(&CQVThread::ThreadMain, this);
    }
    catch (const std::system_error& error)
    {
        LogError("system", "start thread '%s' failed : %d", GetName().c_str(), error.code().value());
    }
    return m_thread.joinable();
}

void CQVThread::Stop()
{
    const CQVAutoMutex guard(m_lock);
    if (!m_thread.joinable())
        return;
    LogInfo("system", "stop thread '%s'", GetName().c_str());
    RequestStop();
    WaitForEnd();
    m_thread.join();
}

void CQVThread::RequestStop()
{
    m_stopping = true;
    if (const TWakers* const wakers = m_wakers.load())
        wakers->stop.Wake();
}

void CQVThread::WaitForEnd()
{
    const CQVTimeout limit(kDeadlockMs);
    while (!GetWakers().ended.Wait(kLongestSleepMs))
    {
        if (!limit.IsExpired())
            continue;
        LogError("system", "deadlock thread '%s' with id '%d'", GetName().c_str(), m_id.load());
        CQVApp::CrashCallback(CrashCode::ThreadStop, m_id);
        return;
    }
}

void CQVThread::WakeOnReadable(int descriptor)
{
    m_inputs.push_back({descriptor});
    SleepUntilWoken();
}

void CQVThread::WakeWithinClock(const CQVTimeout& timeout)
{
    m_sleepMs = timeout.GetWaitMs(m_sleepMs.value_or(kLongestSleepMs));
}

void CQVThread::ThreadMain()
{
    m_id = platform::CurrentThreadId();
    platform::NameCurrentThread(GetName());
    CQVExceptionHandler::SetThreadHandlers();
    CQVGlobal* const registry = CQVGlobal::Get();
    if (registry)
        registry->AddThread(m_id, GetName());
    LogInfo("system", "started thread '%s' with id '%d'", GetName().c_str(), m_id.load());

    while (m_step && !m_stopping)
    {
        m_inputs.clear();
        m_sleepMs.reset();
        GetWakers().wake.Clear();
        if (!m_step())
            Sleep();
    }

    if (registry)
        registry->RemoveThread(m_id);
    LogInfo("system", "stopped thread '%s' with id '%d'", GetName().c_str(), m_id.load());
    GetWakers().ended.Wake();
}

void CQVThread::Sleep()
{
    m_inputs.push_back({GetWakers().stop.GetDescriptor()});
    m_inputs.push_back({GetWakers().wake.GetDescriptor()});
    platform::Poll(m_inputs, m_sleepMs.value_or(kDefaultSleepMs));
}

} // namespace Monitor
