#include "platform/Admission.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace platform
{

namespace
{

// Below it a penalty is forgotten.
constexpr double kForgottenPenalty = 0.05;
// From this weight of what it has had ended an address is no longer a lone peer: a flood's address stays such for about
// two half-lives after its last connection was ended.
constexpr double kSuspectPenalty = 0.25;
// What a refusal on a full listener, or a refused password, leaves on the group, which stays no lone peer for one half-life
// from the last of them: less than what a connection ended leaves for two half-lives, so that the address of a flood whose
// connections run out of time outweighs it, and yet something, so that of the addresses that hold a listener only by their
// refusals, the one refused last weighs the most.
constexpr double kRefusalMark = kSuspectPenalty / 2;
// The penalties and the runs of addresses at their cap kept at most; the forgotten ones are swept out when there are more.
constexpr size_t kMaxRemembered = 4096;
constexpr size_t kNone = SIZE_MAX;

double Decayed(double weight, int64_t sinceMs)
{
    return sinceMs <= 0 ? weight : weight * std::exp2(-static_cast<double>(sinceMs) / AdmissionRule::kPenaltyHalfLifeMs);
}

// The order in which the connections of one group give way: a login that waits for its answer last, then the quietest first.
bool GivesWayBefore(const AdmissionRule::Occupant& one, const AdmissionRule::Occupant& other)
{
    if (one.waitingForTurn != other.waitingForTurn)
        return !one.waitingForTurn;
    return one.quietSinceMs < other.quietSinceMs;
}

} // namespace

std::string AddressGroup(std::string_view address)
{
    if (address.find(':') == std::string_view::npos)
        return std::string(address);
    const std::string text(address.substr(0, address.find('%')));
    in6_addr bytes{};
    if (inet_pton(AF_INET6, text.c_str(), &bytes) != 1)
        return std::string(address);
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

AdmissionRule::Judgement AdmissionRule::JudgeSeats(std::string_view group, std::span<const Seat> seats, int64_t nowMs)
{
    size_t unprovenFromGroup = 0;
    std::vector<Occupant> occupants;
    std::vector<size_t> seatOf;
    for (size_t index = 0; index < seats.size(); ++index)
    {
        const Seat& seat = seats[index];
        unprovenFromGroup += !seat.proven && seat.group == group ? 1 : 0;
        if (!seat.mayGiveWay && seat.proven)
            continue;
        occupants.push_back({.group = seat.group,
                             .quietSinceMs = seat.quietSinceMs,
                             .waitingForTurn = seat.waitingForTurn,
                             .proven = seat.proven});
        seatOf.push_back(index);
    }
    Judgement judgement = Judge(group, seats.size(), unprovenFromGroup, occupants, nowMs);
    if (judgement.verdict == Verdict::Displace)
        judgement.victim = seatOf[judgement.victim];
    return judgement;
}

AdmissionRule::Penalty& AdmissionRule::Remembered(std::string_view group, int64_t nowMs)
{
    auto found = m_penalties.find(group);
    if (found == m_penalties.end())
    {
        if (m_penalties.size() >= kMaxRemembered)
            std::erase_if(m_penalties, [&](const auto& entry) {
                return Decayed(entry.second.weight, nowMs - entry.second.atMs) < kForgottenPenalty &&
                       !IsMarked(entry.second, nowMs);
            });
        found = m_penalties.emplace(std::string(group), Penalty{}).first;
    }
    Penalty& penalty = found->second;
    penalty.weight = Decayed(penalty.weight, nowMs - penalty.atMs);
    penalty.atMs = nowMs;
    return penalty;
}

bool AdmissionRule::IsMarked(const Penalty& penalty, int64_t nowMs)
{
    return penalty.marked && nowMs - penalty.markedAtMs < kPenaltyHalfLifeMs;
}

void AdmissionRule::Penalise(std::string_view group, int64_t nowMs)
{
    Remembered(group, nowMs).weight += 1;
}

// Both come as often as the peer tries again, while a connection that holds its place and proves nothing is ended once a
// deadline: counted each time, they would make a client that comes back as soon as it is refused, or one that mistyped its
// password a few times, outweigh the flood that holds the listener, and keep it out for as long as the flood lasts. A refusal
// on a full listener says only that there was no room; a refused password is the login throttle's to answer. Either marks the
// group, so that its connections come back as no lone peer's for a half-life, and weighs no more however often it comes: less
// than any address that has lately had a connection ended, so that the client that was refused, once in, is not the heaviest
// beside the flood's connections that the deadline weighs.
void AdmissionRule::MarkRefused(std::string_view group, int64_t nowMs)
{
    Penalty& penalty = Remembered(group, nowMs);
    penalty.weight = std::max(penalty.weight, kRefusalMark);
    penalty.marked = true;
    penalty.markedAtMs = nowMs;
}

double AdmissionRule::GetPenalty(std::string_view group, int64_t nowMs) const
{
    const auto found = m_penalties.find(group);
    return found == m_penalties.end() ? 0 : Decayed(found->second.weight, nowMs - found->second.atMs);
}

AdmissionRule::Judgement AdmissionRule::Judge(std::string_view group, size_t open, size_t unprovenFromGroup,
                                              std::span<const Occupant> occupants, int64_t nowMs)
{
    if (m_proof == PeerProof::Login && unprovenFromGroup >= m_limits.perAddress)
        return JudgeAtAddressCap(group, occupants, nowMs);
    if (const auto atCap = m_addressesAtCap.find(group); atCap != m_addressesAtCap.end())
        m_addressesAtCap.erase(atCap);
    if (open < m_limits.connections)
    {
        m_refusingAll = m_displacing = false;
        return {};
    }
    return JudgeWhenFull(group, occupants, nowMs);
}

// The newcomer takes the place of the quietest of its own address: one client behind a router among a guesser's connections
// gets in, and the guesser's own newcomers only take each other's places.
AdmissionRule::Judgement AdmissionRule::JudgeAtAddressCap(std::string_view group, std::span<const Occupant> occupants,
                                                          int64_t nowMs)
{
    size_t victim = kNone;
    for (size_t index = 0; index < occupants.size(); ++index)
        if (occupants[index].group == group && !occupants[index].proven &&
            (victim == kNone || GivesWayBefore(occupants[index], occupants[victim])))
            victim = index;
    Judgement judgement{.verdict = victim == kNone ? Verdict::Refuse : Verdict::Displace,
                        .victim = victim == kNone ? 0 : victim,
                        .cap = Cap::Address};
    if (m_addressesAtCap.size() >= kMaxRemembered && !m_addressesAtCap.contains(group))
        m_addressesAtCap.clear();
    const auto [run, isNew] = m_addressesAtCap.try_emplace(std::string(group), judgement.verdict);
    judgement.beginsEpisode = isNew || std::exchange(run->second, judgement.verdict) != judgement.verdict;
    Penalise(group, nowMs);
    return judgement;
}

AdmissionRule::Judgement AdmissionRule::JudgeWhenFull(std::string_view group, std::span<const Occupant> occupants, int64_t nowMs)
{
    struct Group
    {
        double weight = 0;
        size_t held = 0;      // of the occupants
        bool suspect = false; // it has lately had connections ended
        size_t first = kNone; // the one that gives way first
    };
    // Each group weighs its connections that may give way and what it has lately had ended; the newcomer counts for its own.
    std::map<std::string_view, Group> groups{{group, Group{.weight = 1}}};
    for (size_t index = 0; index < occupants.size(); ++index)
    {
        Group& entry = groups[occupants[index].group];
        entry.weight += 1;
        ++entry.held;
        if (entry.first == kNone || GivesWayBefore(occupants[index], occupants[entry.first]))
            entry.first = index;
    }
    for (auto& [name, entry] : groups)
    {
        const double penalty = GetPenalty(name, nowMs);
        entry.weight += penalty;
        const auto remembered = m_penalties.find(name);
        entry.suspect = penalty >= kSuspectPenalty || (remembered != m_penalties.end() && IsMarked(remembered->second, nowMs));
    }

    // The newcomer's group wins a tie, so that a peer that comes back takes the place of its own connection. The only
    // connection of an address that has had none ended lately never gives way to another.
    const Group& own = groups.at(group);
    const Group* heaviest = &own;
    for (const auto& [name, entry] : groups)
        if (name != group && (entry.held >= 2 || entry.suspect) && entry.weight > heaviest->weight)
            heaviest = &entry;
    // A peer without a password that comes from the heaviest group is refused as it comes, which costs no session: a flood
    // from one address holds the listener against itself. Where only lone addresses hold it, a peer without a password that
    // has delivered nothing for the longest holds no place that a lone newcomer needs, and nor does a connection that has
    // proven itself and that the listener lets go anyway (an idle session, an answer that its reader does not take): the
    // shelter of a lone address is for a login under way. A newcomer of an address that has had connections ended is
    // refused. A newcomer is still lone beside one connection of its own: most often that is the one that it has just closed
    // to come back, whose end the listener has not seen yet.
    size_t victim = heaviest == &own && m_proof == PeerProof::Message ? kNone : heaviest->first;
    if (victim == kNone && own.held <= 1 && !own.suspect)
        for (size_t index = 0; index < occupants.size(); ++index)
            if ((m_proof == PeerProof::Message || occupants[index].proven) &&
                (victim == kNone || GivesWayBefore(occupants[index], occupants[victim])))
                victim = index;

    if (victim == kNone)
    {
        // Where peers log in, the deadline weighs the flood's connections that hold the listener, once each; where they have no
        // password, nothing ends those that deliver nothing, and a flood's refusals are what weighs its addresses.
        if (m_proof == PeerProof::Login)
            MarkRefused(group, nowMs);
        else
            Penalise(group, nowMs);
        return {.verdict = Verdict::Refuse, .cap = Cap::Listener, .beginsEpisode = !std::exchange(m_refusingAll, true)};
    }
    m_refusingAll = false;
    // A newcomer that takes the place of a connection of its own address is most often a client that has closed its last
    // connection to open the next, before the listener has seen the end: the address gains no place, and has lost none.
    if (occupants[victim].group != group)
        Penalise(occupants[victim].group, nowMs);
    return {.verdict = Verdict::Displace,
            .victim = victim,
            .cap = Cap::Listener,
            .beginsEpisode = !std::exchange(m_displacing, true)};
}

} // namespace platform
