// The pace at which the server asks a peer again after it failed: 1 s after the first failure, doubling with every failure in a
// row to 30 s, each pause spread by 20 % so that many peers that were lost together are not all asked again at the same instant.
// Device streams, I/O modules and alert channels share it, so that a site sees one rule. A value: its owner's thread alone uses
// it.
#pragma once

#include <cstdint>

class CQVRetryPace
{
public:
    static constexpr uint32_t kFirstMs = 1000;
    static constexpr uint32_t kLongestMs = 30'000;
    static constexpr uint32_t kJitterPercent = 20;

    // The pause before the next attempt, with its jitter; each call counts one more failure.
    uint32_t Next();
    // The longest pause, with its jitter, for a peer that answers but has nothing to offer; the count of failures stays.
    static uint32_t Slowest();
    // After a success the next failure waits the first pause again.
    void Reset() { m_failures = 0; }
    int GetFailures() const { return m_failures; }

    static uint32_t WithJitter(uint32_t milliseconds);

private:
    int m_failures = 0;
};
