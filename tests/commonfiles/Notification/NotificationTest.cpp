/*
 * Drives the HTTP and TCP notification outputs and the TCP notification server against real
 * loopback connections, with the test playing the other end. A Pulse raises an edge, the output
 * connects in the background, and the test accepts, answers, stays silent or hangs up, then reads
 * the outcome from the captured log, the audits and the journal. Where the clock is frozen, pauses
 * and time-outs pass just when a test advances it, so a test first waits for the log to show that
 * an attempt has ended and then moves the time. A last test saves the settings to a tree and loads
 * them back.
 */
#include "Notification/QVHTTPNotifyOut.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Notification/QVTCPNotifyServer.h"
#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"
#include "support/Threads/ClockSteps.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <poll.h>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using Method = CQVHTTPNotifyOut::Method;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{

// The zero length lets the client see the end of the answer without waiting for the connection to
// close.
constexpr std::string_view kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// Raises the output's point and lowers it again. Ending on 0 lets the next call make a fresh
// rising edge; the tests count one edge for a call.
void Pulse(NotificationOutput& output)
{
    for (const int value : {1, 0})
    {
        output.GetIO().SetValue(value);
        output.GetIO().WriteOut();
    }
}

// A started output that points at a listener of the test. The output is declared last, so it is
// destroyed before the log, clock and listener that it works with, and tests change its settings
// while it is running.
class HTTPNotification : public testing::Test
{
protected:
    HTTPNotification()
    {
        output.SetName("Siren");
        output.SetAddress("127.0.0.1");
        output.SetPort(listener.Port());
        output.Start();
    }

    ~HTTPNotification() override { output.Stop(); }

    // Plays the server for one request and returns its header plus bodySize bytes of body. It
    // waits for the output to close the connection, so on return the exchange is over, and
    // anything sent beyond the expected body fails the check.
    std::string AnswerNext(std::string_view answer, size_t bodySize = 0)
    {
        const test::TcpPeer peer = listener.Accept();
        std::string request = peer.ReceiveHeader();
        request += peer.Receive(bodySize);
        peer.Send(answer);
        EXPECT_EQ(peer.ReceiveToEnd(), "");
        return request;
    }

    test::TestApp app;
    test::LogCapture log;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    test::TcpListener listener;
    CQVHTTPNotifyOut output;
};

TEST_F(HTTPNotification, SendsEachMethodAndAuditsItWithoutSecrets)
{
    output.SetRequest("/relay?on=1&password=hidden");
    output.SetContentType("text/plain");
    output.SetContent("abc");
    // With true, the Basic credentials go out with the first request; with false, as in the digest
    // test, the output waits to be challenged.
    output.SetAuthentication(true, "user", "pass");
    for (const auto& [method, name] :
         {std::pair{Method::Get, "GET"}, {Method::Post, "POST"}, {Method::Put, "PUT"}, {Method::Delete, "DELETE"}})
    {
        // The content stays set for all four methods, but GET and DELETE must leave it out.
        // AnswerNext therefore waits for 3 bytes of body or none.
        const bool hasBody = method == Method::Post || method == Method::Put;
        output.SetMethod(method);
        Pulse(output);
        const std::string request = AnswerNext(kOk, hasBody ? 3 : 0);
        EXPECT_THAT(request, StartsWith(name + std::string(" /relay?on=1&password=hidden HTTP/1.1\r\n")));
        EXPECT_THAT(request, HasSubstr("Authorization: Basic dXNlcjpwYXNz\r\n"));
        EXPECT_EQ(request.ends_with("\r\n\r\nabc"), hasBody);
    }
    ASSERT_EQ(app.CountAudits(AuditEvent::NotificationSent), 4u);
    // The audit keeps the request's path and its harmless parameter, while the password's value
    // must be absent, here and in the log.
    EXPECT_THAT(app.GetAudits()[0].texts, ElementsAre("Siren", AllOf(StartsWith("/relay?on=1"), Not(HasSubstr("hidden")))));
    EXPECT_FALSE(log.Contains("hidden"));
}

TEST_F(HTTPNotification, AnswersDigestButGivesUpOnEndlessStaleNonces)
{
    const std::string stale = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", "
                              "stale=\"true\"\r\nContent-Length: 0\r\n\r\n";
    // The first request goes out bare, the first 401 makes the output answer with Digest, and the
    // second 401, stale again, still earns one more request. After the third the log shows 401 as
    // the response.
    output.SetAuthentication(false, "user", "pass");
    Pulse(output);
    EXPECT_THAT(AnswerNext(stale), Not(HasSubstr("Authorization")));
    EXPECT_THAT(AnswerNext(stale), HasSubstr("Authorization: Digest username=\"user\""));
    AnswerNext(stale);
    EXPECT_TRUE(log.Contains("read http response '401'"));
}

TEST_F(HTTPNotification, MergesTheEdgesOfOneRequestAndStopsOnASilentServer)
{
    Pulse(output);
    // Held without an answer, so that the three edges that follow find the output busy and are
    // merged into one request.
    const test::TcpPeer first = listener.Accept();
    for (int edge = 0; edge < 3; ++edge)
        Pulse(output);
    first.Send(kOk);
    AnswerNext(kOk);

    output.SetRequest("/last");
    Pulse(output);
    const test::TcpPeer silent = listener.Accept();
    EXPECT_THAT(silent.ReceiveHeader(), StartsWith("GET /last "));
    Pulse(output); // waits behind the one in hand
    // Two edges are open at this point: the one whose request the silent server has read, and the
    // one waiting behind it.
    output.Stop();
    // The first request, the merged one and /last. An audit marks a request that went out, so the
    // unanswered /last counts too.
    EXPECT_EQ(app.CountAudits(AuditEvent::NotificationSent), 3u);
    // The stop, not the server, ended the wait: no time-out, no attempt announced, and both edges are said to be lost, once.
    EXPECT_EQ(log.Count("'Siren' stopped with 2 edges unsent : 'Siren' (2)"), 1u) << log.Text();
    ASSERT_EQ(app.GetJournal().size(), 1u);
    EXPECT_EQ(std::tuple(app.GetJournal()[0].subCategory, app.GetJournal()[0].comment),
              std::tuple("HTTP", "Alertes non transmises, arrêt (HTTP) : 2 : Siren (2)"));
    EXPECT_FALSE(log.Contains("timeout read http response"));
    EXPECT_FALSE(log.Contains("tried again"));
}

TEST_F(HTTPNotification, ReportsNothingForAnUnknownMethodOrAnUnsetAddress)
{
    output.SetMethod(static_cast<Method>(4));
    Pulse(output);
    // The method may be replaced only after the output has been seen to reject it; otherwise the
    // first edge could go out as a GET.
    EXPECT_TRUE(test::WaitUntil([&] { return log.Contains("unknown http method 4"); }));
    output.SetMethod(Method::Get);
    // This address counts as unset: the edge is logged as not sent and leaves no audit.
    output.SetAddress("000.000.000.000");
    Pulse(output);
    EXPECT_TRUE(test::WaitUntil([&] { return log.Contains("not sent"); }));
    EXPECT_TRUE(app.GetAudits().empty());
}

// The output's peer is down when the edge comes.
class HTTPNotificationRetry : public HTTPNotification
{
protected:
    HTTPNotificationRetry()
    {
        // Nobody listens on this port, so the connection is refused. The member is already
        // initialised here, although it is declared further down.
        output.SetPort(port);
        Pulse(output);
    }

    // Waits until exactly this many failed attempts have been announced. A failed assertion leaves
    // this helper but not the calling test.
    void AwaitAttempt(size_t failures)
    {
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count("tried again") == failures; })) << log.Text();
    }

    const uint16_t port = test::FreePort();
};

TEST_F(HTTPNotificationRetry, SendsTheEdgeOnceWhenTheServerIsBack)
{
    AwaitAttempt(1);
    // The server must listen before the clock moves. An attempt made too early would fail, and its
    // pause of about 2 s could outlast the 2 s granted here.
    const test::TcpListener back = test::TcpListener::OnPort(port);
    clock.Advance(2s);
    const test::TcpPeer peer = back.Accept();
    EXPECT_THAT(peer.ReceiveHeader(), StartsWith("GET / HTTP/1.1\r\n"));
    peer.Send(kOk);

    output.SetRequest("/next");
    Pulse(output);
    // The temporary peer goes at the end of the statement without answering. The audit count still
    // reaches 2, because it follows what was sent and not what was answered.
    EXPECT_THAT(back.Accept().ReceiveHeader(), StartsWith("GET /next "));
    EXPECT_TRUE(test::WaitUntil([&] { return app.CountAudits(AuditEvent::NotificationSent) == 2; }));
    EXPECT_TRUE(app.GetJournal().empty());
}

TEST_F(HTTPNotificationRetry, GivesUpAfterTenMinutesWithOneJournalRecord)
{
    AwaitAttempt(1);
    // Nine minutes bring on the second attempt, still within the limit. The 61 s after it make 10
    // min 1 s since the first failure, past the point where the edge is dropped.
    clock.Advance(9min);
    // The second failure must be in the log before the clock moves again, or both steps could pass
    // as one.
    AwaitAttempt(2);
    EXPECT_TRUE(app.GetJournal().empty());
    clock.Advance(61s);
    ASSERT_TRUE(test::WaitUntil([&] { return !app.GetJournal().empty(); }));
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(std::tuple(journal[0].category, journal[0].subCategory, journal[0].comment),
              std::tuple("ALERT", "HTTP",
                         "Alerte non transmise (HTTP) : Siren -> 127.0.0.1:" + std::to_string(port) + " : injoignable 10 min"));
    EXPECT_TRUE(log.Contains("'Siren' dropped : peer unreachable for 10 minutes, to 127.0.0.1:" + std::to_string(port)));
}

// A server that carries the request out but answers after the time-out.
TEST_F(HTTPNotification, SendsARequestThatGotNoAnswerOnceMoreAtMost)
{
    Pulse(output);
    for (size_t attempt = 1; attempt <= 2; ++attempt)
    {
        const test::TcpPeer slow = listener.Accept();
        EXPECT_THAT(slow.ReceiveHeader(), StartsWith("GET / "));
        // Time moves in steps until this attempt has timed out. In the second round "tried again"
        // must still stand at 1: two time-outs, but no third request announced.
        ASSERT_TRUE(test::AdvanceUntil(
            clock, 1s, [&] { return log.Count("timeout read http response") == attempt && log.Count("tried again") == 1; }));
        // The answer comes after the output has given up on this connection, so it must change
        // nothing.
        slow.Send(kOk);
        clock.Advance(2s); // past the pause before the next attempt
    }
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("'Siren' sent twice, counted as delivered"); }));
    output.SetRequest("/next");
    Pulse(output);
    EXPECT_THAT(AnswerNext(kOk), StartsWith("GET /next "));
    // Two attempts for the first edge and one request for /next.
    EXPECT_EQ(app.CountAudits(AuditEvent::NotificationSent), 3u);
    EXPECT_TRUE(app.GetJournal().empty());
    EXPECT_EQ(log.Count("tried again"), 1u);
}

// The ways a target may end a connection without answering: at once, after reading the request, or with a reset.
const std::array<std::function<void(test::TcpPeer&)>, 3> kEndingsWithoutAnswer{
    [](test::TcpPeer& peer) { peer.Close(); },
    [](test::TcpPeer& peer) {
        EXPECT_THAT(peer.ReceiveHeader(), StartsWith("GET / "));
        peer.Close();
    },
    [](test::TcpPeer& peer) {
        EXPECT_THAT(peer.ReceiveHeader(), StartsWith("GET / "));
        peer.Reset();
    }};

// The pauses that the log announced, in order.
std::vector<uint32_t> AnnouncedPauses(const test::LogCapture& log)
{
    constexpr std::string_view kMark = "tried again in ";
    const std::string text = log.Text();
    std::vector<uint32_t> pauses;
    for (size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1))
    {
        uint32_t pauseMs = 0;
        std::from_chars(text.data() + at + kMark.size(), text.data() + text.size(), pauseMs);
        pauses.push_back(pauseMs);
    }
    return pauses;
}

// A connection that ends without an answer took nothing, however much of the request went out: the peer is unreachable.
TEST_F(HTTPNotification, RetriesATargetThatClosesWithoutAnswering)
{
    Pulse(output);
    for (size_t attempt = 1; attempt <= kEndingsWithoutAnswer.size(); ++attempt)
    {
        test::TcpPeer peer = listener.Accept();
        kEndingsWithoutAnswer[attempt - 1](peer);
        // The pause counts from the failure, so the clock may move only once the failure has been
        // logged. Three steps of 30 s make 90 s, far from the ten minutes that would drop the
        // edge.
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count("tried again") == attempt; })) << log.Text();
        clock.Advance(30s); // past any pause of the pace
    }
    EXPECT_THAT(AnswerNext(kOk), StartsWith("GET / "));
    output.SetRequest("/next");
    Pulse(output);
    EXPECT_THAT(AnswerNext(kOk), StartsWith("GET /next "));
    // One 200 for the retried edge and one for /next, so the three broken connections were not
    // taken for answers.
    EXPECT_TRUE(test::WaitUntil([&] { return log.Count("read http response '200'") == 2; }));
    EXPECT_FALSE(log.Contains("timeout read http response"));
    EXPECT_FALSE(log.Contains("counted as delivered"));
    EXPECT_TRUE(app.GetJournal().empty());
}

// The test moves the frozen clock by each announced pause only once the attempt before it has failed and the next one has not
// been made, so the clock read at each connection is the instant at which the output made it.
TEST_F(HTTPNotification, GivesUpATargetThatClosesEveryConnectionAtTheTenthMinute)
{
    constexpr std::string_view kGivenUp = "'Siren' dropped : peer unreachable for 10 minutes";
    // At the shortest, the first five pauses take 24.8 s and leave 575.2 s, which 24 pauses of 24
    // s cover. That makes 29 pauses and 30 attempts.
    constexpr size_t kMostAttempts = 30; // 1, 2, 4, 8 and 16 s, then 30 s shortened by a fifth at most
    Pulse(output);
    std::vector<int64_t> attemptsMs;
    for (;;)
    {
        test::TcpPeer peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        attemptsMs.push_back(platform::TickMs());
        // The three endings take turns: the fourth attempt has index 3, and 3 % 3 brings back the
        // first one.
        kEndingsWithoutAnswer[(attemptsMs.size() - 1) % kEndingsWithoutAnswer.size()](peer);
        // A failed attempt ends in one of two ways, a new pause or the final drop. The loop must
        // know which before it touches the clock.
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count("tried again") == attemptsMs.size() || log.Contains(kGivenUp); }))
            << log.Text();
        if (log.Contains(kGivenUp))
            break;
        ASSERT_LT(attemptsMs.size(), kMostAttempts) << log.Text();
        ASSERT_EQ(log.Count("http request '/' to"), attemptsMs.size()) << "no attempt before its pause is over";
        // Moves by exactly the last announced pause. One millisecond less would leave the output
        // waiting, and more would blur the instants compared below.
        clock.Advance(std::chrono::milliseconds(AnnouncedPauses(log).back()));
    }

    const std::vector<uint32_t> pauses = AnnouncedPauses(log);
    // The last failure announces no pause, so there is one attempt more than there are pauses.
    ASSERT_EQ(pauses.size() + 1, attemptsMs.size());
    for (size_t failure = 0; failure < pauses.size(); ++failure)
    {
        SCOPED_TRACE(failure);
        EXPECT_EQ(attemptsMs[failure + 1] - attemptsMs[failure], pauses[failure]);
        // Doubles from 1,000 ms: failure 2 gives 4,000 and failure 4 gives 16,000, while failure 5
        // would give 32,000 and is cut to 30,000. Limiting the shift to 5 also keeps the product
        // from overflowing. With a fifth either way, failure 2 may announce 3,200 to 4,800 ms.
        const uint32_t nominalMs = std::min(1000u << std::min<size_t>(failure, 5), 30'000u);
        EXPECT_LE(pauses[failure], nominalMs * 6 / 5);
        if (failure + 1 < pauses.size()) // the last pause ends on the tenth minute
        {
            EXPECT_GE(pauses[failure], nominalMs * 4 / 5);
        }
    }
    // Exact equality works because the last pause is shortened to end on the limit and the clock
    // moved by nothing but announced pauses.
    EXPECT_EQ(attemptsMs.back() - attemptsMs.front(), 10 * 60'000);

    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(std::tuple(journal[0].category, journal[0].subCategory, journal[0].qualifier, journal[0].comment),
              std::tuple("ALERT", "HTTP", "LOST",
                         "Alerte non transmise (HTTP) : Siren -> 127.0.0.1:" + std::to_string(listener.Port()) +
                             " : injoignable 10 min"));
    EXPECT_EQ(log.Count("dropped"), 1u);
    EXPECT_FALSE(log.Contains("timeout read http response"));
    EXPECT_FALSE(log.Contains("counted as delivered"));

    // Given up means no further request: the next one that the target sees is that of the next edge.
    clock.Advance(30min);
    output.SetRequest("/next");
    Pulse(output);
    EXPECT_THAT(AnswerNext(kOk), StartsWith("GET /next "));
    EXPECT_TRUE(test::WaitUntil([&] { return log.Contains("read http response '200'"); }));
    EXPECT_EQ(app.GetJournal().size(), 1u);
    // The dropped edge and the one after it announced no further pause.
    EXPECT_EQ(log.Count("tried again"), pauses.size());
}

TEST_F(HTTPNotification, TakesARefusalAsFinal)
{
    Pulse(output);
    AnswerNext("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    // A 404 reaches the journal without any move of the clock: the target was reached and said no,
    // so trying again would not help.
    ASSERT_TRUE(test::WaitUntil([&] { return !app.GetJournal().empty(); }));
    EXPECT_EQ(app.GetJournal()[0].comment,
              "Alerte non transmise (HTTP) : Siren -> 127.0.0.1:" + std::to_string(listener.Port()) + " : refusée (HTTP 404)");
    output.SetRequest("/next");
    Pulse(output);
    EXPECT_THAT(AnswerNext(kOk), StartsWith("GET /next "));
    EXPECT_EQ(app.GetJournal().size(), 1u);
    EXPECT_FALSE(log.Contains("tried again"));
}

// Interim answers come before the final one, alone or with it, and are no answer of their own.
TEST_F(HTTPNotification, PassesOverInterimAnswersToTheFinalStatus)
{
    output.SetContentType("text/plain");
    output.SetContent("abc");
    for (const Method method : {Method::Get, Method::Post})
    {
        output.SetMethod(method);
        Pulse(output);
        const test::TcpPeer peer = listener.Accept();
        peer.ReceiveHeader();
        peer.Receive(method == Method::Post ? 3 : 0);
        // Taken before sending, because the log still holds the lines of the previous method.
        const size_t skipped = log.Count("interim http response skipped");
        peer.Send("HTTP/1.1 100 Continue\r\n\r\n");
        // Waiting here makes sure that the 100 is read on its own. The 102 and the final 200 then
        // go out in one send, so the output must also split answers that arrive together.
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count("interim http response skipped") == skipped + 1; }));
        peer.Send("HTTP/1.1 102 Processing\r\nX-Step: 1\r\n\r\n" + std::string(kOk));
        EXPECT_EQ(peer.ReceiveToEnd(), "");
    }
    ASSERT_TRUE(test::WaitUntil([&] { return log.Count("read http response '200'") == 2; }));
    EXPECT_FALSE(log.Contains("read http response '10"));
    EXPECT_FALSE(log.Contains("tried again"));
    EXPECT_TRUE(app.GetJournal().empty());
}

// The status line is the answer: a body too big to take, or one that never ends, is dropped and never makes the edge go again.
TEST_F(HTTPNotification, CountsTheStatusLineAndDropsABodyThatIsTooBigOrNeverEnds)
{
    // Waits for the given number of 200 answers, then lets /next through. A repeat of the earlier
    // edge would arrive before it and fail the check. The answer to /next is a 200 too, so after 1
    // the following call expects 3.
    const auto expectDeliveredOnce = [&](size_t delivered) {
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count("read http response '200'") == delivered; }));
        output.SetRequest("/next");
        Pulse(output);
        EXPECT_THAT(AnswerNext(kOk), StartsWith("GET /next "));
        output.SetRequest("/");
    };

    Pulse(output);
    {
        const test::TcpPeer huge = listener.Accept();
        EXPECT_THAT(huge.ReceiveHeader(), StartsWith("GET / "));
        bool taken = huge.Send("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n");
        const std::string chunk(1024 * 1024, 'x');
        // A hundred chunks of 1 MiB are exactly the announced 104,857,600 bytes. The loop ends
        // early once a send fails, which happens when the output has closed its end.
        for (int sent = 0; sent < 100 && taken; ++sent)
            taken = huge.Send(chunk);
        EXPECT_FALSE(taken) << "the output hung up before the end of the body";
    }
    expectDeliveredOnce(1);

    Pulse(output);
    const test::TcpPeer endless = listener.Accept();
    EXPECT_THAT(endless.ReceiveHeader(), StartsWith("GET / "));
    // One chunk of hexadecimal 10, that is 16 bytes, and no closing chunk of size 0, so the body
    // stays open.
    endless.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n");
    // The number of seconds needed is left open: the clock moves one second a round until the
    // output closes the connection.
    ASSERT_TRUE(test::WaitUntil([&] {
        clock.Advance(1s); // to the body's deadline
        return endless.IsClosedByOtherEnd(std::chrono::milliseconds(1));
    }));
    expectDeliveredOnce(3);

    // A header that never ends: its status line came, and is the answer once the response time is over.
    Pulse(output);
    const test::TcpPeer halting = listener.Accept();
    EXPECT_THAT(halting.ReceiveHeader(), StartsWith("GET / "));
    // The status line is complete, but the blank line that ends a header is missing.
    halting.Send("HTTP/1.1 204 No Content\r\nServer: slow");
    ASSERT_TRUE(test::WaitUntil([&] {
        clock.Advance(1s);
        return log.Contains("read http response '204'");
    }));
    EXPECT_FALSE(log.Contains("tried again"));
    EXPECT_FALSE(log.Contains("counted as delivered"));
    EXPECT_FALSE(log.Contains("timeout read http response"));
    // The huge, the endless and the halting answer, plus the two /next requests in between.
    EXPECT_EQ(app.CountAudits(AuditEvent::NotificationSent), 5u);
    EXPECT_TRUE(app.GetJournal().empty());
}

TEST_F(HTTPNotification, AnswersABasicChallengeWithTheCredentials)
{
    output.SetAuthentication(false, "user", "pass");
    Pulse(output);
    EXPECT_THAT(AnswerNext("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"relay\"\r\nContent-Length: 0\r\n\r\n"),
                Not(HasSubstr("Authorization")));
    // The repeat with credentials belongs to the same edge and comes while the clock stands still,
    // so it waits for no pause.
    EXPECT_THAT(AnswerNext(kOk), HasSubstr("Authorization: Basic dXNlcjpwYXNz\r\n"));
    EXPECT_TRUE(test::WaitUntil([&] { return log.Contains("read http response '200'"); }));
}

TEST(TCPNotification, OutputReportsOnlyWhatItSent)
{
    const test::TestApp app;
    const test::LogCapture log;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    const uint16_t port = test::FreePort();
    CQVTCPNotifyClient outputs;
    CQVTCPNotifyOut& output = *outputs.AddNew();
    output.SetName("Gate");
    output.SetAddress("127.0.0.1");
    output.SetPort(port);
    output.SetMessage("Barrière");
    outputs.StartAll();
    Pulse(output);
    // Nobody listens yet. The failure must be logged before the clock moves, as its pause starts
    // there.
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("tried again"); }));
    EXPECT_TRUE(log.Contains("not sent"));

    // The receiver comes back, and gets the edge once.
    const test::TcpListener listener = test::TcpListener::OnPort(port);
    clock.Advance(2s);
    const test::TcpPeer peer = listener.Accept();
    // A receiver may speak first; its greeting must not disturb the delivery or count as something
    // sent.
    peer.Send("welcome");
    EXPECT_EQ(peer.ReceiveToEnd(), "Barrière");
    outputs.StopAll();

    ASSERT_EQ(app.GetAudits().size(), 1u);
    EXPECT_THAT(app.GetAudits()[0].texts, ElementsAre("Gate", "Barrière"));
    CQVFlowStat total;
    outputs.CollectFlowStats(total);
    // The eight letters of the message: neither the failed attempt nor the received greeting adds
    // to it.
    EXPECT_EQ(total.GetCounts().sent, 8u);
}

// A receiver that takes the connection and closes it with the message unread, which ends it with a reset, has not got the edge:
// it is sent again, and the receiver that reads it gets it once.
TEST(TCPNotification, OutputTriesAgainWhenItsReceiverClosesWithTheMessageUnread)
{
    const test::TestApp app;
    const test::LogCapture log;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    const test::TcpListener listener;
    CQVTCPNotifyClient outputs;
    CQVTCPNotifyOut& output = *outputs.AddNew();
    output.SetName("Gate");
    output.SetAddress("127.0.0.1");
    output.SetPort(listener.Port());
    output.SetMessage("OPEN");
    outputs.StartAll();
    Pulse(output);
    {
        const test::TcpPeer refuser = listener.Accept();
        pollfd readable{.fd = refuser.Descriptor(), .events = POLLIN, .revents = 0};
        // Waits until the message has arrived without reading it. Closing a socket that holds
        // unread data makes TCP send a reset, so the end of this block produces the failure the
        // test needs. A result of 0 would mean a time-out.
        ASSERT_EQ(poll(&readable, 1, static_cast<int>(test::kPatience.count())), 1);
    }
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("tried again"); })) << log.Text();
    EXPECT_TRUE(log.Contains("reset by the peer"));

    clock.Advance(2s);
    const test::TcpPeer peer = listener.Accept();
    EXPECT_EQ(peer.ReceiveToEnd(), "OPEN");
    outputs.StopAll();
    EXPECT_EQ(log.Count("tried again"), 1u);
    // Stopping reports edges still open, so silence here means that the second delivery settled
    // this one.
    EXPECT_FALSE(log.Contains("unsent"));
    EXPECT_TRUE(app.GetJournal().empty());
}

TEST(TCPNotification, ServerPulsesEveryInputThatMatches)
{
    const test::TestApp app;
    CQVTCPNotifyServer server;
    for (const char* text : {"DOOR", "DOOR2", "forcée"})
        server.AddNew()->SetMessage(text);
    // Only the first input asks for the connection to be closed after a match, which is what lets
    // ReceiveToEnd return further down.
    server.GetAt(0)->SetClose(true);
    // Gives one digit for each input in list order and sets it back to 0, so the next call shows
    // just the pulses since this one.
    const auto takeStates = [&] {
        std::string states;
        for (const auto& input : server)
        {
            states += std::to_string(input->GetIO().GetRawValue());
            input->GetIO().SetRawValue(0);
        }
        return states;
    };

    const test::TcpListener taken;
    server.SetPort(taken.Port());
    // The port is held by another listener, so the start fails; the same server must still start
    // on a free one.
    EXPECT_FALSE(server.Start());
    server.SetPort(test::FreePort());
    ASSERT_TRUE(server.Start());

    const test::TcpPeer peer = test::TcpPeer::ConnectTo(server.GetPort());
    peer.Send("xDOOR2y");
    EXPECT_EQ(peer.ReceiveToEnd(), "");
    // The text is searched for anywhere in what arrives, so "xDOOR2y" holds both DOOR and DOOR2,
    // and both inputs pulse.
    EXPECT_EQ(takeStates(), "110");

    // Senders that hang up at once, across a restart.
    server.Stop();
    ASSERT_TRUE(server.Start());
    // The temporary peers close right after sending, so the server must still read what a closed
    // connection left behind. Twenty messages with one match each, on top of the two from before,
    // make 22 audits.
    for (int sender = 0; sender < 20; ++sender)
        test::TcpPeer::ConnectTo(server.GetPort()).Send("door forcée");
    EXPECT_TRUE(test::WaitUntil([&] { return app.CountAudits(AuditEvent::NotificationReceived) == 22; }));
    // The lower-case "door" does not match DOOR: case counts.
    EXPECT_EQ(takeStates(), "001");
}

// A started server with one input, and the clock of the admission deadline, which the tests move instead of waiting for it.
class TCPNotificationPort : public testing::Test
{
protected:
    // Must be called before the first connection; the port is chosen here and read back through
    // the server.
    void Start(std::string_view message)
    {
        server.AddNew()->SetMessage(message);
        server.SetPort(test::FreePort());
        ASSERT_TRUE(server.Start());
    }

    ~TCPNotificationPort() override { server.Stop(); }

    const test::TestApp app;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    CQVTCPNotifyServer server;
};

// A sender has no password and may wait for its first notification as long as it likes; when connections that bring
// nothing fill the port, a sender takes the place of one of the address that holds the most.
TEST_F(TCPNotificationPort, KeepsWhoWaitsAndMakesRoomFromTheAddressThatHoldsTheMost)
{
    Start("ALARM");
    // Thirty from each of ten addresses: more than the port's cap.
    std::vector<test::TcpPeer> silent;
    for (int address = 1; address <= 10; ++address)
        for (int i = 0; i < 30; ++i)
            silent.push_back(test::TcpPeer::ConnectFrom(("127.0.2." + std::to_string(address)).c_str(), server.GetPort()));
    // The beginning of the message is no notification, so this connection still counts as one that
    // has brought nothing.
    silent.back().Send("ALA");
    const test::TcpPeer sender = test::TcpPeer::ConnectFrom("127.0.0.31", server.GetPort());
    sender.Send("ALARM");
    EXPECT_TRUE(test::WaitUntil([&] { return app.CountAudits(AuditEvent::NotificationReceived) == 1; }));
    EXPECT_EQ(server.GetAt(0)->GetIO().GetRawValue(), 1);
    const auto closed = [&] {
        return std::ranges::count_if(
            silent, [](const test::TcpPeer& peer) { return peer.IsClosedByOtherEnd(std::chrono::milliseconds(0)); });
    };
    // Of the 300 silent connections and the sender, all beyond the cap must go. The cast matches
    // the signed result of count_if.
    const auto displaced = static_cast<std::ptrdiff_t>(silent.size() + 1 - TAdmissionLimits::kDefaultConnections);
    EXPECT_TRUE(test::WaitUntil([&] { return closed() == displaced; })) << closed();

    // Twice the login deadline passes, and the second message travels over the same connection, so
    // neither the sender nor the silent ones may have been timed out.
    clock.Advance(std::chrono::milliseconds(2 * CQVAdmission::kLoginDeadlineMs));
    sender.Send("ALARM");
    EXPECT_TRUE(test::WaitUntil([&] { return app.CountAudits(AuditEvent::NotificationReceived) == 2; }))
        << "a sender keeps its connection";
    EXPECT_EQ(closed(), displaced) << "no deadline for who waits";
}

TEST(Notifications, ComeBackFromTheTreeWithTheirPoints)
{
    CQVTVX tree;
    CQVHTTPNotifyClient http;
    CQVHTTPNotifyOut* request = http.AddNew();
    request->SetName("Siren");
    request->SetPort(50080);
    request->SetAuthentication(true, "user", "pass");
    const CQVGUID guid = request->GetGUID();
    const CQVGUID pointGuid = request->GetIO().GetGUID();
    CQVTCPNotifyClient tcp;
    tcp.AddNew()->SetPort(50081);
    CQVTCPNotifyServer server;
    server.SetPort(50082);
    server.AddNew()->SetClose(true);

    http.SaveTVX(tree);
    tcp.SaveTVX(tree);
    server.SaveTVX(tree);
    // Puts the server back to its defaults, so the port and the input checked below can come only
    // from the tree. The two clients are loaded over their existing entries, and a size of 1 shows
    // that loading replaces them.
    server.SetDefaults();
    http.LoadTVX(tree);
    tcp.LoadTVX(tree);
    server.LoadTVX(tree);

    ASSERT_EQ(std::tuple(http.GetSize(), tcp.GetSize(), server.GetSize()), std::tuple(1, 1, 1));
    // Fetched again, because the load may have replaced the object that the old pointer named.
    request = http.GetAt(0);
    EXPECT_EQ(std::tuple(request->GetIO().GetGUID(), request->GetIO().GetOwnerGUID(), request->GetIO().GetOwnerName()),
              std::tuple(pointGuid, guid, "Siren"));
    EXPECT_EQ(std::tuple(request->GetPort(), tcp.GetAt(0)->GetPort(), server.GetPort()), std::tuple(50080, 50081, 50082));
    EXPECT_TRUE(server.GetAt(0)->GetClose());
    // The two searches run in this order, and the password is then read from the branch where they
    // end.
    ASSERT_TRUE(tree.FindBranch("HTTPNOTIFYCLIENT") && tree.FindBranch("HTTPNOTIFY"));
    EXPECT_EQ(tree.GetStringOr("PASSSWORD", {}, kScrambled), request->GetPassword());
    EXPECT_EQ(request->GetPassword(), "pass");
}

} // namespace
