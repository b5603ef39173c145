/*
 * Decides whether a listener takes a new connection, and collects the address groups of refused
 * logins until somebody fetches them. Judge reduces the address to its group, leaves the verdict
 * to the platform's rule and has Say log the start of an episode. CQVRefusedLogins is independent
 * of this and guards its list with its own mutex.
 */
#include "Network/QVAdmission.h"

#include "System/Config/Setup.h"
#include "System/Log.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace
{

size_t ReadLimit(std::string_view key, size_t fallback)
{
    const std::string text = GetSetupValue("Network", key);
    size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number above zero: 50 is taken, while an empty text, 0, 50x or an
    // overflowing number gives the fallback. A limit from the setup is therefore never zero.
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : fallback;
}

} // namespace

TAdmissionLimits TAdmissionLimits::FromSetup()
{
    return {.connections = ReadLimit("MaxConnections", kDefaultConnections),
            .perAddress = ReadLimit("MaxConnectionsPerAddress", kDefaultPerAddress)};
}

CQVAdmission::CQVAdmission(std::string_view logCategory, TAdmissionLimits limits, TAdmissionPolicy policy)
    : m_logCategory(logCategory), m_limits(limits), m_policy(policy),
      m_rule({.connections = limits.connections, .perAddress = limits.perAddress}, policy.proof)
{
}

CQVAdmission::TJudgement CQVAdmission::Judge(const std::string& address, std::span<const TSeat> seats, int64_t nowMs)
{
    const std::string group = AddressGroup(address);
    const TJudgement judgement = m_rule.JudgeSeats(group, seats, nowMs);
    // Only the start of an episode is logged, so a flood of connections does not flood the log as
    // well.
    if (judgement.beginsEpisode)
        Say(judgement, group, seats);
    return judgement;
}

void CQVAdmission::Say(const TJudgement& judgement, const std::string& group, std::span<const TSeat> seats) const
{
    using Cap = platform::AdmissionRule::Cap;
    const size_t open = seats.size();
    // Seats are matched by group, so they must bear the text that AddressGroup gives. Those that
    // have logged in are not counted.
    const auto unprovenFromGroup =
        static_cast<size_t>(std::ranges::count_if(seats, [&](const TSeat& seat) { return !seat.proven && seat.group == group; }));
    const char* const category = m_logCategory.c_str();
    const bool refused = judgement.verdict == Verdict::Refuse;
    if (judgement.cap == Cap::Address && refused)
        QV_WARNING(category,
                   "connections from %s refused from now on: %zu open from it that have not logged in, the most for one address",
                   group.c_str(), unprovenFromGroup);
    else if (judgement.cap == Cap::Address)
        QV_WARNING(category,
                   "%zu connections open from %s that have not logged in, the most for one address: the quietest of them make "
                   "room for its new ones from now on",
                   unprovenFromGroup, group.c_str());
    else if (refused)
        QV_WARNING(category,
                   "connections refused from now on: %zu open, the most that the listener keeps, and none of them gives way",
                   open);
    else
        QV_WARNING(category,
                   "%zu connections open, the most that the listener keeps: those of the addresses that hold the most make room "
                   "for new ones from now on",
                   open);
}

void CQVRefusedLogins::Note(std::string_view group)
{
    const std::lock_guard lock(m_mutex);
    // Once the list is full, further groups are dropped and the earliest stay. A group noted twice
    // stands in it twice.
    if (m_groups.size() < kMostWaiting)
        m_groups.emplace_back(group);
}

std::vector<std::string> CQVRefusedLogins::Take()
{
    const std::lock_guard lock(m_mutex);
    // The list is emptied under the same lock, so each note is handed out once.
    return std::exchange(m_groups, {});
}
