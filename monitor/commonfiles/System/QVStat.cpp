#include "monitor/commonfiles/System/QVStat.h"

#include "platform/Clock.h"

#include <algorithm>
#include <utility>

namespace Monitor
{

void CQVStat::SetWindow(uint32_t milliseconds)
{
    const CQVAutoMutex guard(m_lock);
    m_windowMs = milliseconds;
    m_samples.clear();
}

void CQVStat::AddSample(float value)
{
    const CQVAutoMutex guard(m_lock);
    Purge();
    m_samples.push_back({platform::TickMs(), value});
}

float CQVStat::GetMax()
{
    const CQVAutoMutex guard(m_lock);
    Purge();
    return m_samples.empty() ? 0 : std::ranges::max(m_samples, {}, &TStat::value).value;
}

float CQVStat::GetAverage()
{
    const CQVAutoMutex guard(m_lock);
    Purge();
    float sum = 0;
    for (const TStat& sample : m_samples)
        sum += sample.value;
    return m_samples.empty() ? 0 : sum / static_cast<float>(m_samples.size());
}

void CQVStat::Purge()
{
    const int64_t now = platform::TickMs();
    while (m_windowMs != 0 && !m_samples.empty() && now - m_samples.front().time > m_windowMs)
        m_samples.pop_front();
}

void CQVBandwidth::Add(TCounts counts)
{
    const CQVAutoMutex guard(m_lock);
    for (TCounts* sum : {&m_total, &m_period})
    {
        sum->received += counts.received;
        sum->sent += counts.sent;
    }
}

CQVBandwidth::TCounts CQVBandwidth::GetTotal() const
{
    const CQVAutoMutex guard(m_lock);
    return m_total;
}

CQVBandwidth::TCounts CQVBandwidth::TakePeriod()
{
    const CQVAutoMutex guard(m_lock);
    return std::exchange(m_period, {});
}

} // namespace Monitor
