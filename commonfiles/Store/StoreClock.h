// The store manager's view of the wall clock, which a wrong setting may move by a year. It compares the wall clock with the
// monotonic one: a step of more than a minute is said once, as a warning and a journal record. Age regulation counts from the
// "now" that it gives, which a step back reaches at once and a step forward
// only once the clock has kept it for a quarter of an hour, so that a clock that was wrong for a few minutes removes nothing.
//
// The manager owns it; only its thread "CQVBubbleStoreManager::Manage" calls it, after Reset at the start.
#pragma once

#include <cstdint>
#include <optional>

class StoreClock
{
public:
    void Reset();
    void Check(); // once a second or more often

    uint64_t GetTrustedNow() const; // a FILETIME, never after the wall clock
    bool HasSteppedLately() const;  // within the hour after a step

private:
    static void Say(int64_t stepMs, int64_t fromMs, int64_t toMs);

    int64_t m_seenOffsetMs = 0;            // wall clock minus ticks, at the last check
    int64_t m_trustedOffsetMs = 0;         // what age regulation counts with
    std::optional<int64_t> m_pendingSince; // the tick of a step forward not trusted yet
    std::optional<int64_t> m_lastStepTick;
};
