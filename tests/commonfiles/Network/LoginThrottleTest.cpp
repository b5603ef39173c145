#include "Network/QVLoginThrottle.h"

#include "platform/Clock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

constexpr int64_t kMinuteMs = 60 * 1000;

struct TConnection
{
    std::string address;
    std::string user;
};

// Connections that send a wrong password again as soon as each answer comes, as a guesser's would, from now until `untilMs`
// after now. Answers the ticks of the answers, from the start of the run.
std::vector<int64_t> Guess(CQVLoginThrottle& throttle, platform::TestClock& clock, const std::vector<TConnection>& connections,
                           int64_t untilMs)
{
    const int64_t start = platform::TickMs();
    std::multimap<int64_t, size_t> due;
    for (size_t i = 0; i < connections.size(); ++i)
        due.emplace(start, i);
    std::vector<int64_t> answers;
    while (due.begin()->first < start + untilMs)
    {
        const auto [at, who] = *due.begin();
        due.erase(due.begin());
        clock.SetTickMs(at);
        const uint32_t delay = throttle.Record("native", connections[who].address, connections[who].user, false);
        answers.push_back(at + delay - start);
        due.emplace(at + delay, who);
    }
    std::ranges::sort(answers);
    return answers;
}

size_t CountWithin(const std::vector<int64_t>& answers, int64_t from, int64_t to)
{
    return static_cast<size_t>(std::ranges::count_if(answers, [&](int64_t at) { return at >= from && at < to; }));
}

TEST(LoginThrottle, OneConnectionGetsTheDoublingDelaysAndThenTwoAnswersAMinute)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVLoginThrottle throttle;
    // Each guess comes as soon as the answer before it: the waits themselves must not ease the pace.
    constexpr std::array<uint32_t, 13> kDelays{0, 0, 0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (size_t i = 0; i < kDelays.size(); ++i)
    {
        const uint32_t delay = throttle.Record("http", "10.0.0.1", "ann", false);
        EXPECT_EQ(delay, kDelays[i]) << "failure " << i + 1;
        clock.Advance(std::chrono::milliseconds(delay));
    }
    const std::vector<int64_t> answers = Guess(throttle, clock, {{"10.0.0.1", "ann"}}, 10 * kMinuteMs);
    EXPECT_LE(answers.size(), 21u);
}

// However many connections it opens, a guesser gets about two answers a minute from one address or against one name, while the
// rightful user from elsewhere is let in at once.
TEST(LoginThrottle, OneBudgetForAllTheConnectionsOfAnAddressOrOfAUserName)
{
    struct TCase
    {
        const char* what;
        size_t addresses;
        size_t connectionsEach;
        bool sameUser;
    };
    for (const TCase& test : {TCase{"30 connections from one address, a name each", 1, 30, false},
                              TCase{"8 addresses of 30 connections against one name", 8, 30, true}})
    {
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        CQVLoginThrottle throttle;
        size_t warnings = 0;
        throttle.SetJournalHook([&](std::string_view, std::string_view, std::string_view) { ++warnings; });
        std::vector<TConnection> connections;
        for (size_t address = 0; address < test.addresses; ++address)
        {
            for (size_t i = 0; i < test.connectionsEach; ++i)
                connections.push_back(
                    {"10.0.0." + std::to_string(address + 1), test.sameUser ? std::string("ann") : "user" + std::to_string(i)});
        }

        const std::vector<int64_t> answers = Guess(throttle, clock, connections, 12 * kMinuteMs);
        EXPECT_LE(CountWithin(answers, 2 * kMinuteMs, 12 * kMinuteMs), 21u) << test.what;
        EXPECT_EQ(throttle.Record("native", "10.9.9.9", "ann", true), 0u) << test.what << ": a right password from elsewhere";
        EXPECT_GT(throttle.Record("native", "10.0.0.1", "ann", true), 0u) << test.what << ": one from the guesser waits its turn";
        // The name's episode begins with the failure that begins the first address's, which tells of both.
        EXPECT_EQ(warnings, test.addresses) << test.what << ": one event an episode";
    }
}

TEST(LoginThrottle, ARightPasswordFromASlowedAddressIsAnsweredWhenAWrongOneWouldBe)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    std::array<CQVLoginThrottle, 2> throttles;
    for (CQVLoginThrottle& throttle : throttles)
    {
        for (int i = 0; i < 8; ++i)
            std::ignore = throttle.Record("mobile", "10.0.0.1", "user" + std::to_string(i), false);
    }
    const uint32_t right = throttles[0].Record("mobile", "10.0.0.1", "bob", true);
    EXPECT_EQ(right, throttles[1].Record("mobile", "10.0.0.1", "bob", false));
    EXPECT_EQ(right, 1000u + 2000 + 4000 + 8000) << "behind the three answers still to come";
    EXPECT_EQ(throttles[0].Record("vision", "10.0.0.1", "carl", true), right) << "one budget for every protocol";
    EXPECT_EQ(throttles[0].Record("mobile", "10.0.0.1", "dave", false), right) << "and the right one took no turn";
}

// Thirty wrong logins sent at once, whose connections then close: they still count, but they leave the queue, so that the
// right password waits only for the answers that went out. A turn given back once its time has come changes nothing.
TEST(LoginThrottle, ALoginWhosePeerHasGoneGivesItsTurnBack)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    std::array<CQVLoginThrottle, 2> throttles;
    std::vector<CQVLoginThrottle::TTurn> turns;
    for (int i = 0; i < 30; ++i)
        turns.push_back(throttles[0].Take("vision", "10.0.0.1", "ann", false));
    EXPECT_GT(turns.back().delayMs, 500'000u);
    clock.Advance(std::chrono::milliseconds(turns[5].delayMs)); // the sixth answer goes out, 1 s after the others
    for (const CQVLoginThrottle::TTurn& turn : turns)
        throttles[0].GiveBack(turn);
    EXPECT_EQ(throttles[0].Record("vision", "10.0.0.1", "ann", true), 0u + 30'000)
        << "30 failures, behind the answer that went out";
    EXPECT_EQ(throttles[0].Record("vision", "10.0.0.9", "ann", false), 30'000u) << "the name's queue is left as well";

    // What is given back is only the turn: the pace stays where the failures put it.
    for (int i = 0; i < 6; ++i)
        throttles[1].GiveBack(throttles[1].Take("vision", "10.0.0.1", "ann", false));
    EXPECT_EQ(throttles[1].Record("vision", "10.0.0.1", "ann", false), 2000u);
}

// A guesser that stops for a while gets back one step of the pace a spell, not a fresh budget.
TEST(LoginThrottle, ThePaceComesDownOneStepForEachQuietSpell)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVLoginThrottle throttle;
    std::vector<std::string> journal;
    throttle.SetJournalHook([&](std::string_view protocol, std::string_view address, std::string_view user) {
        journal.push_back(std::string(protocol) + " " + std::string(address) + " " + std::string(user));
    });
    const test::LogCapture log(LogLevel::Warning);
    const auto fail = [&](std::string_view protocol = "rtsp") {
        const uint32_t delay = throttle.Record(protocol, "10.0.0.1", "ann", false);
        clock.Advance(std::chrono::milliseconds(delay));
        return delay;
    };
    const auto pause = [&](int64_t spells, int64_t moreMs = 0) {
        clock.Advance(std::chrono::milliseconds(spells * CQVLoginThrottle::kQuietSpellMs + moreMs));
    };
    for (int i = 0; i < 11; ++i)
        std::ignore = fail();
    ASSERT_EQ(fail(), 30000u);

    pause(0, CQVLoginThrottle::kQuietSpellMs - 1);
    EXPECT_EQ(fail(), 30000u) << "a spell too short";
    pause(1);
    EXPECT_EQ(fail(), 16000u) << "one step down";
    EXPECT_EQ(fail(), 30000u) << "and up again with the next failure";
    pause(3);
    EXPECT_EQ(fail("mobile"), 4000u);
    EXPECT_EQ(journal, std::vector<std::string>{"rtsp 10.0.0.1 ann"}) << "one episode so far";

    pause(4);
    EXPECT_EQ(fail(), 0u) << "the pace all the way down";
    EXPECT_EQ(fail(), 1000u);
    EXPECT_EQ(journal.size(), 2u) << "a new episode";
    EXPECT_EQ(log.Count("repeated wrong passwords over rtsp from 10.0.0.1 for user 'ann'"), 2u);
    pause(6);
    for (uint32_t i = 0; i < CQVLoginThrottle::kFreeFailures; ++i)
        EXPECT_EQ(fail(), 0u) << "a fresh budget after long enough";
}

// Whatever a guesser waits after each answer before the next guess, it gets no more than one answer a spell beyond the first.
TEST(LoginThrottle, NoPauseBetweenGuessesEarnsMoreAnswers)
{
    for (const int64_t pauseMs : {0, 500, 1000, 2000, 5000, 15000, 29999, 30000, 45000, 60000, 120000})
    {
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        CQVLoginThrottle throttle;
        const int64_t start = platform::TickMs();
        size_t answers = 0;
        while (platform::TickMs() - start < 20 * kMinuteMs)
        {
            clock.Advance(std::chrono::milliseconds(throttle.Record("vision", "10.0.0.1", "ann", false)));
            ++answers;
            clock.Advance(std::chrono::milliseconds(pauseMs));
        }
        EXPECT_LE(answers, 10 + 20 * kMinuteMs / CQVLoginThrottle::kQuietSpellMs) << "a pause of " << pauseMs << " ms";
    }
}

TEST(LoginThrottle, KeepsABoundedNumberOfKeysAndTheGuessersAmongThem)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVLoginThrottle throttle;
    for (size_t i = 0; i < CQVLoginThrottle::kFreeFailures; ++i)
        std::ignore = throttle.Record("http", "10.0.0.1", "ann", false);
    for (size_t i = 0; i < 2 * CQVLoginThrottle::kMostKeys; ++i)
        std::ignore = throttle.Record("http", "10.2." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                                      "x" + std::to_string(i), false);
    EXPECT_EQ(throttle.Record("http", "10.0.0.1", "bob", false), 1000u);
    EXPECT_EQ(throttle.Record("http", "10.0.0.9", "ann", false), 1000u);
}

} // namespace
