// What the wake mechanism costs: a hop between two threads, a notification of a busy thread, and a server's worth of idle ones.
#include "System/Thread/QVEvent.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <list>

namespace
{

// Runs three measurements in turn, the first two timed by the wall clock through this helper. Two
// threads pass a shared counter back and forth, one thread notifies a source in a tight loop, and
// 448 threads wait on a source that is never notified. The last compares the processor time of the
// whole process with the time that passed.
template <class Work>
double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MeasureHops()
{
    constexpr int kHops = 100'000;
    std::atomic<int> hops = 0;
    WakeSource turn[2];
    CQVEvent done;
    // Declared last, so the players are destroyed before the counter, sources and event that their
    // lambdas refer to.
    std::list<CQVThread> players;
    for (const int side : {0, 1})
    {
        const auto play = [&, side] {
            // Side 0 moves on even counts, side 1 on odd ones. Side 1 makes the last hop, from
            // 99,999 to 100,000, and its notification lets side 0 see the end and set the event.
            if (hops == kHops)
                done.Set();
            else if (hops % 2 == side)
            {
                ++hops;
                turn[1 - side].Notify();
            }
            return false;
        };
        players.emplace_back("player", play).WakeOn(turn[side]);
    }
    const double seconds = Seconds([&] {
        for (CQVThread& player : players)
            player.Start();
        std::ignore = done.Wait(platform::kWaitForever);
    });
    std::printf("hop between two threads: %.1f us\n", seconds * 1e6 / kHops);
}

void MeasureNotifyingAnAwakeThread()
{
    constexpr int kNotifications = 10'000'000;
    const WakeSource source;
    CQVThread listener;
    // The listener is never started, so the loop pays for the notification alone and not for a
    // wake-up.
    listener.WakeOn(source);
    const double seconds = Seconds([&] {
        for (int i = 0; i < kNotifications; ++i)
            source.Notify();
    });
    std::printf("notifying a thread that is not asleep: %.0f ns\n", seconds * 1e9 / kNotifications);
}

void MeasureIdleThreads()
{
    const WakeSource silent;
    std::list<CQVThread> threads(448);
    for (CQVThread& thread : threads)
    {
        thread.WakeOn(silent);
        thread.Start();
    }
    // Read after every thread has started, which leaves their creation out.
    const std::clock_t start = std::clock();
    const double seconds = Seconds([] { CQVThread::Sleep(3000); });
    std::printf("%zu idle threads: %.1f %% of a core\n", threads.size(),
                100.0 * (std::clock() - start) / CLOCKS_PER_SEC / seconds);
}

} // namespace

int main()
{
    MeasureHops();
    MeasureNotifyingAnAwakeThread();
    MeasureIdleThreads();
}
