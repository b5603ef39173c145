/*
 * Passes each question to the platform's rule and returns its judgement unchanged; what is added
 * here is the wording of the log. The four messages come from two choices: which cap was reached,
 * and whether the newcomer is refused or others make room.
 */
#include "monitor/commonfiles/Network/QVAdmission.h"

#include "monitor/commonfiles/System/QVLog.h"

#include <algorithm>

namespace Monitor
{

platform::AdmissionRule CQVAdmission::MakeRule(const TAdmissionLimits& limits)
{
    // Also gives m_rule its first value from m_limits, so m_limits must stay declared before it.
    return platform::AdmissionRule({.connections = limits.connections, .perAddress = limits.perAddress},
                                   platform::PeerProof::Login);
}

void CQVAdmission::SetLimits(TAdmissionLimits limits)
{
    m_limits = limits;
    // The rule is replaced whole, so penalties and a running episode noted in the old one do not
    // carry over.
    m_rule = MakeRule(limits);
}

CQVAdmission::TJudgement CQVAdmission::Judge(const std::string& address, std::span<const TSeat> seats, int64_t nowMs)
{
    using Cap = platform::AdmissionRule::Cap;
    const std::string group = platform::AddressGroup(address);
    const TJudgement judgement = m_rule.JudgeSeats(group, seats, nowMs);
    if (!judgement.beginsEpisode)
        return judgement;
    const size_t open = seats.size();
    // Counted for the log only, after the verdict. With 37 seats of a group, 5 of them proven, it
    // says 32; the newcomer is not included.
    const auto fromGroup =
        static_cast<size_t>(std::ranges::count_if(seats, [&](const TSeat& seat) { return !seat.proven && seat.group == group; }));
    const bool refused = judgement.verdict == Verdict::Refuse;
    if (judgement.cap == Cap::Address && refused)
        LogWarning(
            "http.server",
            "connections from %s refused from now on: %zu open from it that have sent no whole request, the most for one address",
            group.c_str(), fromGroup);
    else if (judgement.cap == Cap::Address)
        LogWarning("http.server",
                   "%zu connections open from %s that have sent no whole request, the most for one address: the quietest "
                   "of them make room for its new ones from now on",
                   fromGroup, group.c_str());
    else if (refused)
        LogWarning("http.server",
                   "connections refused from now on: %zu open, the most that the listener keeps, and none of them gives way",
                   open);
    else
        LogWarning("http.server",
                   "%zu connections open, the most that the listener keeps: those of the addresses that hold the most make "
                   "room for new ones from now on",
                   open);
    return judgement;
}

} // namespace Monitor
