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

bool CQVThread::Start()
{
    const CQVAutoMutex guard(m_lock);
    if (m_thread.joinable())
        return true;
    // Without these the thread could be neither woken nor waited for.
    for (const platform::Waker* waker : {&m_stopWaker, &m_waker, &m_ended})
        if (waker->GetDescriptor() == platform::kNoDescriptor)
            return false;

    m_stopping = false;
    m_stopWaker.Clear();
    m_ended.Clear();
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
    m_stopWaker.Wake();
}

void CQVThread::WaitForEnd()
{
    const CQVTimeout limit(kDeadlockMs);
    while (!m_ended.Wait(kLongestSleepMs))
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
        m_waker.Clear();
        if (!m_step())
            Sleep();
    }

    if (registry)
        registry->RemoveThread(m_id);
    LogInfo("system", "stopped thread '%s' with id '%d'", GetName().c_str(), m_id.load());
    m_ended.Wake();
}

void CQVThread::Sleep()
{
    m_inputs.push_back({m_stopWaker.GetDescriptor()});
    m_inputs.push_back({m_waker.GetDescriptor()});
    platform::Poll(m_inputs, m_sleepMs.value_or(kDefaultSleepMs));
}

} // namespace Monitor
