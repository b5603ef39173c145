/*
 * Keeps the thread list and owns the trace log, whose life it brackets: the writer starts once the
 * registry can be found and stops before it disappears.
 */
#include "monitor/commonfiles/System/QVGlobal.h"

#include "monitor/commonfiles/System/QVDebug.h"

#include <atomic>

namespace Monitor
{
namespace
{
std::atomic<CQVGlobal*> g_registry;
}

CQVGlobal::CQVGlobal() : m_debug(std::make_unique<CQVDebug>(*this))
{
    g_registry = this;
    m_debug->Start();
}

CQVGlobal::~CQVGlobal()
{
    m_debug->Stop();
    g_registry = nullptr;
}

CQVGlobal* CQVGlobal::Get()
{
    return g_registry;
}

void CQVGlobal::AddThread(int id, std::string_view name)
{
    const CQVAutoMutex guard(m_threadsLock);
    // RemoveThread takes the same lock again, so this relies on CQVMutex letting its owner lock it
    // twice.
    RemoveThread(id);
    m_threads.push_back({id, std::string(name)});
}

void CQVGlobal::RemoveThread(int id)
{
    const CQVAutoMutex guard(m_threadsLock);
    std::erase_if(m_threads, [id](const TThread& thread) { return thread.id == id; });
}

CQVVector<CQVGlobal::TThread> CQVGlobal::GetThreads() const
{
    const CQVAutoMutex guard(m_threadsLock);
    return m_threads;
}

} // namespace Monitor
