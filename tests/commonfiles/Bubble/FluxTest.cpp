/*
 * Checks how a stream connects, notices silence, waits between attempts, reports its faults and
 * stops. Most tests step a ScriptedFlux by hand under a frozen clock: its public fields decide
 * what Connect and Process answer, and SecondsUntil moves the clock until one of its counters
 * changes, which turns pauses into plain numbers. Tests with a knock address need a port that
 * listens or stays closed, because answered knocks decide when a full attempt is made. TcpFlux and
 * the lifetime test run the stream on its own thread instead, so they share atomics and wait for
 * conditions.
 */
#include "Bubble/QVFluxBasic.h"
#include "Network/QVKnocker.h"
#include "Network/QVSocket.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "support/App/TestApp.h"
#include "support/Bubbles/Bubbles.h"
#include "support/LogCapture.h"
#include "support/Threads/ClockSteps.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace
{

// The test steps it by hand.
class ScriptedFlux : public CQVFluxBasic
{
public:
    using CQVFluxBasic::Retry;
    using CQVFluxBasic::TKnockAddress;

    // Empty means that no knocking takes place and the pauses alone decide when to try again.
    std::optional<TKnockAddress> knockAt;
    TLinkFault fault; // of each failure
    // Answer of the next Connect. Accepting is not yet being connected: that takes data from
    // Process.
    bool accepts = false;
    // While set, each Process delivers one bubble; when cleared, the open connection falls silent.
    bool sends = false;
    std::optional<Retry> ends; // at the next Process
    int connects = 0;
    int disconnects = 0;

private:
    bool Connect() override
    {
        // Counted before the answer, so refused attempts move the counter too.
        ++connects;
        if (!accepts)
            SetFault(fault);
        return accepts;
    }

    std::optional<TKnockAddress> GetKnockAddress() const override { return knockAt; }

    // The count is at least 1 after the increment, so this reports success.
    bool Disconnect() override { return ++disconnects; }

    bool Process() override
    {
        // An ending goes before data: with `ends` and `sends` both set, this step delivers
        // nothing.
        if (ends)
        {
            SetFault(fault);
            EndConnection(*ends);
            // Used up by one connection; a test that wants the next one to end as well has to set
            // it again.
            ends.reset();
            return false;
        }
        if (sends)
        {
            SetConnected(true);
            // Puts off the drop for silence, which otherwise comes after 30 seconds.
            RestartTimeout();
            GetDistributor()->Add(test::NumberedBubble(0));
        }
        return sends;
    }
};

class Flux : public testing::Test
{
protected:
    // The seconds that pass until the counter moves, -1 for none in `limit`. The knocker knocks on its own thread, and has
    // answered every knock that was due before the stream looks.
    int SecondsUntil(const int& counter, int limit = 1000) { return SecondsUntil(m_flux, counter, limit); }
    int SecondsUntil(CQVFluxBasic& flux, const int& counter, int limit = 1000)
    {
        // `counter` refers to a field that ThreadStep changes, so its value has to be copied
        // before the first step.
        const int before = counter;
        for (int seconds = 1; seconds <= limit; ++seconds)
        {
            m_clock.Advance(1s);
            EXPECT_TRUE(test::WaitUntil([] { return CQVKnocker::Get().IsSettled(); }));
            // Two steps in the same second, so that what the first one changes can be acted on
            // before the clock moves again.
            flux.ThreadStep();
            flux.ThreadStep();
            if (counter != before)
                return seconds;
        }
        return -1;
    }

    // A pause of `seconds` give or take the jitter, as whole seconds of the test's steps.
    static testing::Matcher<int> Around(int seconds)
    {
        // Allows a fifth either way, rounded outwards to whole seconds: 1 gives 0 to 2, 4 gives 3
        // to 5, and 30 gives 24 to 36.
        return testing::AllOf(testing::Ge(seconds * 8 / 10), testing::Le((seconds * 12 + 9) / 10));
    }

    std::vector<int> Events() const
    {
        std::vector<int> events;
        for (const test::TestApp::Audit& audit : m_app.GetAudits())
            events.push_back(static_cast<int>(audit.event));
        return events;
    }

    // Members are destroyed in reverse order, so the stream goes while the application and the
    // clock it uses still exist.
    test::TestApp m_app;
    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    ScriptedFlux m_flux;
};

TEST_F(Flux, ARefusingDeviceIsTriedAfterDoublingPausesOfAtMost30Seconds)
{
    // The first attempt needs no pause; the pauses counted below start from its refusal.
    m_flux.ThreadStep();
    constexpr std::array kPauses{1, 2, 4, 8, 16, 30, 30, 30};
    for (int pause : kPauses)
        ASSERT_THAT(SecondsUntil(m_flux.connects), Around(pause)) << pause;
    // A hundred more failures must not push the pause past its limit or make it wrap round.
    for (int attempt = 0; attempt < 100; ++attempt)
        ASSERT_THAT(SecondsUntil(m_flux.connects), Around(30)) << attempt;
    EXPECT_EQ(m_flux.GetState(), FluxState::Connecting);
    EXPECT_TRUE(Events().empty());

    m_flux.accepts = m_flux.sends = true;
    EXPECT_THAT(SecondsUntil(m_flux.connects), Around(30));
    // With data in each step nothing may end the connection during the 1000 seconds of the default
    // limit.
    EXPECT_EQ(SecondsUntil(m_flux.disconnects), -1);
    // GetValue gives what the last ReadIn took over, so each check of the connection point reads
    // in first.
    m_flux.GetConnectionPoint().ReadIn();
    EXPECT_EQ(m_flux.GetConnectionPoint().GetValue(), 1);

    m_flux.sends = false;
    EXPECT_EQ(SecondsUntil(m_flux.disconnects), 30);
    EXPECT_GT(m_flux.GetDistributor()->GetCount(), 0); // for the readers that are behind
    m_flux.GetConnectionPoint().ReadIn();
    EXPECT_EQ(m_flux.GetConnectionPoint().GetValue(), 0);
    // Data had arrived on the lost connection, so the pause is back at its shortest. The new
    // attempt is also what empties the distributor.
    EXPECT_THAT(SecondsUntil(m_flux.connects), Around(1));
    EXPECT_EQ(m_flux.GetDistributor()->GetCount(), 0);
    // The 109 refusals before left no event, and neither does the last attempt, which is accepted
    // but brings no data.
    EXPECT_EQ(Events(), (std::vector{203, 204}));
}

TEST_F(Flux, ASilentDeviceIsDroppedAfter30SecondsWithoutAnEvent)
{
    m_flux.accepts = true;
    m_flux.ThreadStep();
    // Being accepted does not shorten the pauses: as long as no data comes they double as they do
    // after a refusal.
    for (int pause : {1, 2, 4, 8, 16, 30, 30})
    {
        ASSERT_EQ(SecondsUntil(m_flux.disconnects), 30) << pause;
        ASSERT_THAT(SecondsUntil(m_flux.connects), Around(pause)) << pause;
    }
    EXPECT_TRUE(Events().empty());
}

TEST_F(Flux, TheOperatorSeesTheSilenceAndThePauseUntilDataArrives)
{
    m_flux.accepts = true;
    m_flux.ThreadStep();
    EXPECT_EQ(m_flux.GetRetryDelay(), 0u);
    ASSERT_EQ(SecondsUntil(m_flux.disconnects), 30);
    EXPECT_EQ(m_flux.GetFault(), TLinkFault{LinkFault::TimedOut});
    // In milliseconds: the first pause of one second, give or take a fifth.
    const uint32_t pause = m_flux.GetRetryDelay();
    EXPECT_THAT(pause, testing::AllOf(testing::Ge(800u), testing::Le(1200u)));
    m_clock.Advance(500ms);
    // No step runs in between, so the delay is worked out from the clock at each call: 1100 would
    // now read 600.
    EXPECT_EQ(m_flux.GetRetryDelay(), pause - 500);

    m_flux.sends = true;
    ASSERT_NE(SecondsUntil(m_flux.connects), -1);
    m_flux.ThreadStep();
    EXPECT_TRUE(m_flux.IsConnected());
    EXPECT_EQ(m_flux.GetFault(), TLinkFault{});
    EXPECT_EQ(m_flux.GetRetryDelay(), 0u);
}

// However many attempts failed before, a device that answers again and then drops is asked again after the first pause.
TEST_F(Flux, AnEndedConnectionIsDroppedAtOnceAndTriedAgainSoon)
{
    using Retry = ScriptedFlux::Retry;
    m_flux.ThreadStep();
    // Eight failures bring the pause to its limit of 30 seconds, so a return to 1 can be told from
    // mere luck.
    for (int attempt = 0; attempt < 8; ++attempt)
        ASSERT_NE(SecondsUntil(m_flux.connects), -1);

    m_flux.accepts = m_flux.sends = true;
    ASSERT_NE(SecondsUntil(m_flux.connects), -1);
    m_flux.ends = Retry::Backoff;
    const int disconnects = m_flux.disconnects;
    // A single step must notice the end and disconnect, without waiting for the clock.
    m_flux.ThreadStep();
    EXPECT_EQ(m_flux.disconnects, disconnects + 1);
    EXPECT_FALSE(m_flux.IsConnected());
    EXPECT_THAT(SecondsUntil(m_flux.connects), Around(1));
    EXPECT_EQ(Events(), (std::vector{203, 204, 203}));

    // Ended before any data came: no disconnection to report, and the pause goes on doubling.
    m_flux.sends = false;
    // The first of these drops ends the connection that had delivered data, so its pause is 1. The
    // second ends one without data and gives 2, and the ending after the loop gives 4.
    for (int pause : {1, 2})
    {
        ASSERT_EQ(SecondsUntil(m_flux.disconnects), 30);
        ASSERT_THAT(SecondsUntil(m_flux.connects), Around(pause));
    }
    m_flux.ends = Retry::Backoff;
    EXPECT_EQ(SecondsUntil(m_flux.disconnects), 1);
    EXPECT_THAT(SecondsUntil(m_flux.connects), Around(4));

    // A device that offers nothing usable is asked at the slowest pace, whatever came before.
    m_flux.sends = true;
    m_flux.ThreadStep();
    ASSERT_TRUE(m_flux.IsConnected());
    // This connection had data, which with Backoff would lead to a pause of 1; Slowest overrides
    // that.
    m_flux.ends = Retry::Slowest;
    EXPECT_EQ(SecondsUntil(m_flux.disconnects), 1);
    EXPECT_THAT(SecondsUntil(m_flux.connects), Around(30));
    // Each 203 belongs to a connection that brought data and each 204 to its loss. The two
    // connections without data are missing from the list.
    EXPECT_EQ(Events(), (std::vector{203, 204, 203, 204, 203, 204, 203}));
}

// What feeds the stream can refuse its connection from any thread: the next step ends it, and every attempt after it ends the
// same way at the slowest pace, until the feeder takes the fault back.
TEST_F(Flux, AFeedersFaultEndsTheConnectionAndEachAttemptUntilItIsTakenBack)
{
    m_flux.accepts = m_flux.sends = true;
    // One step both connects and reads the first data; the second shows that the connection then
    // holds.
    m_flux.ThreadStep();
    ASSERT_TRUE(m_flux.IsConnected());
    m_flux.ThreadStep();
    ASSERT_TRUE(m_flux.IsConnected());

    // Set from another thread, but joined at once, so the fault is in place before the next step.
    std::thread([this] { m_flux.SetFeedFault({LinkFault::NoAudioTrack}); }).join();
    const int disconnects = m_flux.disconnects;
    m_flux.ThreadStep();
    EXPECT_EQ(m_flux.disconnects, disconnects + 1);
    EXPECT_FALSE(m_flux.IsConnected());
    EXPECT_EQ(m_flux.GetFault(), TLinkFault{LinkFault::NoAudioTrack});
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const int before = m_flux.disconnects;
        // The device still accepts, so the attempt is made and ended within the same second: both
        // counters move by one.
        ASSERT_THAT(SecondsUntil(m_flux.connects), Around(30)) << attempt;
        EXPECT_EQ(m_flux.disconnects, before + 1) << attempt;
        EXPECT_FALSE(m_flux.IsConnected()) << attempt;
    }

    std::thread([this] { m_flux.SetFeedFault({}); }).join();
    // Taking the fault back does not cut short the pause that is already running.
    ASSERT_THAT(SecondsUntil(m_flux.connects), Around(30));
    m_flux.ThreadStep();
    EXPECT_TRUE(m_flux.IsConnected());
    EXPECT_EQ(m_flux.GetFault(), TLinkFault{});
}

// Something that listens on a port of its own from the moment it is made.
struct Listener
{
    // Listening is enough for a knock to be answered. The port is declared before the socket, and
    // both exist before this body uses them.
    Listener() { EXPECT_TRUE(socket.Create(port) && socket.Listen()); }
    const uint16_t port = test::FreePort();
    CQVSocket socket;
};

TEST_F(Flux, ADeviceThatDoesNotAnswerIsKnockedAtEverySecondAndAskedAtTheFirstAnswer)
{
    const uint16_t port = test::FreePort();
    m_flux.knockAt = {"127.0.0.1", port};
    m_flux.fault = {LinkFault::Refused};
    m_flux.ThreadStep();
    // The attempts are counted from after the first step, so this covers the knocks alone.
    EXPECT_EQ(SecondsUntil(m_flux.connects, 60), -1); // a minute of knocks, and no full attempt
    EXPECT_EQ(m_flux.GetFault(), TLinkFault{LinkFault::Refused});
    // The wait shown is the one until the next knock, about a second, and has not grown during the
    // minute.
    EXPECT_THAT(m_flux.GetRetryDelay(), testing::AllOf(testing::Ge(1u), testing::Le(1200u)));

    m_flux.accepts = m_flux.sends = true;
    CQVSocket camera;
    // The port opens only now, so the next knock is the first to be answered and leads to a full
    // attempt.
    ASSERT_TRUE(camera.Create(port) && camera.Listen());
    EXPECT_THAT(SecondsUntil(m_flux.connects), Around(1));
    EXPECT_TRUE(m_flux.IsConnected());
}

// The device listens all along: only the answer tells whether asking again soon can help.
TEST_F(Flux, ADeviceThatAnswersAndRefusesWaitsDoublingPausesAndOneThatIsNotReadyIsAskedEverySecond)
{
    const Listener camera;
    m_flux.knockAt = {"127.0.0.1", camera.port};
    const struct
    {
        TLinkFault fault;
        // Around(1) allows at most 2 seconds and a doubled third pause is at least 3, so a list
        // needs three entries to tell a steady pace from a doubling one.
        std::vector<int> pauses;
    } kCases[] = {
        {{LinkFault::Unauthorized, "401 Unauthorized"}, {1, 2, 4, 8, 16, 30, 30}},
        {{LinkFault::Refusal, "404 Not Found"}, {1, 2, 4, 8, 16, 30}},
        {{LinkFault::NoVideoTrack}, {1, 2, 4, 8}},
        {{LinkFault::Refusal, "503 Service Unavailable"}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {{LinkFault::Closed}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {{LinkFault::TimedOut}, {1, 1, 1, 1, 1, 1}},
        {{}, {1, 1, 1, 1, 1}},
    };
    for (const auto& [fault, pauses] : kCases)
    {
        // A new stream for each case, so that no pause carries over from the fault before.
        ScriptedFlux flux;
        flux.knockAt = m_flux.knockAt;
        flux.fault = fault;
        flux.ThreadStep();
        for (int pause : pauses)
            ASSERT_THAT(SecondsUntil(flux, flux.connects), Around(pause)) << fault.detail << " " << pause;
    }
}

TEST_F(Flux, ASessionThatEndsBeforeItsFirstFrameIsAskedAgainAtTheNextAnsweredKnock)
{
    const Listener camera;
    m_flux.knockAt = {"127.0.0.1", camera.port};
    m_flux.accepts = true;
    m_flux.ThreadStep();
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        m_flux.ends = ScriptedFlux::Retry::Backoff;
        ASSERT_EQ(SecondsUntil(m_flux.disconnects), 1);
        // Without a knock address the same endings would double the pause; here the answered knock
        // keeps it near one second.
        ASSERT_THAT(SecondsUntil(m_flux.connects), Around(1)) << attempt;
    }
    // Whatever it offers cannot be used: the slowest pace, knocks or not.
    m_flux.ends = ScriptedFlux::Retry::Slowest;
    ASSERT_EQ(SecondsUntil(m_flux.disconnects), 1);
    EXPECT_THAT(SecondsUntil(m_flux.connects), Around(30));
}

TEST_F(Flux, TheFirstFailureOfAnEpisodeIsJournalledOnce)
{
    m_flux.SetName("Cam");
    const uint16_t port = test::FreePort();
    m_flux.knockAt = {"127.0.0.1", port};
    m_flux.fault = {LinkFault::Refused};
    m_flux.ThreadStep();
    // Twenty seconds of refused knocks, which must add nothing to the record of the first failure.
    EXPECT_EQ(SecondsUntil(m_flux.connects, 20), -1);
    const auto comments = [&] {
        std::vector<std::string> comments;
        for (const test::TestApp::JournalRecord& record : m_app.GetJournal())
            comments.push_back(record.category + "/" + record.subCategory + " " + record.comment);
        return comments;
    };
    EXPECT_EQ(comments(), std::vector<std::string>{"STREAM/ERROR Cam : " + DescribeLinkFault(m_flux.fault)});

    // Data ends the episode; the next failure begins another.
    CQVSocket camera;
    ASSERT_TRUE(camera.Create(port) && camera.Listen());
    m_flux.accepts = m_flux.sends = true;
    ASSERT_NE(SecondsUntil(m_flux.connects), -1);
    m_flux.ThreadStep();
    ASSERT_TRUE(m_flux.IsConnected());
    // Another fault with a detail of its own, so the second record can be told from the first.
    m_flux.fault = {LinkFault::UnsupportedCodec, "H.265"};
    m_flux.ends = ScriptedFlux::Retry::Slowest;
    ASSERT_EQ(SecondsUntil(m_flux.disconnects), 1);
    m_flux.accepts = false;
    // Five refusals after the ending belong to the same episode and leave the count at two.
    for (int attempt = 0; attempt < 5; ++attempt)
        ASSERT_NE(SecondsUntil(m_flux.connects), -1);
    EXPECT_EQ(comments().size(), 2u);
    EXPECT_EQ(comments().back(), "STREAM/ERROR Cam : " + DescribeLinkFault(m_flux.fault));
    EXPECT_NE(comments().back().find("H.265"), std::string::npos);
}

// English and German have no blank before the colon.
TEST_F(Flux, TheJournalJoinsTheStreamToItsFaultAsTheLanguageDoes)
{
    m_app.GetDictionary().SetLanguage("EN");
    m_flux.SetName("Cam");
    m_flux.knockAt = {"127.0.0.1", test::FreePort()};
    m_flux.fault = {LinkFault::Refused};
    m_flux.ThreadStep();
    // The first step alone writes the record; no time has to pass.
    ASSERT_FALSE(m_app.GetJournal().empty());
    EXPECT_EQ(m_app.GetJournal().back().comment, "Cam: " + DescribeLinkFault(m_flux.fault));
    // Put back to French, in whose form the other tests here expect their texts.
    m_app.GetDictionary().SetLanguage("FR");
}

TEST_F(Flux, AFaultsDetailInTheServersOwnWordsFollowsTheLanguage)
{
    // One pair to a line, French before the semicolon and English after it.
    m_app.GetDictionary().Parse("réponse du périphérique;answer of the device\n"
                                "identifiant de transaction étranger;foreign transaction id\n");
    m_app.GetDictionary().SetLanguage("FR");
    EXPECT_EQ(DescribeLinkFault({LinkFault::Refusal, "foreign transaction id"}),
              "réponse du périphérique : identifiant de transaction étranger");
    // A detail that has no entry in the dictionary is passed on word for word.
    EXPECT_EQ(DescribeLinkFault({LinkFault::Refusal, "404 Not Found"}), "réponse du périphérique : 404 Not Found");
    m_app.GetDictionary().SetLanguage("EN");
    EXPECT_EQ(DescribeLinkFault({LinkFault::Refusal, "foreign transaction id"}), "answer of the device: foreign transaction id");
    m_app.GetDictionary().SetLanguage("FR");
}

class TcpFlux : public CQVFluxBasic
{
public:
    // Called in the body, when m_socket has been built, so that traffic on the socket can wake the
    // stream's thread.
    explicit TcpFlux(uint16_t port) : CQVFluxBasic(FluxKind::Video), m_port(port) { WakeOn(m_socket.GetWakeSource()); }
    // This stream lives on the stack and no delete stops it, so it stops itself while its socket
    // and its own Connect and Disconnect still exist.
    ~TcpFlux() override { Stop(); }

    // Written or read by the test while the stream's thread runs, hence the atomics.
    std::atomic<bool> hangs{false};
    std::atomic<bool> connecting{false};
    std::atomic<int> refusals{0};

private:
    bool Connect() override
    {
        connecting = true;
        // `hangs` stands for an attempt that does not end by itself, so that Stop has to break
        // into it.
        const bool connected =
            hangs ? CQVThread::Sleep(platform::kWaitForever) : m_socket.Create() && m_socket.Connect(m_port, "127.0.0.1", 60'000);
        if (!connected)
            m_socket.Close();
        connecting = false;
        refusals += !connected;
        return connected;
    }

    bool Disconnect() override
    {
        // Holds Disconnect to its place after Connect: it must not run while an attempt is still
        // under way.
        EXPECT_FALSE(connecting);
        m_socket.Close();
        return true;
    }

    bool Process() override
    {
        // No data means no restart of the timeout, so the silence goes on counting.
        if (CQVBuffer data; !m_socket.ReadAll(data))
            return false;
        SetConnected(true);
        RestartTimeout();
        return true;
    }

    CQVSocket m_socket;
    const uint16_t m_port;
};

TEST_F(Flux, LivesThroughAPeerThatRefusesThenSendsThenFallsSilent)
{
    const uint16_t port = test::FreePort();
    TcpFlux flux(port);
    flux.SetName("Cam");
    flux.SetChannel(2);
    // Stopping a stream that was not started must leave it able to start, and the second Start
    // must succeed without another start event.
    flux.Stop();
    ASSERT_TRUE(flux.Start() && flux.Start());
    // The clock stands still, so no second attempt can follow and the count stays at exactly 1.
    ASSERT_TRUE(test::WaitUntil([&] { return flux.refusals == 1; }));

    CQVSocket camera;
    ASSERT_TRUE(camera.Create(port) && camera.Listen());
    ASSERT_TRUE(test::AdvanceUntil(m_clock, 10ms, [&] {
        // Held from the look at the list to the send, so that the client cannot leave the list in
        // between.
        const auto lock = camera.GetClients().Lock();
        return !camera.GetClients().IsEmpty() && camera.GetClients().GetAt(0)->SendText("frame");
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return m_app.CountAudits(AuditEvent::StreamConnected) == 1; }));

    flux.hangs = true;
    // The camera sends no more: after 30 seconds of silence the stream drops it, pauses, and gets
    // stuck in its next attempt.
    ASSERT_TRUE(test::AdvanceUntil(m_clock, 1s, [&] { return flux.connecting.load(); }));
    flux.Stop();
    EXPECT_EQ(flux.GetState(), FluxState::Disconnected);
    // Start and Stop give the outer pair, the connection and its loss the inner one.
    EXPECT_EQ(Events(), (std::vector{201, 203, 204, 202}));
    EXPECT_EQ(m_app.GetAudits().back().texts, std::vector<std::string>{"Cam - 2"});
}

TEST_F(Flux, KeepsItsIdentityThroughSavingAndCopying)
{
    m_flux.SetName("Mic");
    m_flux.SetStored(true);
    // Each value differs from what an unset field would likely hold, and 4'000'000'000 is beyond a
    // signed 32 bit integer, so a narrower type on the way would show.
    m_flux.GetStoreSettings() = {false, 60, 4'000'000'000, "/video"};
    CQVTVX tree;
    CQVConfigFile file;
    m_flux.SaveTVX(tree);
    m_flux.SaveXML(file);
    // The fallback of 9 tells a missing entry from a stored 0.
    EXPECT_EQ(tree.GetIntOr("STORE_USEGLOBAL", 9), 0);

    CQVFluxBasic loaded, fromXml, copied;
    loaded.LoadTVX(tree);
    fromXml.LoadXML(file);
    copied.CopySettings(m_flux, true);
    for (const CQVFluxBasic* flux : {&loaded, &fromXml, &copied})
    {
        EXPECT_EQ(flux->GetLabel(), "Mic");
        EXPECT_EQ(flux->GetDistributor()->GetStreamGUID(), m_flux.GetGUID());
        EXPECT_EQ(flux->GetConnectionPoint().GetGUID(), m_flux.GetConnectionPoint().GetGUID());
        EXPECT_EQ(flux->GetConnectionPoint().GetOwnerGUID(), m_flux.GetGUID());
        // Copying takes over the identity but not the storage settings, so the condition has to be
        // true for the loaded streams and false for the copied one.
        EXPECT_EQ(flux->IsStored() && flux->GetStoreSettings() == m_flux.GetStoreSettings(), flux != &copied);
    }

    CQVTVX empty;
    // Loading a tree without entries leaves the values from the earlier load as they were.
    loaded.LoadTVX(empty);
    EXPECT_EQ(loaded.GetGUID(), m_flux.GetGUID());
    EXPECT_EQ(loaded.GetStoreSettings().path, "/video");
}

// Like any other failure of a connection.
TEST_F(Flux, ASilenceIsAWarning)
{
    const test::LogCapture log(LogLevel::Warning);
    m_flux.SetName("Cam");
    m_flux.accepts = true;
    m_flux.ThreadStep();
    ASSERT_EQ(SecondsUntil(m_flux.disconnects), 30);
    EXPECT_TRUE(log.Contains("stream (warning) - stream Cam failed : no data for 30 s")) << log.Text();
}

// The process is stopped for five minutes while the device goes on sending, as by SIGSTOP or a suspended machine: what came
// meanwhile waits to be read, so only the time that the process ran counts as silence, before the stop and after it.
TEST_F(Flux, AHoldUpOfTheProcessIsNoSilence)
{
    const test::LogCapture log(LogLevel::Warning);
    m_flux.SetName("Mic");
    m_flux.accepts = m_flux.sends = true;
    ASSERT_EQ(SecondsUntil(m_flux.disconnects, 3), -1);
    ASSERT_EQ(m_flux.GetState(), FluxState::Receiving);
    m_flux.sends = false;
    // Ten seconds of silence are used up before the process is held up.
    ASSERT_EQ(SecondsUntil(m_flux.disconnects, 10), -1);

    ASSERT_TRUE(test::HoldUpWhileTheClockJumps(m_clock, 300s));
    m_flux.ThreadStep();
    m_flux.ThreadStep();
    EXPECT_EQ(m_flux.GetState(), FluxState::Receiving);
    EXPECT_FALSE(log.Contains("no data")) << log.Text();
    // 30 less the 10 seconds from before: the jump of 300 counts for nothing, but does not start
    // the silence anew either.
    EXPECT_EQ(SecondsUntil(m_flux.disconnects), 20);
    EXPECT_EQ(log.Count("stream Mic failed : no data for 30 s"), 1U) << log.Text();
}

// A stream class writes no destructor: delete stops the stream while every part of it is whole, so the stop reaches the most
// derived Disconnect, before the first destructor runs.
TEST(FluxLifetime, DeleteStopsAStreamBeforeAnyOfItsDestructorsRuns)
{
    struct Recording : CQVFluxBasic
    {
        explicit Recording(std::vector<std::string>& events) : events(events) {}
        // fetch_add gives the count before the increment, which is 0 or more, so the comparison is
        // false and each attempt is both counted and refused.
        bool Connect() override { return connects.fetch_add(1) < 0; } // refuses, and is asked again after its pause
        bool Disconnect() override
        {
            // Reads a member string, so the text comes out right only while this part of the
            // object still exists.
            events.push_back(IsStopRequested() ? "disconnect at the stop by the " + whole : "disconnect");
            return true;
        }
        std::atomic<int> connects{0};
        std::string whole = "whole stream";
        std::vector<std::string>& events;
    };
    struct Derived : Recording
    {
        using Recording::Recording;
        ~Derived() override { events.push_back("destroyed"); }
    };

    // Declared before the stream, which writes to it until its last destructor has run.
    std::vector<std::string> events;
    // Held by its base class, so the delete goes through CQVObject as it does for an owner that
    // does not know the type.
    std::unique_ptr<CQVObject> stream = std::make_unique<Derived>(events);
    auto& flux = static_cast<Derived&>(*stream);
    ASSERT_TRUE(flux.Start());
    // Makes sure that the thread is at work, so that the delete meets a running stream.
    ASSERT_TRUE(test::WaitUntil([&] { return flux.connects > 0; }));
    stream.reset();
    // The refused attempts may have left entries of their own, so just the last two are judged;
    // the check keeps the index in range.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "disconnect at the stop by the whole stream");
    EXPECT_EQ(events.back(), "destroyed");
}

TEST(FluxDeathTest, ADebugBuildEndsTheProcessOnAStartedStreamThatItsOwnerDestroys)
{
#ifdef NDEBUG
    GTEST_SKIP() << "a release build does not check";
#else
    // In this style the child process runs the test binary anew instead of forking one that may
    // already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::TestApp app;
    // Runs in the child process. The stream leaves its scope while started, and unlike TcpFlux it
    // has no destructor that stops it; the expected text is matched against the child's error
    // output.
    EXPECT_DEATH(
        {
            ScriptedFlux flux;
            flux.SetName("Cam");
            flux.Start();
        },
        "stream 'Cam' destroyed while started: delete or its owner stops it first");
#endif
}

} // namespace
