#include "Bubble/Filters/RecordingBatches.h"

#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "System/Thread/QVThread.h"
#include "platform/Poll.h"

#include <algorithm>
#include <condition_variable>
#include <vector>

struct RecordingBatches::Group
{
    struct Member
    {
        CQVBubbleFilterSwitch* filter;
        DistributorPtr input;
    };

    Group()
    {
        // A step takes what all of them gathered, then the thread dozes a batch's time through their frames.
        thread.SetGatherTime(kRecordingBatchMs);
        thread.SetIdleTimeout(platform::kWaitForever);
    }

    // Each switch is stepped outside the lock, so that one that leaves waits for its own step alone, not for its group's writes.
    bool Step()
    {
        std::unique_lock lock(membersMutex);
        std::vector<CQVBubbleFilterSwitch*> pass;
        pass.reserve(members.size());
        for (const Member& member : members)
            pass.push_back(member.filter);
        for (CQVBubbleFilterSwitch* filter : pass)
        {
            if (std::ranges::find(members, filter, &Member::filter) == members.end())
                continue; // it left during the pass
            stepping = filter;
            lock.unlock();
            filter->StepBatch();
            lock.lock();
            stepping = nullptr;
            stepped.notify_all();
        }
        return false;
    }

    std::string volume;
    bool retiring = false; // its last switch has left, and its thread is being stopped
    OrderedMutex<LockLevel::RecordingMembers> membersMutex;
    std::condition_variable_any stepped;
    CQVBubbleFilterSwitch* stepping = nullptr; // the switch that the thread steps now
    std::vector<Member> members;
    CQVThread thread{"CQVRecording", [this] { return Step(); }}; // last, so that it stops while all that it steps is whole
};

RecordingBatches& RecordingBatches::Shared()
{
    static RecordingBatches batches;
    return batches;
}

RecordingBatches::~RecordingBatches() = default;

void RecordingBatches::Join(CQVBubbleFilterSwitch& filter, DistributorPtr input, const std::string& volume)
{
    const std::lock_guard lock(m_mutex);
    auto group = std::ranges::find_if(m_groups, [&](const Group& candidate) {
        return candidate.volume == volume && !candidate.retiring && candidate.members.size() < kSwitchesAThread;
    });
    if (group == m_groups.end())
        group = std::ranges::find_if(m_groups,
                                     [](const Group& candidate) { return !candidate.retiring && candidate.members.empty(); });
    if (group == m_groups.end())
        group = m_groups.emplace(m_groups.end());
    group->volume = volume;
    {
        const std::lock_guard membersLock(group->membersMutex);
        group->members.push_back({&filter, input});
    }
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
        const std::lock_guard lock(m_mutex);
        for (Group& candidate : m_groups)
        {
            DistributorPtr input;
            {
                const std::lock_guard membersLock(candidate.membersMutex);
                const auto member = std::ranges::find(candidate.members, &filter, &Group::Member::filter);
                if (member == candidate.members.end())
                    continue;
                input = member->input;
                candidate.members.erase(member);
            }
            // Another switch of the group may read the same input.
            if (std::ranges::none_of(candidate.members, [&](const Group::Member& other) { return other.input == input; }))
                candidate.thread.StopWakingOn(input->GetWakeSource());
            group = &candidate;
            retires = candidate.retiring = candidate.members.empty();
            break;
        }
    }
    if (!group)
        return;
    {
        std::unique_lock membersLock(group->membersMutex);
        group->stepped.wait(membersLock, [&] { return group->stepping != &filter; });
    }
    if (!retires)
        return;
    group->thread.Stop();
    const std::lock_guard lock(m_mutex);
    group->retiring = false;
}

size_t RecordingBatches::CountThreads() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::ranges::count_if(m_groups, [](const Group& group) { return group.thread.IsStarted(); }));
}
