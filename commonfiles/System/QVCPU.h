// Measures the processor load on a thread of its own. The owner starts and stops it; any thread may read the figures.
#pragma once

#include "System/Thread/QVThread.h"
#include "platform/SystemLoad.h"

class CQVCPU final : public CQVObject
{
public:
    std::string_view GetClassName() const override { return "CQVCPU"; }

    // Does nothing while it is started.
    void Start(uint32_t periodMs);
    void Stop() { m_thread.Stop(); }

    // Percentages of the whole machine over the last period; 0 until a first period has ended.
    int GetMachineLoad() const { return m_machineLoad; }
    int GetProcessLoad() const { return m_processLoad; }

private:
    bool Step();
    void Sample();

    std::atomic<int> m_machineLoad{0};
    std::atomic<int> m_processLoad{0};

    // The sampling thread's, once it runs.
    uint32_t m_periodMs = 0;
    int64_t m_nextSampleMs = 0;
    std::optional<platform::CpuTimes> m_previous;

    // Last, so that it stops, as it is destroyed, while all that a sample uses is whole.
    CQVThread m_thread{"CQVCPU", [this] { return Step(); }};
};
