#include "platform/Admission.h"

#include <string>
#include <vector>

namespace
{

using platform::AddressGroup;
using platform::AdmissionRule;
using platform::PeerProof;
using Verdict = AdmissionRule::Verdict;
using Occupants = std::vector<AdmissionRule::Occupant>;

AdmissionRule Rule(size_t connections, PeerProof proof = PeerProof::Login, size_t perAddress = 32)
{
    return AdmissionRule({.connections = connections, .perAddress = perAddress}, proof);
}

// Which connection of a full listener gives way, from the connections that may and the weight of their addresses.
TEST(AdmissionRule, TheAddressThatHoldsTheMostGivesWayAndALoneAddressKeepsItsOnlyOne)
{
    struct Case
    {
        const char* what;
        Occupants occupants;
        const char* newcomer;
        Verdict verdict;
        size_t victim;
        PeerProof proof = PeerProof::Login;
    };
    const Case cases[] = {
        {"the heaviest address, by its quietest connection",
         {{"10.0.0.9", 1}, {"10.0.0.1", 5}, {"10.0.0.1", 3}, {"10.0.0.1", 4}},
         "10.0.0.7",
         Verdict::Displace,
         2},
        {"a login that waits its turn goes after the others of its address",
         {{"10.0.0.1", 1, true}, {"10.0.0.1", 9}},
         "10.0.0.7",
         Verdict::Displace,
         1},
        {"only lone addresses: the newcomer is refused", {{"10.0.0.1", 1}, {"10.0.0.2", 2}}, "10.0.0.3", Verdict::Refuse, 0},
        {"only lone addresses: the quietest that has proven itself and may go gives way, not a login under way",
         {{"10.0.0.1", 1}, {"10.0.0.2", 4, false, true}, {"10.0.0.3", 3, false, true}},
         "10.0.0.4",
         Verdict::Displace,
         2},
        {"a peer without a password from the heaviest is refused",
         {{"10.0.0.1", 4}, {"10.0.0.1", 2}, {"10.0.0.2", 1}},
         "10.0.0.1",
         Verdict::Refuse,
         0,
         PeerProof::Message},
        {"only lone peers without a password: the quietest gives way",
         {{"10.0.0.1", 2}, {"10.0.0.2", 1}},
         "10.0.0.3",
         Verdict::Displace,
         1,
         PeerProof::Message},
        {"a peer without a password that comes back before its last end is seen is still lone",
         {{"10.0.0.1", 5}, {"10.0.0.2", 1}, {"10.0.0.3", 3}},
         "10.0.0.1",
         Verdict::Displace,
         1,
         PeerProof::Message},
        {"a newcomer of the heaviest takes the place of its own",
         {{"10.0.0.1", 4}, {"10.0.0.1", 2}, {"10.0.0.2", 1}},
         "10.0.0.1",
         Verdict::Displace,
         1},
        {"a newcomer that ties the heaviest takes its own",
         {{"10.0.0.1", 1}, {"10.0.0.2", 2}, {"10.0.0.2", 3}},
         "10.0.0.1",
         Verdict::Displace,
         0},
        {"the addresses of one IPv6 network are one",
         {{"2001:db8::1", 1}, {"2001:db8::2", 2}, {"10.0.0.2", 0}},
         "10.0.0.3",
         Verdict::Displace,
         0},
    };
    for (const Case& c : cases)
    {
        AdmissionRule rule = Rule(c.occupants.size(), c.proof);
        std::vector<std::string> groups;
        for (const auto& occupant : c.occupants)
            groups.push_back(AddressGroup(occupant.group));
        Occupants occupants = c.occupants;
        for (size_t index = 0; index < occupants.size(); ++index)
            occupants[index].group = groups[index];
        const auto judgement = rule.Judge(AddressGroup(c.newcomer), occupants.size(), 0, occupants, 100);
        EXPECT_EQ(judgement.verdict, c.verdict) << c.what;
        if (c.verdict == Verdict::Displace)
        {
            EXPECT_EQ(judgement.victim, c.victim) << c.what;
        }
    }
}

// The seats of a listener: every open one counts toward its cap, those that have not proven themselves toward their address's,
// and a proven one that its listener keeps is no occupant; a victim is named by its seat.
TEST(AdmissionRule, JudgesFromTheSeatsOfTheListener)
{
    using Seat = AdmissionRule::Seat;
    const std::vector<Seat> seats = {{.group = "10.0.0.1", .quietSinceMs = 1, .proven = true, .mayGiveWay = false},
                                     {.group = "10.0.0.2", .quietSinceMs = 5},
                                     {.group = "10.0.0.2", .quietSinceMs = 3, .proven = true},
                                     {.group = "10.0.0.2", .quietSinceMs = 4}};
    AdmissionRule atCap = Rule(8, PeerProof::Login, 2);
    auto judgement = atCap.JudgeSeats("10.0.0.2", seats, 0);
    EXPECT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_EQ(judgement.cap, AdmissionRule::Cap::Address);
    EXPECT_EQ(judgement.victim, 3U) << "the quietest of those of its address that have not proven themselves";
    EXPECT_EQ(Rule(8, PeerProof::Login, 3).JudgeSeats("10.0.0.2", seats, 0).verdict, Verdict::Admit);

    AdmissionRule full = Rule(4);
    judgement = full.JudgeSeats("10.0.0.7", seats, 0);
    EXPECT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_EQ(judgement.victim, 2U) << "the quietest of the heaviest that may go; the one kept is no occupant";
}

// What an address has had ended weighs as connections that it holds, and less as time goes by: a flood that comes from as many
// addresses as it has connections still makes room from its own, and a client that comes from a clean address keeps its one.
TEST(AdmissionRule, WhatAnAddressHadEndedWeighsOnItForAWhile)
{
    AdmissionRule rule = Rule(2);
    const Occupants occupants{{"10.0.0.1", 1}, {"10.0.0.2", 2}};
    EXPECT_EQ(rule.Judge("10.0.0.3", 2, 0, occupants, 0).verdict, Verdict::Refuse);
    // The refusal marks the newcomer's address with an eighth of a connection, however often it comes back: one that has had
    // a connection ended outweighs it.
    EXPECT_EQ(rule.Judge("10.0.0.3", 2, 0, occupants, 0).verdict, Verdict::Refuse);
    EXPECT_NEAR(rule.GetPenalty("10.0.0.3", 0), 0.125, 1e-9);
    rule.Penalise("10.0.0.2", 0);
    const auto judgement = rule.Judge("10.0.0.3", 2, 0, occupants, 0);
    EXPECT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_EQ(judgement.victim, 1u);
    // The displacement weighs on the address that lost a connection; a penalty halves every half-life.
    EXPECT_NEAR(rule.GetPenalty("10.0.0.2", 0), 2, 1e-9);
    EXPECT_NEAR(rule.GetPenalty("10.0.0.3", 0), 0.125, 1e-9);
    EXPECT_NEAR(rule.GetPenalty("10.0.0.2", AdmissionRule::kPenaltyHalfLifeMs), 1, 1e-9);
    EXPECT_EQ(rule.Judge("10.0.0.3", 2, 0, occupants, 10 * AdmissionRule::kPenaltyHalfLifeMs).verdict, Verdict::Refuse)
        << "forgotten";
}

// A client that comes back as soon as it is refused, and one that mistyped its password a few times, try at their own pace,
// while the lone addresses of a flood that hold the listener are weighed once a deadline: however often they tried, they weigh
// less than a flood address whose connection ran out of time once, and a flood address back from its deadline does not take
// the place of the one that got in. Where peers have no password, and no deadline weighs a flood, refusals add up.
TEST(AdmissionRule, TriesAtThePaceOfThePeerOutweighNoFloodThatHoldsTheListener)
{
    constexpr int64_t kDeadlineMs = 10'000;
    AdmissionRule rule = Rule(2);
    const Occupants flood{{"10.0.0.1", 1}, {"10.0.0.2", 2}};
    for (int64_t atMs = 0; atMs < kDeadlineMs; atMs += 100)
        ASSERT_EQ(rule.Judge("10.0.0.9", 2, 0, flood, atMs).verdict, Verdict::Refuse) << "lone addresses hold it";
    for (int refused = 0; refused < 5; ++refused)
        rule.MarkRefused("10.0.0.8", kDeadlineMs);
    EXPECT_NEAR(rule.GetPenalty("10.0.0.9", kDeadlineMs), 0.125, 0.01);
    EXPECT_NEAR(rule.GetPenalty("10.0.0.8", kDeadlineMs), 0.125, 1e-9);

    // The flood's connections run out of time and come back.
    rule.Penalise("10.0.0.1", kDeadlineMs);
    rule.Penalise("10.0.0.2", kDeadlineMs);
    for (const std::string_view client : {"10.0.0.9", "10.0.0.8"})
    {
        AdmissionRule judged = rule;
        const auto judgement = judged.Judge(client, 2, 0, flood, kDeadlineMs + 100);
        EXPECT_EQ(judgement.verdict, Verdict::Displace) << client;
        EXPECT_EQ(judgement.victim, 0u) << client;
        // Seated, its place is kept from the flood's next newcomer, back from its deadline.
        judged.Penalise("10.0.0.3", kDeadlineMs + 200);
        const Occupants seated{{client, 3}, {"10.0.0.2", 2}};
        const auto next = judged.Judge("10.0.0.3", 2, 0, seated, kDeadlineMs + 300);
        EXPECT_FALSE(next.verdict == Verdict::Displace && next.victim == 0) << client;
    }

    AdmissionRule port = Rule(2, PeerProof::Message);
    const Occupants lone{{"10.0.0.1", 1}, {"10.0.0.2", 2}};
    port.Penalise("10.0.0.9", 0);
    for (int refused = 0; refused < 3; ++refused)
        EXPECT_EQ(port.Judge("10.0.0.9", 2, 0, lone, 0).verdict, Verdict::Refuse);
    EXPECT_NEAR(port.GetPenalty("10.0.0.9", 0), 4, 1e-9);
}

// The lone addresses of a flood that hold a listener are the lightest of the flood, those whose last connection ended longest
// ago, down to a quarter of one; and a client that logs in one connection after another often opens the next before the
// listener has seen the end of the last. Neither makes the client that was refused, or that mistyped, the heaviest once it is
// in: its marks weigh less than what the flood's addresses lost, and taking the place of its own connection costs it nothing.
TEST(AdmissionRule, AClientThatWasRefusedOrComesBackIsNoHeavierThanTheFloodBesideIt)
{
    constexpr int64_t kHalfLifeMs = AdmissionRule::kPenaltyHalfLifeMs;
    // The flood's two seats each ran out of time once, almost two half-lives ago, which leaves just over a quarter.
    const auto flooded = [] {
        AdmissionRule rule = Rule(3);
        rule.Penalise("10.0.0.1", 0);
        rule.Penalise("10.0.0.2", 0);
        return rule;
    };
    const int64_t nowMs = 2 * kHalfLifeMs - 1'000;
    for (const int refusals : {1, 5, 50})
    {
        AdmissionRule rule = flooded();
        for (int refused = 0; refused < refusals; ++refused)
            rule.MarkRefused("10.0.0.9", nowMs - 100);
        rule.MarkRefused("10.0.0.3", nowMs);
        const Occupants seated{{"10.0.0.1", 1}, {"10.0.0.2", 2}, {"10.0.0.9", 3}};
        const auto judgement = rule.Judge("10.0.0.3", 3, 0, seated, nowMs);
        EXPECT_EQ(judgement.verdict, Verdict::Displace) << refusals;
        EXPECT_NE(judgement.victim, 2u) << refusals << " refusals: the client was cut";
    }

    // The client mistyped, and comes back with its last connection still seen open: it takes the place of that one.
    AdmissionRule rule = flooded();
    rule.MarkRefused("10.0.0.9", nowMs);
    const Occupants ending{{"10.0.0.1", 1}, {"10.0.0.2", 2}, {"10.0.0.9", 3}};
    auto judgement = rule.Judge("10.0.0.9", 3, 1, ending, nowMs);
    ASSERT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_EQ(judgement.victim, 2u);
    EXPECT_NEAR(rule.GetPenalty("10.0.0.9", nowMs), 0.125, 1e-9) << "it lost nothing";
    const Occupants seated{{"10.0.0.1", 1}, {"10.0.0.2", 2}, {"10.0.0.9", 4}};
    rule.MarkRefused("10.0.0.3", nowMs + 10);
    judgement = rule.Judge("10.0.0.3", 3, 0, seated, nowMs + 10);
    EXPECT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_NE(judgement.victim, 2u) << "the client was cut";

    // Marked, it is no lone peer for a half-life, however little it weighs: a flood that is refused as it comes back makes
    // room from its own connections once it is in.
    AdmissionRule marked = Rule(2);
    marked.MarkRefused("10.0.0.1", 0);
    const Occupants lone{{"10.0.0.1", 1}, {"10.0.0.2", 2}};
    judgement = AdmissionRule(marked).Judge("10.0.0.3", 2, 0, lone, kHalfLifeMs - 1);
    EXPECT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_EQ(judgement.victim, 0u);
    EXPECT_EQ(marked.Judge("10.0.0.3", 2, 0, lone, kHalfLifeMs + 1).verdict, Verdict::Refuse) << "lone again";
}

// Where only lone addresses hold a port of peers without a password, the quietest of them all gives way to a newcomer, but not
// to one of an address that has had connections ended: that is a flood coming back.
TEST(AdmissionRule, OnlyALoneNewcomerMakesAPeerWithoutAPasswordGiveWay)
{
    AdmissionRule rule = Rule(2, PeerProof::Message);
    const Occupants occupants{{"10.0.0.1", 2}, {"10.0.0.2", 1}};
    const auto judgement = rule.Judge("10.0.0.3", 2, 0, occupants, 0);
    EXPECT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_EQ(judgement.victim, 1u);
    rule.Penalise("10.0.0.4", 0);
    EXPECT_EQ(rule.Judge("10.0.0.4", 2, 0, occupants, 0).verdict, Verdict::Refuse);
}

// An address at its cap makes room for its own newcomer from its quietest connection, a login that waits its turn last, and
// refuses it only when none of its own may give way; the listener's other connections are never touched for it. Each run is
// one episode of that address, until a connection of it is let in below the cap.
TEST(AdmissionRule, AnAddressAtItsCapMakesRoomFromItsOwn)
{
    using Cap = AdmissionRule::Cap;
    AdmissionRule rule = Rule(256, PeerProof::Login, 3);
    const Occupants occupants{{"10.0.0.2", 1}, {"10.0.0.1", 2, true}, {"10.0.0.1", 5}, {"10.0.0.1", 3, true}};
    auto judgement = rule.Judge("10.0.0.1", 4, 3, occupants, 0);
    EXPECT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_EQ(judgement.cap, Cap::Address);
    EXPECT_EQ(judgement.victim, 2u) << "the one that does not wait its turn";
    EXPECT_TRUE(judgement.beginsEpisode);
    EXPECT_FALSE(rule.Judge("10.0.0.1", 4, 3, occupants, 0).beginsEpisode) << "said once";
    EXPECT_NEAR(rule.GetPenalty("10.0.0.1", 0), 2, 1e-9) << "it weighs on the address";

    const Occupants waiting{{"10.0.0.2", 1}, {"10.0.0.1", 4, true}, {"10.0.0.1", 2, true}};
    judgement = rule.Judge("10.0.0.1", 4, 3, waiting, 0);
    EXPECT_EQ(judgement.verdict, Verdict::Displace);
    EXPECT_EQ(judgement.victim, 2u) << "then the quietest of those that wait";
    EXPECT_FALSE(judgement.beginsEpisode);

    // With none of its own that may give way, the newcomer is refused: a session that has logged in and idles keeps its place
    // from the cap of its address, which counts only those that have not.
    judgement = rule.Judge("10.0.0.1", 4, 3, Occupants{{"10.0.0.2", 1}, {"10.0.0.1", 0, false, true}}, 0);
    EXPECT_EQ(judgement.verdict, Verdict::Refuse);
    EXPECT_EQ(judgement.cap, Cap::Address);
    EXPECT_TRUE(judgement.beginsEpisode) << "another kind of run";

    EXPECT_EQ(rule.Judge("10.0.0.1", 4, 2, occupants, 0).verdict, Verdict::Admit);
    EXPECT_TRUE(rule.Judge("10.0.0.1", 4, 3, occupants, 0).beginsEpisode) << "a new run";
    EXPECT_EQ(Rule(2, PeerProof::Message, 3).Judge("10.0.0.1", 1, 3, occupants, 0).verdict, Verdict::Admit)
        << "peers without a password have no cap of one address";
}

TEST(AdmissionRule, AddressGroups)
{
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"not an address:", "not an address:"},
    };
    for (const auto& [address, group] : cases)
        EXPECT_EQ(AddressGroup(address), group) << address;
}

} // namespace
