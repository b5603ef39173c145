// Measures the load of the machine and of this process on a thread of its own. Any thread may read the loads.
#pragma once

#include "monitor/commonfiles/System/Thread/QVThread.h"
#include "platform/SystemLoad.h"

namespace Monitor
{

class CQVCPU : public CQVObject
{
public:
    const char* GetClassName() const override { return "CQVCPU"; }

    void Start(int64_t periodMs); // while it is stopped
    void Stop() { m_thread.Stop(); }

    // In percent of all processors, over the last period; 0 until two samples have been taken.
    int GetMachineLoad() const { return m_machineLoad; }
    int GetProcessLoad() const { return m_processLoad; }

private:
    bool Sample();

    std::atomic<int> m_machineLoad = 0;
    std::atomic<int> m_processLoad = 0;
    std::optional<platform::CpuTimes> m_previous;
    CQVTimeout m_timer;
    CQVThread m_thread{"CQVCPU", [this] { return Sample(); }};
};

} // namespace Monitor
