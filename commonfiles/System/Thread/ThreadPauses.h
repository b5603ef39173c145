// What tells that the process's own threads were held up: a stop (SIGSTOP, a debugger), a machine that ran other work first, or
// swapping. A thread whose timed sleep ends more than a second after it was due did not run meanwhile, and most likely neither
// did the others: it is said once a pause, with its length, by the first thread that wakes a tenth of a second after, when all
// have told when they were due. The line names the thread whose sleep was due first, so held up the longest, and how many
// threads woke late: one alone was held up by itself (a machine that ran other work first), many by a stop. A part that counts
// time without its input (a store that ends a file after minutes without a frame) asks whether a pause came since it last looked,
// so that it first takes in what came meanwhile.
//
// Any thread may call it; the figures are on the real monotonic clock, whatever a test does to the platform's.
#pragma once

#include <chrono>
#include <cstdint>

class ThreadPauses
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kNoticed{1000};

    // A sleep that was to end at `due` ended at `woke`.
    static void NoteWake(Clock::time_point due, Clock::time_point woke);

    // How many pauses were noted so far: a part that looks again knows whether one came meanwhile.
    static uint32_t Count();
};
