// What the late wakes of the threads tell of the hold-ups of the process, on times that the caller gives, so that a test drives
// it with times of its own. ThreadPauses feeds it every late wake and says what it answers; it keeps no clock and no thread.
//
// A sleep that ends a second or more after it was due is late: its thread did not run from the due to the wake. A stop of the
// process (SIGSTOP, a debugger, a suspended machine) makes every sleep due during it late, and each of those ends after the
// process runs again, so all of them began before the first of them ended: a late sleep due by the first wake of a hold-up
// belongs to it, one due later is a hold-up of its own. The length said runs from the first due to the first wake (the
// threads that run later were held by the machine after the pause, not by it), and the thread named is the one due first.
//
// A hold-up settles once no late sleep joined it for kQuiet, and at the latest kLongestSettle after its first wake; a later
// hold-up, and the end of the process (Flush), say it at once. It is said once, however late its threads tell and in whatever
// order. Not thread-safe: its owner locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class PauseTally
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::chrono::milliseconds kNoticed{1000};
    static constexpr std::chrono::milliseconds kQuiet{250};
    static constexpr std::chrono::milliseconds kLongestSettle{2000};

    struct TSaid
    {
        std::chrono::nanoseconds length{};
        std::string longest;  // the thread that was due first
        uint32_t threads = 0; // that woke late in it, as far as they had told
    };

    static bool IsLate(TimePoint due, TimePoint woke) { return woke - due >= kNoticed; }

    // A sleep of thread `name` that was due at `due` ended at `woke`. Answers a hold-up to say now: the one before, when this
    // sleep begins a new one, or this one when it ended before the hold-ups told so far began.
    [[nodiscard]] std::optional<TSaid> Note(TimePoint due, TimePoint woke, std::string_view name);

    // The newest hold-up, if it has settled by `now` and was not said yet.
    [[nodiscard]] std::optional<TSaid> Settle(TimePoint now);

    // The newest hold-up if it was not said yet, settled or not.
    [[nodiscard]] std::optional<TSaid> Flush();

    // When the newest hold-up settles, while it is unsaid.
    [[nodiscard]] std::optional<TimePoint> SettlesAt() const;

    // The hold-ups told so far, said or not.
    [[nodiscard]] uint32_t Count() const { return m_count; }

private:
    struct TPause
    {
        TimePoint firstDue;
        TimePoint firstWoke;
        TimePoint lastJoined; // the latest wake of those that joined it
        std::string longest;
        uint32_t threads = 0;
        bool said = false;
    };

    // Enough for the threads of the last few hold-ups to tell late; older ones are forgotten.
    static constexpr size_t kKept = 8;

    static TSaid Say(TPause& pause);
    static void Join(TPause& pause, TimePoint due, TimePoint woke, std::string_view name);

    std::deque<TPause> m_pauses; // in time order; only the newest may be unsaid
    uint32_t m_count = 0;
};
