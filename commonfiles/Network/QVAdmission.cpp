#include "Network/QVAdmission.h"

#include "System/Config/Setup.h"
#include "System/Log.h"

#include <arpa/inet.h>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{

size_t ReadLimit(std::string_view key, size_t fallback)
{
    const std::string text = GetSetupValue("Network", key);
    size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : fallback;
}

// Below it a penalty is forgotten.
constexpr double kForgottenPenalty = 0.05;
// From this weight of what it has had ended an address is no longer a lone peer: a flood's address stays such for about
// two half-lives after its last connection was ended.
constexpr double kSuspectPenalty = 0.25;
// The penalties kept at most; the forgotten ones are swept out when there are more.
constexpr size_t kMaxPenalties = 4096;

double Decayed(double weight, int64_t sinceMs)
{
    return sinceMs <= 0 ? weight : weight * std::exp2(-static_cast<double>(sinceMs) / CQVAdmission::kPenaltyHalfLifeMs);
}

} // namespace

TAdmissionLimits TAdmissionLimits::FromSetup()
{
    return {.connections = ReadLimit("MaxConnections", kDefaultConnections),
            .perAddress = ReadLimit("MaxConnectionsPerAddress", kDefaultPerAddress)};
}

std::string AddressGroup(std::string_view address)
{
    if (address.find(':') == std::string_view::npos)
        return std::string(address);
    const std::string text(address.substr(0, address.find('%')));
    in6_addr bytes{};
    if (inet_pton(AF_INET6, text.c_str(), &bytes) != 1)
        return std::string(address);
    // An IPv4 address written as IPv6 is that IPv4 address.
    static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes.s6_addr, kMappedPrefix, sizeof kMappedPrefix) == 0)
    {
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, bytes.s6_addr + 12, dotted, sizeof dotted);
        return dotted;
    }
    std::memset(bytes.s6_addr + 8, 0, 8);
    char prefix[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &bytes, prefix, sizeof prefix);
    return std::string(prefix) + "/64";
}

CQVAdmission::CQVAdmission(std::string_view logCategory, TAdmissionLimits limits, TAdmissionPolicy policy)
    : m_logCategory(logCategory), m_limits(limits), m_policy(policy)
{
}

void CQVAdmission::Penalise(std::string_view group, int64_t nowMs)
{
    auto found = m_penalties.find(group);
    if (found == m_penalties.end())
    {
        if (m_penalties.size() >= kMaxPenalties)
            std::erase_if(m_penalties, [&](const auto& entry) {
                return Decayed(entry.second.weight, nowMs - entry.second.atMs) < kForgottenPenalty;
            });
        found = m_penalties.emplace(std::string(group), TPenalty{}).first;
    }
    TPenalty& penalty = found->second;
    penalty.weight = Decayed(penalty.weight, nowMs - penalty.atMs) + 1;
    penalty.atMs = nowMs;
}

double CQVAdmission::GetPenalty(std::string_view group, int64_t nowMs) const
{
    const auto found = m_penalties.find(group);
    return found == m_penalties.end() ? 0 : Decayed(found->second.weight, nowMs - found->second.atMs);
}

CQVAdmission::TJudgement CQVAdmission::Judge(const std::string& address, size_t open, size_t unprovenFromGroup,
                                             std::span<const TOccupant> occupants, int64_t nowMs)
{
    const std::string group = AddressGroup(address);
    if (m_policy.proof == PeerProof::Login && unprovenFromGroup >= m_limits.perAddress)
    {
        Penalise(group, nowMs);
        if (m_refusedAddresses.insert(group).second)
            QV_WARNING(m_logCategory.c_str(),
                       "connections from %s refused from now on: %zu open from it that have not logged in, the most for one "
                       "address",
                       group.c_str(), unprovenFromGroup);
        return {Verdict::Refuse};
    }
    m_refusedAddresses.erase(group);
    if (open < m_limits.connections)
    {
        m_refusingAll = m_displacing = false;
        return {Verdict::Admit};
    }

    // Each group weighs its connections that may give way and what it has lately had ended; the newcomer counts for its own.
    struct TGroup
    {
        double weight = 0;
        size_t held = 0;         // of the occupants
        bool suspect = false;    // it has lately had connections ended
        size_t first = SIZE_MAX; // the one that gives way first
    };
    const auto givesWayBefore = [&](size_t one, size_t other) {
        const TOccupant& a = occupants[one];
        const TOccupant& b = occupants[other];
        if (a.waitingForTurn != b.waitingForTurn)
            return !a.waitingForTurn;
        return a.quietSinceMs < b.quietSinceMs;
    };
    std::map<std::string_view, TGroup> groups{{group, TGroup{.weight = 1}}};
    for (size_t index = 0; index < occupants.size(); ++index)
    {
        TGroup& entry = groups[occupants[index].group];
        entry.weight += 1;
        ++entry.held;
        if (entry.first == SIZE_MAX || givesWayBefore(index, entry.first))
            entry.first = index;
    }
    for (auto& [name, entry] : groups)
    {
        const double penalty = GetPenalty(name, nowMs);
        entry.weight += penalty;
        entry.suspect = penalty >= kSuspectPenalty;
    }

    // The newcomer's group wins a tie, so that a peer that comes back takes the place of its own connection. The only
    // connection of an address that has had none ended lately never gives way to another.
    const TGroup& own = groups.at(group);
    const TGroup* heaviest = &own;
    for (const auto& [name, entry] : groups)
        if (name != group && (entry.held >= 2 || entry.suspect) && entry.weight > heaviest->weight)
            heaviest = &entry;
    // Where only lone addresses hold the listener, a peer without a password that has delivered nothing for the longest holds
    // no place that a newcomer needs, even alone; a newcomer of an address that has had connections ended is refused.
    // A peer without a password that comes from the heaviest address is refused as it comes, which costs no session: a flood
    // from one address holds the port against itself.
    size_t victim = heaviest == &own && m_policy.proof == PeerProof::Message ? SIZE_MAX : heaviest->first;
    if (victim == SIZE_MAX && m_policy.proof == PeerProof::Message && own.held == 0 && !own.suspect && !occupants.empty())
    {
        victim = 0;
        for (size_t index = 1; index < occupants.size(); ++index)
            victim = givesWayBefore(index, victim) ? index : victim;
    }
    if (victim == SIZE_MAX)
    {
        Penalise(group, nowMs);
        if (!std::exchange(m_refusingAll, true))
            QV_WARNING(m_logCategory.c_str(),
                       "connections refused from now on: %zu open, the most that the listener keeps, and none of them gives way",
                       open);
        return {Verdict::Refuse};
    }
    m_refusingAll = false;
    if (!std::exchange(m_displacing, true))
        QV_WARNING(m_logCategory.c_str(),
                   "%zu connections open, the most that the listener keeps: those of the addresses that hold the most make "
                   "room for new ones from now on",
                   open);
    Penalise(occupants[victim].group, nowMs);
    return {Verdict::Displace, victim};
}
