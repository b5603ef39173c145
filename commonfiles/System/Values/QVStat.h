// Rates over a sliding window. CQVStat sums values that any thread adds; CQVEventRate counts the events of one thread, such as
// a stream's frames, without a lock or an allocation, for any thread to read.
#pragma once

#include <array>
#include <atomic>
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

class CQVEventRate
{
public:
    // The counting thread only, with a platform::Tick32 that it has just read.
    void Count(uint32_t tick)
    {
        const uint64_t count = m_count.load(std::memory_order_relaxed);
        m_ticks[count % kKept].store(tick, std::memory_order_relaxed);
        m_count.store(count + 1, std::memory_order_release);
    }

    // Events per second between the oldest and the newest of those that came within the window before the newest; 0 without two
    // of them at different times. At high rates only the latest few hundred events are looked at. Any thread.
    float GetRate() const;

private:
    static constexpr uint32_t kWindowMs = 5000;
    static constexpr size_t kKept = 256;
    // Those that the counting thread may overwrite while a reader walks back are left alone.
    static constexpr size_t kRead = kKept - 32;

    std::array<std::atomic<uint32_t>, kKept> m_ticks{};
    std::atomic<uint64_t> m_count{0};
};
