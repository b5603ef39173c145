/*
 * Measures the processor load on a thread of its own, each result being the difference between two
 * successive samples.
 */
#include "System/QVCPU.h"

#include "platform/Clock.h"

#include <algorithm>

void CQVCPU::Start(uint32_t periodMs)
{
    if (m_thread.IsStarted())
        return;
    // Makes the first sample a mere starting point, so no load spans the time before this start.
    m_previous.reset();
    m_periodMs = periodMs;
    m_nextSampleMs = platform::TickMs() + periodMs;
    m_thread.SetIdleTimeout(platform::kWaitForever); // each step names the next sample
    m_thread.Start();
    m_thread.SetPriority(ThreadPriority::Highest);
}

bool CQVCPU::Step()
{
    if (platform::TickMs() >= m_nextSampleMs)
    {
        Sample();
        m_nextSampleMs = platform::TickMs() + m_periodMs;
    }
    // A sample already due gives a negative difference, which the cast would turn into a very long
    // wait; 0 runs the step again at once.
    m_thread.WakeWithinClock(static_cast<uint32_t>(std::max<int64_t>(m_nextSampleMs - platform::TickMs(), 0)));
    return false;
}

void CQVCPU::Sample()
{
    const auto times = platform::ReadCpuTimes();
    if (!times)
        return;
    if (const auto load = m_previous ? platform::GetCpuLoad(*m_previous, *times) : std::nullopt)
    {
        m_machineLoad = static_cast<int>(load->machinePercent);
        m_processLoad = static_cast<int>(load->processPercent);
    }
    // Kept even when no load came out, as the base for the next sample.
    m_previous = times;
}
