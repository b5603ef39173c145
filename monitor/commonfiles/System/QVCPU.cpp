/*
 * Turns pairs of successive CPU readings into percentages; the first reading after Start only
 * serves as the base for the next.
 */
#include "monitor/commonfiles/System/QVCPU.h"

namespace Monitor
{

void CQVCPU::Start(int64_t periodMs)
{
    // Without this, the first load after a restart would also cover the time spent stopped.
    m_previous.reset();
    m_timer.Start(periodMs);
    m_thread.Start();
}

bool CQVCPU::Sample()
{
    if (m_timer.IsExpired())
    {
        m_timer.Restart();
        const auto times = platform::ReadCpuTimes();
        if (const auto load = times && m_previous ? platform::GetCpuLoad(*m_previous, *times) : std::nullopt)
        {
            m_machineLoad = static_cast<int>(load->machinePercent);
            m_processLoad = static_cast<int>(load->processPercent);
        }
        // A failed reading keeps the older base, so the next load spans a longer time.
        if (times)
            m_previous = times;
    }
    m_thread.WakeWithinClock(m_timer);
    return false;
}

} // namespace Monitor
