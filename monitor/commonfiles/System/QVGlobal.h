// The process-wide registry: the trace log and the list of running threads. The program's entry makes it first and destroys it
// last, when no other thread is left. Any thread may call it; its lock is taken last.
#pragma once

#include "monitor/commonfiles/System/QVObject.h"
#include "monitor/commonfiles/System/Thread/QVMutex.h"

#include <memory>

namespace Monitor
{

class CQVDebug;

class CQVGlobal
{
public:
    struct TThread
    {
        int id;
        std::string name;
    };

    CQVGlobal();
    ~CQVGlobal();

    static CQVGlobal* Get(); // null while there is none

    CQVDebug& GetDebug() { return *m_debug; }

    void AddThread(int id, std::string_view name); // replaces an entry with the same id
    void RemoveThread(int id);
    CQVVector<TThread> GetThreads() const;

private:
    mutable CQVMutex m_threadsLock;
    CQVVector<TThread> m_threads;
    std::unique_ptr<CQVDebug> m_debug;
};

} // namespace Monitor
