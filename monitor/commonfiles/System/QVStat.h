// Two small meters: a sliding window of samples, and byte counters. Any thread may call them; their locks are taken last.
#pragma once

#include "monitor/commonfiles/System/Thread/QVMutex.h"

#include <cstdint>
#include <deque>

namespace Monitor
{

class CQVStat
{
public:
    void SetWindow(uint32_t milliseconds); // drops every sample; with 0, samples never expire
    void AddSample(float value);

    // 0 with no sample.
    float GetMax();
    float GetAverage();

private:
    struct TStat
    {
        int64_t time;
        float value;
    };

    void Purge();

    CQVMutex m_lock;
    uint32_t m_windowMs = 5000;
    std::deque<TStat> m_samples;
};

class CQVBandwidth
{
public:
    struct TCounts
    {
        uint64_t received = 0;
        uint64_t sent = 0;
    };

    void AddReceived(uint64_t count) { Add({count, 0}); }
    void AddSent(uint64_t count) { Add({0, count}); }
    void Add(TCounts counts);

    TCounts GetTotal() const;
    TCounts TakePeriod(); // what was added since the last call

private:
    mutable CQVMutex m_lock;
    TCounts m_total;
    TCounts m_period;
};

} // namespace Monitor
