#include "Alarm/QVAlarm.h"
#include "Alarm/Transmitters/SIAFrame.h"
#include "System/Config/QVTVX.h"
#include "System/QVTime.h"
#include "System/Text/Text.h"
#include "support/App/TestApp.h"
#include "support/LogCapture.h"
#include "support/MailServer.h"
#include "support/TcpPeer.h"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace
{

constexpr std::string_view kAck = "\n00000011\"ACK\"0001L0#7C9[]\r";
constexpr std::string_view kNak = "\n00000011\"NAK\"0000L0#7C9[]\r";

CQVAlarmEvent MakeEvent(std::string_view code, std::string_view zone, bool set = true)
{
    CQVAlarmEvent event;
    event.SetZone(zone);
    set ? event.SetSetCode(code) : event.SetResetCode(code);
    event.SetState(set);
    return event;
}

// Time stands still unless a test moves it.
class AlarmLink : public testing::Test
{
protected:
    void Start(AlarmType type, uint16_t port = 0)
    {
        link.SetType(type);
        link.SetAddress("127.0.0.1");
        link.SetPort(port ? port : centre->Port());
        link.SetAccount("7C9");
        ASSERT_TRUE(link.Start());
    }

    size_t CountLogged(std::string_view text) const
    {
        const std::string all = log.Text();
        return (all.size() - ReplaceAll(all, text, "").size()) / text.size();
    }

    void AwaitLogged(std::string_view text) const
    {
        ASSERT_TRUE(test::WaitUntil([&] { return log.Contains(text); })) << text << "\n" << log.Text();
    }

    // Lets time fly until the line has been logged, and tells how much of it that took.
    std::chrono::seconds RunUntilLogged(std::string_view text)
    {
        std::chrono::seconds elapsed{0};
        const auto isLoggedOrAdvance = [&] {
            if (log.Contains(text))
                return true;
            clock.Advance(1s);
            ++elapsed;
            return false;
        };
        EXPECT_TRUE(test::WaitUntil(isLoggedOrAdvance)) << text;
        return elapsed;
    }

    std::string AnswerNext(std::string_view ending, std::string_view answer) const
    {
        const test::TcpPeer peer = centre->Accept();
        const std::string request = peer.ReceiveUntil(ending);
        peer.Send(answer);
        EXPECT_EQ(peer.ReceiveToEnd(), "");
        return request;
    }

    test::TestApp app;
    test::LogCapture log;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    std::optional<test::TcpListener> centre{std::in_place};
    std::optional<CQVAlarm> owned{std::in_place};
    CQVAlarm& link = *owned;
};

TEST(SIAFrame, MatchesKnownFrames)
{
    const uint64_t time = UnixMsToFileTime(1'704'164'645'000);
    const auto framed = [](const std::string& start) { return "\n" + start + "_03:04:05,01-02-2024\r"; };
    EXPECT_EQ(ComputeCRC16(AsBytes("123456789")), 0xBB3D);
    EXPECT_EQ(BuildSIAFrame({1, "7C9", time}, SIAFormat::DCS, MakeEvent("BA", "01")),
              framed("EE580033\"SIA-DCS\"0001L0#7C9[#7C9|NBA01]"));
    EXPECT_EQ(BuildSIAFrame({1, "7C9", time}, SIAFormat::ContactID, MakeEvent("130", "")),
              framed("B0790039\"ADM-CID\"0001L0#7C9[#7C9|1130 00 000]"));
    EXPECT_EQ(BuildSIAFrame({2, "7C9", time}, SIAFormat::ContactID, MakeEvent("130", "007", false)),
              framed("BFFD0039\"ADM-CID\"0002L0#7C9[#7C9|3130 00 007]"));
    EXPECT_EQ(BuildSIASupervisionFrame({0, "7C9", time}), framed("92880026\"NULL\"0000L0#7C9[]"));
    EXPECT_THAT(*BuildSIAFrame({1, "", time}, SIAFormat::DCS, MakeEvent("BA", "01")), HasSubstr("0001L0[NBA01]"));
    EXPECT_FALSE(BuildSIAFrame({1, "7C9", time}, static_cast<SIAFormat>(2), MakeEvent("BA", "01")));
}

TEST_F(AlarmLink, SIARepeatsUpToItsLimitAndThenMovesOn)
{
    link.SetMaxAttempts(2);
    link.SendEvent(MakeEvent("", "00"));
    link.SendEvent(MakeEvent("BA", std::string(0x1000, '1')));
    link.SendEvent(MakeEvent("BA", "01"));
    link.SendEvent(MakeEvent("BR", "01", false));
    link.SendEvent(MakeEvent("FA", "02"));
    Start(AlarmType::SIA);

    EXPECT_THAT(AnswerNext("\r", kNak), HasSubstr("0001L0#7C9[#7C9|NBA01]"));
    EXPECT_THAT(AnswerNext("\r", kNak), HasSubstr("0001L0#7C9[#7C9|NBA01]"));
    EXPECT_THAT(AnswerNext("\r", kAck), HasSubstr("0002L0#7C9[#7C9|NBR01]"));
    EXPECT_THAT(AnswerNext("\r", kAck), HasSubstr("0003L0#7C9[#7C9|NFA02]"));
    EXPECT_EQ(CountLogged("dropped"), 2u);
    const std::string target = "127.0.0.1:" + std::to_string(centre->Port());
    EXPECT_TRUE(log.Contains("event type 'BA' zone 01 to " + target + " dropped after 2 attempt(s), the last refused"));
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(std::tuple(journal[1].category, journal[1].subCategory, journal[1].comment),
              std::tuple("ALERT", "alarm", "Alerte non transmise (alarm) : BA 01 -> " + target + " : 2 essais, refusée"));
    EXPECT_EQ(journal[0].comment, "Alerte non transmise (alarm) : BA 1111111… -> " + target + " : trame impossible");
}

TEST_F(AlarmLink, SIASpacesItsAttemptsWhileTheCentreIsDown)
{
    link.SetMaxAttempts(3);
    Start(AlarmType::SIA);
    link.SendEvent(MakeEvent("BA", "01"));
    AnswerNext("\r", kAck);

    centre.reset();
    link.SendEvent(MakeEvent("FA", "02"));
    EXPECT_GE(RunUntilLogged("dropped after 3"), 30s);
    EXPECT_EQ(CountLogged("connection failed"), 3u);
    ASSERT_EQ(app.GetJournal().size(), 1u);
    EXPECT_EQ(app.GetJournal()[0].comment,
              "Alerte non transmise (alarm) : FA 02 -> 127.0.0.1:" + std::to_string(link.GetPort()) + " : 3 essais, injoignable");
}

TEST_F(AlarmLink, SIASupervisesTheLineAndSendsCyclicTests)
{
    link.SetKeepAlive(2);
    link.SetCyclic(3);
    link.SetCyclicCode("RP");
    Start(AlarmType::SIA);

    clock.Advance(2min);
    EXPECT_THAT(AnswerNext("\r", kAck), HasSubstr("\"NULL\"0000L0#7C9[]"));
    link.SendEvent(MakeEvent("BA", "01"));
    EXPECT_THAT(AnswerNext("\r", kAck), HasSubstr("0001L0#7C9[#7C9|NBA01]"));
    clock.Advance(1min);
    EXPECT_THAT(AnswerNext("\r", kAck), HasSubstr("0002L0#7C9[#7C9|NRP]"));
    clock.Advance(1min);
    EXPECT_THAT(AnswerNext("\r", kAck), HasSubstr("\"NULL\"0000"));
}

TEST_F(AlarmLink, NamesTheEventsThatAFullQueueDroppedOnceItHasRoom)
{
    link.SetName("Centre Nord");
    link.SendEvent(MakeEvent("BA", "01"));
    link.SendEvent(MakeEvent("BA", "01"));
    for (size_t event = 0; event < CQVAlarm::kQueueCapacity; ++event)
        link.SendEvent(MakeEvent("FA", "02"));
    EXPECT_FALSE(log.Contains("alert(s) dropped"));
    Start(AlarmType::SIA);
    EXPECT_THAT(AnswerNext("\r", kAck), HasSubstr("[#7C9|NFA02]"));
    AwaitLogged("queue 'Centre Nord' full, 2 alert(s) dropped : 'BA 01' (2)");
    ASSERT_EQ(app.GetJournal().size(), 1u);
    EXPECT_EQ(app.GetJournal()[0].comment, "Alertes non transmises, file pleine (alarm Centre Nord) : 2 : BA 01 (2)");
}

// A link that its owner destroys while it runs ends as a stopped one does.
class AlarmLinkEnd : public AlarmLink, public testing::WithParamInterface<bool>
{
};

TEST_P(AlarmLinkEnd, EndsTheWaitAndDropsWhatIsUnsent)
{
    const bool destroyed = GetParam();
    link.SendEvent(MakeEvent("BA", "01"));
    link.SendEvent(MakeEvent("FA", "02"));
    link.SendEvent(MakeEvent("FA", "02"));
    Start(AlarmType::SIA);
    const test::TcpPeer silent = centre->Accept();
    silent.ReceiveUntil("\r");
    destroyed ? owned.reset() : link.Stop();
    EXPECT_EQ(silent.ReceiveToEnd(), "");
    EXPECT_EQ(CountLogged("stopped with 3 event(s) unsent : 'BA 01' (1), 'FA 02' (2)"), 1u);
    if (!destroyed)
    {
        EXPECT_EQ(link.GetQueuedCount(), 0u);
    }
    ASSERT_EQ(app.GetJournal().size(), 1u);
    EXPECT_EQ(std::tuple(app.GetJournal()[0].subCategory, app.GetJournal()[0].comment),
              std::tuple("alarm", "Alertes non transmises, arrêt (alarm) : 3 : BA 01 (1), FA 02 (2)"));
}

INSTANTIATE_TEST_SUITE_P(StoppedOrDestroyed, AlarmLinkEnd, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Destroyed" : "Stopped"; });

TEST_F(AlarmLink, PFIGResendsWithTheNextIdUntilAcknowledged)
{
    app.WriteSetup("[PFIG]\nStreamHost=h\nStreamGUID=1-2\n");
    CQVAlarmEvent event = MakeEvent("ALARM", "R&D");
    event.SetImage(std::array<uint8_t, 2>{0xFF, 0xD8});
    link.SetTRID("<T>");
    link.SendEvent(event);
    link.SendEvent(MakeEvent("END", "3", false));
    Start(AlarmType::PFIG);

    const std::string first = AnswerNext("</event>", "000C<ack>0</ack>");
    EXPECT_EQ(std::stoul(first.substr(0, 4), nullptr, 16), first.size() - 4);
    EXPECT_THAT(first.substr(4),
                MatchesRegex("<event>  <id>0</id>  <trid>&lt;T&gt;</trid>  <date>[0-9]{14}</date>  <jpeg>FFD8</jpeg>  <alarm>"
                             "    <zone>R&amp;D</zone>    <code>ALARM</code>    <state>1</state>    <url>rtsp%3a%2f%2fh%3a554%2f"
                             "stream%3fguid%3d1%2d2%26connection%3dremote</url>  </alarm></event>"));

    AwaitLogged("event sent again in 1000 ms");
    EXPECT_EQ(CountLogged("connection to"), 1u);
    clock.Advance(1s);
    EXPECT_THAT(AnswerNext("</event>", "000C<ack>1</ack>"), AllOf(HasSubstr("<id>1</id>"), HasSubstr("ALARM")));
    EXPECT_THAT(AnswerNext("</event>", "<result>1</result>"), AllOf(HasSubstr("<id>2</id>"), HasSubstr("<state>2</state>")));
    link.Stop();
    EXPECT_FALSE(log.Contains("unsent"));
}

// The texts go in UTF-8, which a document without a declaration is, and the length field counts its bytes.
TEST_F(AlarmLink, PFIGGivesUpAnEventThatTheCentreRefusesAndSendsTheNext)
{
    link.SetMaxAttempts(3);
    link.SendEvent(MakeEvent("AL", "Entrée"));
    link.SendEvent(MakeEvent("FIRE", "2"));
    Start(AlarmType::PFIG);

    for (size_t attempt = 0; attempt < 3; ++attempt)
    {
        const std::string request = AnswerNext("</event>", "000C<ack>0</ack>");
        EXPECT_THAT(request, AllOf(HasSubstr("<id>" + std::to_string(attempt) + "</id>"), HasSubstr("<zone>Entr\xC3\xA9"
                                                                                                    "e</zone>")));
        EXPECT_EQ(std::stoul(request.substr(0, 4), nullptr, 16), request.size() - 4);
        if (attempt < 2)
        {
            AwaitLogged("event sent again in 1000 ms");
            ASSERT_TRUE(test::WaitUntil([&] { return CountLogged("event sent again") == attempt + 1; }));
            clock.Advance(1s);
        }
    }
    EXPECT_THAT(AnswerNext("</event>", "000C<ack>1</ack>"), AllOf(HasSubstr("<id>3</id>"), HasSubstr("<code>FIRE</code>")));
    link.Stop();

    const std::string target = "127.0.0.1:" + std::to_string(centre->Port());
    EXPECT_EQ(CountLogged("dropped"), 1u);
    EXPECT_TRUE(log.Contains("event type 'AL' zone Entrée to " + target + " dropped after 3 attempt(s), the last refused"));
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(
        std::tuple(journal[0].category, journal[0].subCategory, journal[0].qualifier, journal[0].comment),
        std::tuple("ALERT", "alarm", "LOST", "Alerte non transmise (alarm) : AL Entrée -> " + target + " : 3 essais, refusée"));
}

// A centre that answers after the link's time: an acknowledgement that comes late on an earlier attempt's connection ends the
// attempts at its event; one for an event already given up is logged and counts for nothing.
TEST_F(AlarmLink, PFIGTakesALateAcknowledgementOnceAndForItsOwnEvent)
{
    constexpr std::string_view kAckPFIG = "000C<ack>1</ack>";
    // Moves the clock, and waits for what that brings.
    const auto afterAdvance = [&](std::chrono::seconds time, std::string_view text, size_t times) {
        clock.Advance(time);
        ASSERT_TRUE(test::WaitUntil([&] { return CountLogged(text) == times; })) << text << "\n" << log.Text();
    };
    link.SetMaxAttempts(2);
    link.SendEvent(MakeEvent("ALARM", "1"));
    Start(AlarmType::PFIG);

    const test::TcpPeer first = centre->Accept();
    EXPECT_THAT(first.ReceiveUntil("</event>"), HasSubstr("<id>0</id>"));
    afterAdvance(10s, "event sent again", 1);
    afterAdvance(1s, "connection to", 2);
    const test::TcpPeer second = centre->Accept();
    EXPECT_THAT(second.ReceiveUntil("</event>"), HasSubstr("<id>1</id>"));
    first.Send(kAckPFIG);
    afterAdvance(10s, "receive response", 2);
    AwaitLogged("late acknowledgement of event 'ALARM 1'");

    // The next event, with one attempt only, is given up before its answer comes.
    link.Stop();
    link.SetMaxAttempts(1);
    link.SendEvent(MakeEvent("FIRE", "2"));
    ASSERT_TRUE(link.Start());
    const test::TcpPeer third = centre->Accept();
    EXPECT_THAT(third.ReceiveUntil("</event>"), HasSubstr("FIRE"));
    afterAdvance(10s, "receive response", 3);
    AwaitLogged("dropped after 1 attempt(s), the last unanswered");
    third.Send(kAckPFIG);
    AwaitLogged("late acknowledgement of event 'FIRE 2', which was already given up or delivered");

    link.SendEvent(MakeEvent("END", "2", false));
    EXPECT_THAT(AnswerNext("</event>", kAckPFIG), HasSubstr("END"));
    link.Stop();
    EXPECT_EQ(CountLogged("late acknowledgement"), 2u);
    EXPECT_EQ(CountLogged("dropped"), 1u);
    ASSERT_EQ(app.GetJournal().size(), 1u);
    EXPECT_THAT(app.GetJournal()[0].comment, testing::EndsWith(" : 1 essai, sans réponse"));
}

TEST_F(AlarmLink, PFIGDeliversToACentreThatComesBackInTime)
{
    link.SetMaxAttempts(5);
    const uint16_t port = centre->Port();
    centre.reset();
    link.SendEvent(MakeEvent("ALARM", "1"));
    Start(AlarmType::PFIG, port);
    // The attempts at a centre that is down are as far apart as those at a silent one.
    const auto runUntilAttempt = [&](size_t attempts) {
        std::chrono::seconds elapsed{0};
        EXPECT_TRUE(test::WaitUntil([&] {
            if (CountLogged("connection to") == attempts)
                return true;
            clock.Advance(1s);
            ++elapsed;
            return false;
        }));
        return elapsed;
    };
    EXPECT_GE(runUntilAttempt(2), 10s);
    centre.emplace(test::TcpListener::OnPort(port));
    runUntilAttempt(3);
    EXPECT_THAT(AnswerNext("</event>", "000C<ack>1</ack>"), HasSubstr("ALARM"));
    link.Stop();
    EXPECT_FALSE(log.Contains("dropped"));
    EXPECT_TRUE(app.GetJournal().empty());
}

TEST_F(AlarmLink, IMMIXMailsOnceTheServerIsBackThoughTheKeepAlivePortIsDown)
{
    app.WriteSetup("[IMMIX]\nMailDomain=centre.test\n");
    const uint16_t port = test::FreePort();
    link.SetSNumber("77");
    link.SetKeepAlive(1);
    link.SetKeepAlivePort(centre->Port());
    Start(AlarmType::IMMIX, port);
    clock.Advance(1min);
    EXPECT_EQ(centre->Accept().ReceiveToEnd(), "");
    AwaitLogged("keepalive ok");
    centre.reset();
    clock.Advance(1min);
    AwaitLogged("keepalive failed");

    CQVAlarmEvent event = MakeEvent("A&B", "5");
    event.SetImage(AsBytes("picture"));
    link.SendEvent(event);
    AwaitLogged("send failed");
    const test::MailServer server({}, port);
    EXPECT_EQ(CountLogged("send failed"), 1u);
    clock.Advance(1s);
    ASSERT_TRUE(server.WaitForMail(1));
    EXPECT_EQ(server.Read(1, "envelope"), "<> S77.A5@centre.test");
    EXPECT_EQ(server.Read(1, "image"), "picture");
    EXPECT_THAT(
        server.Read(1, "text"),
        MatchesRegex("<Alarm>  <VersionInfo>1</VersionInfo>  <Input1>5</Input1>  <EventType>A&amp;B</EventType>  <ExtraText>"
                     "</ExtraText>  <DateTime>../../.... ..:..</DateTime>  <Location></Location>  <URL></URL></Alarm>\r\n"));
}

TEST(AlarmList, ComesBackFromTheTree)
{
    CQVListAlarm links;
    links.AddNew();
    CQVAlarm* link = links.AddNew();
    link->SetType(AlarmType::SIA);
    link->SetPort(50001);
    link->SetKeepAlivePort(50002);
    link->SetKeepAlive(2);
    const auto identity = std::pair(link->GetGUID(), link->GetTRID());
    CQVTVX tree;
    links.SaveTVX(tree);
    links.AddNew();
    links.LoadTVX(tree);

    ASSERT_EQ(links.GetSize(), 2);
    link = links.GetAt(1);
    EXPECT_EQ(links.FindByGUID(identity.first), link);
    EXPECT_EQ(std::tuple(link->GetType(), link->GetPort(), link->GetKeepAlivePort(), link->GetKeepAlive(), link->GetTRID()),
              std::tuple(AlarmType::SIA, 50001, 50002, 2, identity.second));
}

TEST(AlarmEventTypes, DependOnTheTypeAndForSIAOnTheFormat)
{
    const auto count = [](int type, int format) {
        return CQVAlarm::ListEventTypes(static_cast<AlarmType>(type), static_cast<SIAFormat>(format)).size();
    };
    EXPECT_THAT((std::array{count(1, -1), count(2, 0), count(2, 1), count(2, -1), count(3, 1), count(-1, 0)}),
                testing::ElementsAre(1, 34, 20, 0, 32, 0));
}

} // namespace
