#include "System/JournalComment.h"
#include "System/QVDeliveryRetry.h"
#include "System/QVQueueOverflow.h"
#include "System/Thread/QVThread.h"
#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <vector>

using namespace std::chrono_literals;
using Outcome = CQVDeliveryRetry::Outcome;

namespace
{

// Fails until it gives up, and answers how many attempts that took and the time of the last one.
std::pair<int, uint32_t> FailUntilGivenUp(CQVDeliveryRetry& retry, platform::TestClock& clock)
{
    int attempts = 1;
    uint32_t elapsedMs = 0;
    while (retry.KeepsAfter(Outcome::Unreachable, "Door", "mail.site.test:25"))
    {
        EXPECT_FALSE(retry.IsDue());
        const uint32_t pauseMs = retry.GetRemaining();
        EXPECT_LE(pauseMs, CQVRetryPace::kLongestMs * 12 / 10);
        clock.Advance(std::chrono::milliseconds(pauseMs));
        elapsedMs += pauseMs;
        EXPECT_TRUE(retry.IsDue());
        ++attempts;
    }
    return {attempts, elapsedMs};
}

TEST(DeliveryRetry, TriesForTenMinutesAtTheSharedPaceThenJournalsTheLossOnce)
{
    const test::TestApp app;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    CQVDeliveryRetry retry("mail", "mail");
    EXPECT_TRUE(retry.IsDue());

    const auto [attempts, elapsedMs] = FailUntilGivenUp(retry, clock);
    EXPECT_EQ(elapsedMs, CQVDeliveryRetry::kGiveUpMs); // the last attempt falls on the tenth minute
    EXPECT_GE(attempts, 22);                           // 1 + 2 + 4 + 8 + 16 s, then every 30 s, each within 20 %
    EXPECT_LE(attempts, 30);
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(
        std::tuple(journal[0].category, journal[0].subCategory, journal[0].qualifier, journal[0].comment),
        std::tuple("ALERT", "mail", "LOST", "Alerte non transmise (mail) : Door -> mail.site.test:25 : injoignable 10 min"));

    // The next alert has ten minutes of its own, at the pace that the peer has earned; a delivery starts the pace again.
    ASSERT_TRUE(retry.KeepsAfter(Outcome::Unreachable, "Window", "h:25"));
    EXPECT_GE(retry.GetRemaining(), CQVRetryPace::kLongestMs * 8 / 10);
    clock.Advance(40s);
    EXPECT_FALSE(retry.KeepsAfter(Outcome::Delivered, "Window", "h:25"));
    ASSERT_TRUE(retry.KeepsAfter(Outcome::Unreachable, "Gate", "h:25"));
    EXPECT_LE(retry.GetRemaining(), CQVRetryPace::kFirstMs * 12 / 10);
    EXPECT_EQ(app.GetJournal().size(), 1u);
}

TEST(DeliveryRetry, TakesARefusalAsFinal)
{
    const test::TestApp app;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    CQVDeliveryRetry retry("ftp", "FTP");
    EXPECT_FALSE(retry.KeepsAfter(Outcome::Refused, "Hall", "ftp.site.test:21", "530"));
    EXPECT_TRUE(retry.IsDue());
    ASSERT_EQ(app.GetJournal().size(), 1u);
    EXPECT_EQ(app.GetJournal()[0].comment, "Alerte non transmise (FTP) : Hall -> ftp.site.test:21 : refusée (530)");
}

// However the attempts between them failed, the second unanswered one ends the alert; the next alert starts afresh.
TEST(DeliveryRetry, CountsAnAlertSentTwiceWithoutAnswerAsDelivered)
{
    const test::TestApp app;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    CQVDeliveryRetry retry("http.notification", "HTTP");
    EXPECT_TRUE(retry.KeepsAfter(Outcome::Unanswered, "Siren", "h:80"));
    EXPECT_TRUE(retry.KeepsAfter(Outcome::Unreachable, "Siren", "h:80"));
    EXPECT_FALSE(retry.KeepsAfter(Outcome::Unanswered, "Siren", "h:80"));
    EXPECT_TRUE(retry.KeepsAfter(Outcome::Unanswered, "Gate", "h:80"));
    EXPECT_LE(retry.GetRemaining(), CQVRetryPace::kFirstMs * 12 / 10);
    EXPECT_TRUE(app.GetJournal().empty());
}

// Runs the attempts on a channel's thread that has been asked to stop, as a stop finds one in the middle of an attempt.
void AttemptWhileStopping(const std::function<void()>& attempts)
{
    std::atomic<bool> done{false};
    CQVThread channel("channel");
    channel.SetOnStep([&] {
        channel.RequestStop();
        attempts();
        done = true;
        return false;
    });
    ASSERT_TRUE(channel.Start());
    ASSERT_TRUE(test::WaitUntil([&] { return done.load(); }));
    channel.Stop();
}

// An attempt that the stop cut short leaves the alert as it was; one that got its answer still counts.
TEST(DeliveryRetry, CountsNoAttemptThatTheStopCutShort)
{
    const test::TestApp app;
    const test::LogCapture log;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    CQVDeliveryRetry retry("http.notification", "HTTP");
    ASSERT_TRUE(retry.KeepsAfter(Outcome::Unanswered, "Siren", "h:80"));
    clock.Advance(std::chrono::milliseconds(retry.GetRemaining()));

    std::vector<bool> kept;
    AttemptWhileStopping([&] {
        for (const Outcome outcome : {Outcome::Unreachable, Outcome::Unanswered, Outcome::Unanswered})
            kept.push_back(retry.KeepsAfter(outcome, "Siren", "h:80"));
    });
    EXPECT_THAT(kept, testing::ElementsAre(true, true, true));
    EXPECT_TRUE(retry.IsDue()) << "no pause was started";
    EXPECT_EQ(log.Count("tried again"), 1u);
    EXPECT_FALSE(log.Contains("counted as delivered"));
    // The send that went unanswered before the stop is still the only one.
    EXPECT_FALSE(retry.KeepsAfter(Outcome::Unanswered, "Siren", "h:80"));
    EXPECT_TRUE(log.Contains("'Siren' sent twice, counted as delivered"));

    AttemptWhileStopping([&] {
        kept = {retry.KeepsAfter(Outcome::Refused, "Gate", "h:80", "HTTP 404"),
                retry.KeepsAfter(Outcome::Delivered, "Door", "h:80")};
    });
    EXPECT_THAT(kept, testing::ElementsAre(false, false));
    EXPECT_EQ(app.GetJournal().size(), 1u);
}

TEST(QueueOverflow, NamesAnEpisodeOnceWithinBounds)
{
    const test::TestApp app;
    const test::LogCapture log;
    CQVQueueOverflow overflow("sms", "SMS");
    overflow.Report();
    for (size_t alert = 0; alert <= CQVQueueOverflow::kMaxNamed; ++alert)
        overflow.Note("A" + std::to_string(alert));
    overflow.Note("A0");
    overflow.Report();
    overflow.Report();

    EXPECT_EQ(log.Count("queue full, 12 alert(s) dropped : 'A0' (2), 'A1' (1), "), 1u);
    EXPECT_TRUE(log.Contains("'A9' (1), ..."));
    EXPECT_FALSE(log.Contains("A10"));
    ASSERT_EQ(app.GetJournal().size(), 1u);
    EXPECT_EQ(std::tuple(app.GetJournal()[0].subCategory, app.GetJournal()[0].qualifier), std::tuple("SMS", "LOST"));
    EXPECT_THAT(app.GetJournal()[0].comment,
                testing::StartsWith("Alertes non transmises, file pleine (SMS) : 12 : A0 (2), A1 (1)"));
}

// The journal keeps 80 bytes of a comment: the names give way to the reason, and a list is cut between two of its items.
TEST(AlertJournal, KeepsWhichAlertWhichTargetAndWhyWithinTheComment)
{
    const std::string longName(100, 'n');
    const std::string longHost = std::string(60, 'h') + ".site.test:8080";
    struct Case
    {
        std::string alert;
        std::string target;
        std::string comment;
    };
    const Case cases[] = {
        {"Siren", "10.0.0.5:80", "Alerte non transmise (HTTP) : Siren -> 10.0.0.5:80 : refusée (HTTP 404)"},
        {longName, "10.0.0.5:80", "Alerte non transmise (HTTP) : nnnnnnnnnnnnn… -> 10.0.0.5:80 : refusée (HTTP 404)"},
        {"Siren", longHost, "Alerte non transmise (HTTP) : Siren -> hhhhhhhhhhhhhhhhhhh… : refusée (HTTP 404)"},
        {longName, longHost, "Alerte non transmise (HTTP) : nnnnnnnn… -> hhhhhhhhhhhhhhh… : refusée (HTTP 404)"},
        {"", "", "Alerte non transmise (HTTP) :  : refusée (HTTP 404)"},
    };
    for (const Case& each : cases)
    {
        const std::string comment = FormatLostAlert("HTTP", each.alert, each.target, "refusée (HTTP 404)");
        EXPECT_EQ(comment, each.comment);
        EXPECT_LE(comment.size(), kJournalCommentSize);
    }

    std::string list;
    for (int alert = 0; alert < 10; ++alert)
        list += (alert ? ", " : "") + std::string("Intrusion ") + std::to_string(alert) + " (1)";
    EXPECT_EQ(FormatLostAlerts("Alertes non transmises, file pleine", "alarm", "Centre Nord", 10, list),
              "Alertes non transmises, file pleine (alarm Centre Nord) : 10 : Intrusion 0 (1),…");
    EXPECT_EQ(FormatLostAlerts("Alertes non transmises, file pleine", "alarm", longName, 10, list),
              "Alertes non transmises, file pleine (alarm nnnnnnnnnnnnnnnnnnn…) : 10 : Intrusi…");
    EXPECT_EQ(FormatLostAlerts("Alertes non transmises, file pleine", "SMS", "", 12, list),
              "Alertes non transmises, file pleine (SMS) : 12 : Intrusion 0 (1), …");
    EXPECT_EQ(FormatLostAlerts("Alertes non transmises, arrêt", "SMS", "", 3, "A (1), B (2)"),
              "Alertes non transmises, arrêt (SMS) : 3 : A (1), B (2)");
}

} // namespace
