#include "Bubble/Filters/RecordingBatches.h"

#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "System/Thread/Deadlock.h"
#include "System/Thread/QVThread.h"
#include "platform/Poll.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <vector>

namespace
{

constexpr uint32_t kLeaveMs = 1000; // as long as most threads' stops allow

} // namespace

struct RecordingBatches::Group
{
    struct Member
    {
        CQVBubbleFilterSwitch* filter;
        DistributorPtr input;
    };

    struct Members
    {
        std::vector<Member> list;
        CQVBubbleFilterSwitch* stepping = nullptr; // the switch that the thread steps now
    };

    Group()
    {
        // A step takes what all of them gathered, then the thread dozes a batch's time through their frames.
        thread.SetGatherTime(kRecordingBatchMs);
        thread.SetIdleTimeout(platform::kWaitForever);
    }

    // Each switch is stepped outside the lock, so that one that leaves waits for its own step alone, not for its group's writes.
    // The next step is due by the stalest of the newest bubbles that this one wrote.
    bool Step()
    {
        std::optional<uint64_t> stalest;
        auto held = members.Lock();
        std::vector<CQVBubbleFilterSwitch*> pass;
        pass.reserve(held->list.size());
        for (const Member& member : held->list)
            pass.push_back(member.filter);
        for (CQVBubbleFilterSwitch* filter : pass)
        {
            if (std::ranges::find(held->list, filter, &Member::filter) == held->list.end())
                continue; // it left during the pass
            held->stepping = filter;
            held.unlock();
            if (const std::optional<uint64_t> newest = filter->StepBatch())
                stalest = std::min(stalest.value_or(*newest), *newest);
            held.lock();
            held->stepping = nullptr;
            stepped.notify_all();
        }
        if (stalest)
            thread.WakeWithin(DozeAfter(*stalest, GetCurrentFileTime()));
        return false;
    }

    size_t CountMembers() const { return members.Lock()->list.size(); }

    std::string volume;
    bool retiring = false; // its last switch has left, and its thread is being stopped
    Guarded<Members, LockLevel::RecordingMembers> members;
    std::condition_variable_any stepped;                         // when the thread has stepped a switch
    CQVThread thread{"CQVRecording", [this] { return Step(); }}; // last, so that it stops while all that it steps is whole
};

uint32_t RecordingBatches::DozeAfter(uint64_t newestWritten, uint64_t now)
{
    const uint64_t ageMs = now > newestWritten ? FileTimeToMilliseconds(now - newestWritten) : 0;
    const uint64_t dueMs = kRecordingBatchMs - kWriteMarginMs;
    return static_cast<uint32_t>(std::max<uint64_t>(dueMs - std::min(ageMs, dueMs), kShortestDozeMs));
}

RecordingBatches& RecordingBatches::Shared()
{
    static RecordingBatches batches;
    return batches;
}

RecordingBatches::~RecordingBatches() = default;

void RecordingBatches::Join(CQVBubbleFilterSwitch& filter, DistributorPtr input, const std::string& volume)
{
    auto groups = m_groups.Lock();
    auto group = std::ranges::find_if(*groups, [&](const Group& candidate) {
        return candidate.volume == volume && !candidate.retiring && candidate.CountMembers() < kSwitchesAThread;
    });
    if (group == groups->end())
        group = std::ranges::find_if(*groups,
                                     [](const Group& candidate) { return !candidate.retiring && candidate.CountMembers() == 0; });
    if (group == groups->end())
        group = groups->emplace(groups->end());
    group->volume = volume;
    group->members.Lock()->list.push_back({&filter, input});
    group->thread.WakeOn(input->GetWakeSource());
    group->thread.Start();
}

// The list lock is let go before the wait for the switch's own step, which may be a write to a disk that stalls: the other
// switches start and stop meanwhile. A group whose last switch leaves is kept from new ones until its thread has ended.
void RecordingBatches::Leave(CQVBubbleFilterSwitch& filter)
{
    Group* group = nullptr;
    bool retires = false;
    {
        auto groups = m_groups.Lock();
        for (Group& candidate : *groups)
        {
            DistributorPtr input;
            bool inputIsRead = false; // by another switch of the group
            {
                auto members = candidate.members.Lock();
                const auto member = std::ranges::find(members->list, &filter, &Group::Member::filter);
                if (member == members->list.end())
                    continue;
                input = member->input;
                members->list.erase(member);
                inputIsRead =
                    std::ranges::any_of(members->list, [&](const Group::Member& other) { return other.input == input; });
                retires = members->list.empty();
            }
            if (!inputIsRead)
                candidate.thread.StopWakingOn(input->GetWakeSource());
            group = &candidate;
            candidate.retiring = retires;
            break;
        }
    }
    if (!group)
        return;
    {
        auto members = group->members.Lock();
        const auto stepped = [&] { return members->stepping != &filter; };
        if (!group->stepped.wait_for(members, std::chrono::milliseconds(kLeaveMs), stepped))
        {
            // A step that writes to a disk that stalls in the kernel holds the stop up: said as a thread that overruns its stop
            // is, and waited for, so that the write ends whole; one that never ends is a deadlock, and the next start mends the
            // file as after a kill.
            const std::string line =
                Format("terminate(%u) forced recording on '%s', which waits for its disk", kLeaveMs, group->volume.c_str());
            QV_ERROR("system", "%s", line.c_str());
            if (!WaitUnlessDeadlocked(group->stepped, members, stepped))
            {
                members.unlock();
                if (const std::string lost = filter.DescribeWhatAnExitLoses(); !lost.empty())
                    logging::WriteFatal(lost);
                ReportDeadlock(line);
                members.lock();
                group->stepped.wait(members, stepped);
            }
        }
    }
    if (!retires)
        return;
    group->thread.Stop();
    const auto groups = m_groups.Lock(); // which guards the group's retirement
    group->retiring = false;
}

size_t RecordingBatches::CountThreads() const
{
    const auto groups = m_groups.Lock();
    return static_cast<size_t>(std::ranges::count_if(*groups, [](const Group& group) { return group.thread.IsStarted(); }));
}
