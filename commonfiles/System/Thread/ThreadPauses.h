// What tells that the process's own threads were held up: a stop (SIGSTOP, a debugger), a machine that ran other work first, or
// swapping. A thread whose timed sleep ends a second or more after it was due did not run meanwhile, and most likely neither
// did the others. Each such hold-up is said once, with its length, the thread whose sleep was due first (so held up the
// longest) and how many threads woke late: one alone was held up by itself (a machine that ran other work first), many by a
// stop. PauseTally decides which late sleeps make one hold-up and when it has settled; the thread "CQVPauseWatch" says it then,
// whether or not any other thread wakes again, and SayUnsettled says it at once as the process ends. A part that counts time
// without its input (a store that ends a file after minutes without a frame) asks whether a pause came since it last looked,
// so that it first takes in what came meanwhile.
//
// Any thread may call it; the figures are on the real monotonic clock, whatever a test does to the platform's. The watch's
// thread starts with the first hold-up and lives as long as the process, as threads may still wake late while it ends.
#pragma once

#include "System/Thread/PauseTally.h"

#include <chrono>
#include <cstdint>

class ThreadPauses
{
public:
    using Clock = PauseTally::Clock;

    static constexpr std::chrono::milliseconds kNoticed = PauseTally::kNoticed;

    // A sleep that was to end at `due` ended at `woke`.
    static void NoteWake(Clock::time_point due, Clock::time_point woke);

    // How many pauses were noted so far: a part that looks again knows whether one came meanwhile.
    static uint32_t Count();

    // Says a hold-up that has not settled yet, while the log still writes: the process is ending, and so are its threads.
    static void SayUnsettled();
};
