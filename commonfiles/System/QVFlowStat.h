// Counts the bytes that a connection or a flow receives and sends, and smooths them into bit rates.
// Any thread may use it. Counting and transferring take no lock, since a stream's thread counts at every read; the rates have a
// lock, which is a leaf.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class CQVFlowStat
{
public:
    // Bytes since the last transfer or reset. They wrap at 2^32.
    struct Counts
    {
        uint32_t received = 0;
        uint32_t sent = 0;
    };

    CQVFlowStat();

    void AddReceived(size_t bytes);
    void AddSent(size_t bytes);
    void TransferTo(CQVFlowStat& total); // moves the counts, which then feed the total's rates too
    void Reset();                        // the counts only
    Counts GetCounts() const;

    // Bits per second. Each call blends what came since the last one into a rate that stands for `windowSeconds` of traffic.
    uint64_t GetReceiveRate(uint32_t windowSeconds);
    uint64_t GetSendRate(uint32_t windowSeconds);

private:
    struct Direction
    {
        std::atomic<uint32_t> count{0};
        std::atomic<uint64_t> bytesSinceRate{0};
        uint32_t rateTick = 0; // these two under the lock
        uint64_t bitsPerMs = 0;

        void Add(size_t bytes);
        uint64_t UpdateRate(uint32_t windowSeconds);
    };

    Counts TakeCounts();

    mutable std::mutex m_mutex;
    Direction m_received;
    Direction m_sent;
};
