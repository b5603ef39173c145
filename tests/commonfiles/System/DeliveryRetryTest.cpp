#include "System/QVDeliveryRetry.h"
#include "System/QVQueueOverflow.h"
#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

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

} // namespace
