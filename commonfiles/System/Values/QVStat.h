// A rate over a sliding window; a stream adds 1 for each frame. Any thread may call it.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

class CQVStat
{
public:
    void SetWindow(uint32_t milliseconds); // forgets the samples; with 0 they never expire
    void AddSample(float value);

    // The sum of the samples, per second between the oldest and the newest; 0 when no time lies between them.
    float GetRate() const;

private:
    struct TStat
    {
        uint32_t tick;
        float value;
    };

    mutable std::mutex m_lock;
    uint32_t m_windowMs = 5000;
    std::deque<TStat> m_samples;
};
