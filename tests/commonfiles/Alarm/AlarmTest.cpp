#include "Alarm/QVAlarm.h"
#include "Alarm/Transmitters/AlarmTransmitter.h"
#include "Alarm/Transmitters/SIAFrame.h"
#include "System/Config/QVTVX.h"
#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "System/Thread/QVThread.h"
#include "support/App/TestApp.h"
#include "support/LogCapture.h"
#include "support/MailServer.h"
#include "support/Places.h"
#include "support/TcpPeer.h"
#include "support/Threads/ClockSteps.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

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
        const int64_t startMs = platform::TickMs();
        EXPECT_TRUE(test::AdvanceUntil(clock, 1s, [&] { return log.Contains(text); })) << text;
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(platform::TickMs() - startMs));
    }

    // Once the link has begun its pause before the next attempt, lets that much time fly, and tells how much: none while it has
    // not. An exchange with a real peer keeps its own time, so that no answer of the peer comes too late for the link.
    std::chrono::milliseconds PassPause()
    {
        constexpr std::string_view kPause = "tried again in ";
        if (CountLogged(kPause) == pausesPassed)
            return {};
        ++pausesPassed;
        const std::string all = log.Text();
        const std::chrono::milliseconds pause(std::stoul(all.substr(all.rfind(kPause) + kPause.size())));
        clock.Advance(pause);
        return pause;
    }

    void PassPausesUntilLogged(std::string_view text)
    {
        ASSERT_TRUE(test::WaitUntil([&] { return log.Contains(text) || (PassPause(), false); })) << text << "\n" << log.Text();
    }

    // Lets time fly, a second at a time, until the centre has a connection waiting, and accepts it.
    test::TcpPeer AcceptAdvancing()
    {
        EXPECT_TRUE(test::AdvanceUntil(clock, 1s, [&] { return centre->HasWaiting(); }));
        return centre->Accept();
    }

    // With `advance`, through the pause before an event is sent again.
    std::string AnswerNext(std::string_view ending, std::string_view answer, bool advance = false)
    {
        const test::TcpPeer peer = advance ? AcceptAdvancing() : centre->Accept();
        const std::string request = peer.ReceiveUntil(ending);
        peer.Send(answer);
        EXPECT_EQ(peer.ReceiveToEnd(), "");
        return request;
    }

    test::TestApp app;
    test::LogCapture log;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    size_t pausesPassed = 0;
    // On a port of the tests' own range: one that the kernel gave could go to another program's connection once the centre is
    // away, and the centre could not come back on it.
    std::optional<test::TcpListener> centre{test::TcpListener::OnPort(test::FreePort())};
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
    EXPECT_THAT(AnswerNext("\r", kNak, true), HasSubstr("0001L0#7C9[#7C9|NBA01]"));
    EXPECT_THAT(AnswerNext("\r", kAck, true), HasSubstr("0002L0#7C9[#7C9|NBR01]"));
    EXPECT_THAT(AnswerNext("\r", kAck), HasSubstr("0003L0#7C9[#7C9|NFA02]"));
    EXPECT_EQ(CountLogged("dropped"), 2u);
    const std::string target = "127.0.0.1:" + std::to_string(centre->Port());
    EXPECT_TRUE(log.Contains("'BA 01' dropped : refused (2 attempts), to " + target));
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(std::tuple(journal[1].category, journal[1].subCategory, journal[1].comment),
              std::tuple("ALERT", "alarm", "Alerte non transmise (alarm) : BA 01 -> " + target + " : refusée (2 essais)"));
    EXPECT_EQ(journal[0].comment, "Alerte non transmise (alarm) : BA 1111111… -> " + target + " : trame impossible");
}

// However many attempts that takes: the link's maximum counts refusals only.
TEST_F(AlarmLink, SIAGivesUpAnEventTenMinutesAfterTheCentreWasFirstMissedAndSendsTheNext)
{
    link.SetMaxAttempts(3);
    Start(AlarmType::SIA);
    const uint16_t port = centre->Port();
    centre.reset();
    link.SendEvent(MakeEvent("BA", "01"));
    link.SendEvent(MakeEvent("FA", "02"));
    const std::chrono::seconds elapsed = RunUntilLogged("dropped");
    EXPECT_GE(elapsed, 10min);
    EXPECT_LE(elapsed, 10min + 5s);
    EXPECT_GT(CountLogged("connection failed"), 20u);
    ASSERT_EQ(app.GetJournal().size(), 1u);
    const std::string target = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(app.GetJournal()[0].comment, "Alerte non transmise (alarm) : BA 01 -> " + target + " : injoignable 10 min");
    EXPECT_TRUE(log.Contains("'BA 01' dropped : peer unreachable for 10 minutes, to " + target));

    centre.emplace(test::TcpListener::OnPort(port));
    EXPECT_THAT(AnswerNext("\r", kAck, true), HasSubstr("0002L0#7C9[#7C9|NFA02]"));
    link.Stop();
    EXPECT_FALSE(log.Contains("unsent"));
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

    AwaitLogged("'ALARM R&D' tried again in ");
    EXPECT_EQ(CountLogged("connection to"), 1u);
    EXPECT_THAT(AnswerNext("</event>", "000C<ack>1</ack>", true), AllOf(HasSubstr("<id>1</id>"), HasSubstr("ALARM")));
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
        const std::string request = AnswerNext("</event>", "000C<ack>0</ack>", true);
        EXPECT_THAT(request, AllOf(HasSubstr("<id>" + std::to_string(attempt) + "</id>"), HasSubstr("<zone>Entr\xC3\xA9"
                                                                                                    "e</zone>")));
        EXPECT_EQ(std::stoul(request.substr(0, 4), nullptr, 16), request.size() - 4);
    }
    EXPECT_THAT(AnswerNext("</event>", "000C<ack>1</ack>"), AllOf(HasSubstr("<id>3</id>"), HasSubstr("<code>FIRE</code>")));
    link.Stop();

    const std::string target = "127.0.0.1:" + std::to_string(centre->Port());
    EXPECT_EQ(CountLogged("dropped"), 1u);
    EXPECT_EQ(CountLogged("tried again"), 2u);
    EXPECT_TRUE(log.Contains("'AL Entrée' dropped : refused (3 attempts), to " + target));
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(
        std::tuple(journal[0].category, journal[0].subCategory, journal[0].qualifier, journal[0].comment),
        std::tuple("ALERT", "alarm", "LOST", "Alerte non transmise (alarm) : AL Entrée -> " + target + " : refusée (3 essais)"));
}

// What a centre of a kind that acknowledges each event reads up to, and answers to acknowledge it.
struct TCentreForm
{
    std::string_view ending;
    std::string_view ack;
};

TCentreForm FormOf(AlarmType type)
{
    return type == AlarmType::SIA ? TCentreForm{"\r", kAck} : TCentreForm{"</event>", "000C<ack>1</ack>"};
}

std::string NameOf(AlarmType type)
{
    return type == AlarmType::SIA ? "SIA" : "PFIG";
}

class AlarmLateAnswer : public AlarmLink, public testing::WithParamInterface<AlarmType>
{
};

// A centre that answers after the link's time: an acknowledgement that comes late on an earlier attempt's connection ends the
// attempts at its event; one for an event already given up is logged and counts for nothing.
TEST_P(AlarmLateAnswer, TakesALateAcknowledgementOnceAndForItsOwnEvent)
{
    const AlarmType type = GetParam();
    const auto [ending, ack] = FormOf(type);
    // An XML message has an id of its own, an SIA frame sent again the number of the first.
    const auto attempt = [type](int number) {
        return type == AlarmType::SIA ? std::string("\"SIA-DCS\"0001") : Format("<id>%d</id>", number);
    };
    // Moves the clock, and waits for what that brings.
    const auto afterAdvance = [&](std::chrono::seconds time, std::string_view text, size_t times) {
        clock.Advance(time);
        ASSERT_TRUE(test::WaitUntil([&] { return CountLogged(text) == times; })) << text << "\n" << log.Text();
    };
    link.SetMaxAttempts(2);
    link.SendEvent(MakeEvent("ALARM", "1"));
    Start(type);

    const test::TcpPeer first = centre->Accept();
    EXPECT_THAT(first.ReceiveUntil(ending), HasSubstr(attempt(0)));
    afterAdvance(10s, "tried again", 1);
    const test::TcpPeer second = AcceptAdvancing();
    EXPECT_THAT(second.ReceiveUntil(ending), HasSubstr(attempt(1)));
    first.Send(ack);
    afterAdvance(10s, "late acknowledgement of event 'ALARM 1'", 1);

    // The next event is acknowledged on its second attempt before the answer to its first comes.
    link.Stop();
    link.SendEvent(MakeEvent("FIRE", "2"));
    ASSERT_TRUE(link.Start());
    const test::TcpPeer third = centre->Accept();
    EXPECT_THAT(third.ReceiveUntil(ending), HasSubstr("FIRE"));
    afterAdvance(10s, "tried again", 2);
    EXPECT_THAT(AnswerNext(ending, ack, true), HasSubstr("FIRE"));
    third.Send(ack);
    AwaitLogged("late acknowledgement of event 'FIRE 2', which was already given up or delivered");

    link.SendEvent(MakeEvent("END", "2", false));
    const std::string last = AnswerNext(ending, ack);
    EXPECT_THAT(last, HasSubstr("END"));
    if (type == AlarmType::SIA)
    {
        EXPECT_THAT(last, HasSubstr("\"SIA-DCS\"0002")); // a late acknowledgement moves the number on as any does
    }
    link.Stop();
    EXPECT_EQ(CountLogged("late acknowledgement"), 2u);
    EXPECT_FALSE(log.Contains("dropped"));
    EXPECT_TRUE(app.GetJournal().empty());
}

INSTANTIATE_TEST_SUITE_P(XmlOrSia, AlarmLateAnswer, testing::Values(AlarmType::PFIG, AlarmType::SIA),
                         [](const testing::TestParamInfo<AlarmType>& info) { return NameOf(info.param); });

// A centre that is away, or that takes connections and stays silent, for three minutes while an alarm comes every 15 s: the link
// keeps trying the first, and once the centre answers again every alarm reaches it, in the order in which they came.
struct TAbsence
{
    AlarmType type;
    bool silent;
};

class AlarmCentreAway : public AlarmLink, public testing::WithParamInterface<TAbsence>
{
protected:
    std::string_view Ending() const { return FormOf(GetParam().type).ending; }
    std::string_view Ack() const { return FormOf(GetParam().type).ack; }

    static std::string ZoneOf(std::string_view request)
    {
        const size_t at = request.find("<zone>");
        return at != std::string_view::npos ? std::string(request.substr(at + 6, request.find('<', at + 6) - at - 6))
                                            : std::string(request.substr(request.find("|NBA") + 4, 2));
    }
};

TEST_P(AlarmCentreAway, KeepsEveryAlarmInOrderUntilItIsBack)
{
    constexpr int kAlarms = 12;
    const auto [type, silent] = GetParam();
    const uint16_t port = centre->Port();
    if (!silent)
        centre.reset();
    Start(type, port);

    // Time moves only while the link waits, so that it makes every attempt that falls within the three minutes.
    std::chrono::milliseconds away{0};
    int raised = 0;
    const auto raiseDue = [&] {
        while (raised < kAlarms && away >= raised * 15s)
            link.SendEvent(MakeEvent("BA", Format("%02d", ++raised)));
    };
    const auto advanceBy = [&](std::chrono::milliseconds time) {
        for (const auto end = away + time; away < end; raiseDue())
        {
            const auto step = std::min<std::chrono::milliseconds>(1s, end - away);
            clock.Advance(step);
            away += step;
        }
    };
    raiseDue();
    std::vector<test::TcpPeer> unanswered;
    std::vector<std::string> seenWhileAway;
    size_t attempts = 0;
    while (away < 3min)
    {
        if (silent)
        {
            unanswered.push_back(centre->Accept());
            seenWhileAway.push_back(ZoneOf(unanswered.back().ReceiveUntil(Ending())));
            advanceBy(std::chrono::milliseconds(AlarmTransmitter::kResponseTimeoutMs));
        }
        ++attempts;
        ASSERT_TRUE(test::WaitUntil([&] { return CountLogged("tried again in ") == attempts; })) << log.Text();
        const std::string all = log.Text();
        advanceBy(std::chrono::milliseconds(std::stoul(all.substr(all.rfind("tried again in ") + 15))));
    }
    EXPECT_GT(attempts, 5u); // more than the link's maximum, which counts refusals only
    EXPECT_THAT(seenWhileAway, testing::Each(testing::Eq("01")));
    unanswered.clear();
    if (!silent)
        centre.emplace(test::TcpListener::OnPort(port));

    std::vector<std::string> delivered;
    std::vector<std::string> expected;
    for (int alarm = 1; alarm <= kAlarms; ++alarm)
    {
        delivered.push_back(ZoneOf(AnswerNext(Ending(), Ack(), true)));
        expected.push_back(Format("%02d", alarm));
    }
    link.Stop();
    EXPECT_EQ(delivered, expected);
    EXPECT_FALSE(log.Contains("dropped"));
    EXPECT_FALSE(log.Contains("unsent"));
    EXPECT_TRUE(app.GetJournal().empty());
}

INSTANTIATE_TEST_SUITE_P(AwayOrSilent, AlarmCentreAway,
                         testing::Values(TAbsence{AlarmType::PFIG, false}, TAbsence{AlarmType::PFIG, true},
                                         TAbsence{AlarmType::SIA, false}, TAbsence{AlarmType::SIA, true}),
                         [](const testing::TestParamInfo<TAbsence>& info) {
                             return NameOf(info.param.type) + (info.param.silent ? "Silent" : "Away");
                         });

// Whether the bytes sent on this connection have reached its other end and been taken by it there, as the system lists the
// queues of both ends: an end that the other closed has taken them.
bool IsTakenByOtherEnd(const test::TcpPeer& peer)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getpeername(peer.Descriptor(), reinterpret_cast<sockaddr*>(&address), &size);
    const uint16_t own = peer.LocalPort(), other = ntohs(address.sin_port);
    std::optional<unsigned long> unacknowledged, unread;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto port = [](const std::string& endpoint) {
            return std::stoul(endpoint.substr(endpoint.find(':') + 1), nullptr, 16);
        };
        const unsigned long sending = std::stoul(queues.substr(0, queues.find(':')), nullptr, 16);
        const unsigned long receiving = std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
        if (port(local) == own && port(remote) == other)
            unacknowledged = sending;
        else if (port(local) == other && port(remote) == own)
            unread = receiving;
    }
    return unacknowledged == 0u && unread.value_or(0) == 0u;
}

// An answer that comes in pieces, each of which the link has taken before the next is sent, is judged whole, as the centre
// meant it: one that does not begin with a length, and opens an element, is whole once an element closes. Other answers keep
// their rules: one without a length that is no element is whole at its fourth byte, a framed one at its length, an SIA one at
// its CR.
struct TSplitAnswer
{
    std::string name;
    AlarmType type;
    std::vector<std::string_view> pieces;
    bool acknowledged;
};

void PrintTo(const TSplitAnswer& answer, std::ostream* out)
{
    *out << answer.name;
}

class AlarmSplitAnswer : public AlarmLink, public testing::WithParamInterface<TSplitAnswer>
{
};

TEST_P(AlarmSplitAnswer, IsJudgedWhole)
{
    const TSplitAnswer& answer = GetParam();
    const auto [ending, ack] = FormOf(answer.type);
    link.SetMaxAttempts(1);
    link.SendEvent(MakeEvent("ALARM", "1"));
    link.SendEvent(MakeEvent("FIRE", "2"));
    Start(answer.type);

    {
        const test::TcpPeer peer = centre->Accept();
        EXPECT_THAT(peer.ReceiveUntil(ending), HasSubstr("ALARM"));
        for (const std::string_view piece : answer.pieces)
        {
            peer.Send(piece);
            ASSERT_TRUE(test::WaitUntil([&] { return IsTakenByOtherEnd(peer); })) << piece;
        }
        EXPECT_EQ(peer.ReceiveToEnd(), "");
    }
    EXPECT_THAT(AnswerNext(ending, ack), HasSubstr("FIRE"));
    link.Stop();
    EXPECT_EQ(CountLogged("'ALARM 1' dropped : refused"), answer.acknowledged ? 0u : 1u) << log.Text();
    EXPECT_EQ(CountLogged("tried again"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pieces, AlarmSplitAnswer,
                         testing::Values(TSplitAnswer{"PFIGBareAck", AlarmType::PFIG, {"<ack", ">1</ack>"}, true},
                                         TSplitAnswer{"PFIGBareResult", AlarmType::PFIG, {"<re", "sult>1", "</result>"}, true},
                                         TSplitAnswer{"PFIGBareRefusal", AlarmType::PFIG, {"<ack>0", "</ack>"}, false},
                                         TSplitAnswer{"PFIGBareText", AlarmType::PFIG, {"NAK!"}, false},
                                         TSplitAnswer{"PFIGFramedAck", AlarmType::PFIG, {"00", "0C<ack>1</a", "ck>"}, true},
                                         TSplitAnswer{"SIAAck", AlarmType::SIA, {kAck.substr(0, 12), kAck.substr(12)}, true}),
                         [](const testing::TestParamInfo<TSplitAnswer>& info) { return info.param.name; });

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
    PassPausesUntilLogged("sended");
    ASSERT_TRUE(server.WaitForMail(1));
    EXPECT_EQ(server.Read(1, "envelope"), "<> S77.A5@centre.test");
    EXPECT_EQ(server.Read(1, "image"), "picture");
    EXPECT_THAT(
        server.Read(1, "text"),
        MatchesRegex("<Alarm>  <VersionInfo>1</VersionInfo>  <Input1>5</Input1>  <EventType>A&amp;B</EventType>  <ExtraText>"
                     "</ExtraText>  <DateTime>../../.... ..:..</DateTime>  <Location></Location>  <URL></URL></Alarm>\r\n"));
}

// Its alarms wait, in order, while the centre's mail server is away for three minutes, or takes connections and never greets
// (each attempt then waits out the greeting's minutes), and each is mailed once it is back.
class IMMIXServerAway : public AlarmLink, public testing::WithParamInterface<bool>
{
};

TEST_P(IMMIXServerAway, KeepsItsAlarmsInOrderUntilItIsBack)
{
    constexpr int kAlarms = 3;
    const bool silent = GetParam();
    app.WriteSetup("[IMMIX]\nMailDomain=centre.test\n");
    const uint16_t port = centre->Port();
    if (!silent)
        centre.reset();
    link.SetSNumber("77");
    Start(AlarmType::IMMIX, port);
    for (int alarm = 1; alarm <= kAlarms; ++alarm)
        link.SendEvent(MakeEvent("BA", std::to_string(alarm)));

    // Time moves only while the link waits, so that it makes every attempt that falls within the three minutes. The server comes
    // back while the link waits out the pause after its last attempt: a connection that the silent centre's listener had not
    // taken when it closed may stay open on the link's side with nobody behind it, and only the greeting's time-out would end it.
    std::chrono::milliseconds away{0};
    std::vector<test::TcpPeer> silentOnes;
    size_t attempts = 0;
    for (;;)
    {
        // Through the wait for the greeting ten seconds at a time, each once the link has looked at the one before, so that the
        // time that it takes is what the link needs.
        const auto isTriedAgain = [&] {
            if (CountLogged("tried again in ") > attempts)
                return true;
            if (silent && CQVThread::HaveAllSeenClockMoves())
            {
                clock.Advance(10s);
                away += 10s;
            }
            return false;
        };
        if (silent)
            silentOnes.push_back(centre->Accept());
        ASSERT_TRUE(test::WaitUntil(isTriedAgain)) << log.Text();
        ++attempts;
        if (away >= 3min)
            break;
        away += PassPause();
    }
    EXPECT_GT(attempts, silent ? 0u : 5u) << log.Text();
    silentOnes.clear();
    centre.reset();

    const test::MailServer server({}, port);
    PassPausesUntilLogged("sended");
    for (int alarm = 1; alarm <= kAlarms; ++alarm)
    {
        ASSERT_TRUE(server.WaitForMail(alarm)) << log.Text();
        EXPECT_EQ(server.Read(alarm, "envelope"), "<> S77.A" + std::to_string(alarm) + "@centre.test");
    }
    ASSERT_TRUE(test::WaitUntil([&] { return CountLogged("sended") == kAlarms; })) << log.Text();
    link.Stop();
    EXPECT_FALSE(server.HasMail(kAlarms + 1));
    EXPECT_FALSE(log.Contains("dropped"));
    EXPECT_TRUE(app.GetJournal().empty());
}

INSTANTIATE_TEST_SUITE_P(AwayOrSilent, IMMIXServerAway, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Silent" : "Away"; });

// A mail that the server refuses for good is given up after the link's attempts, with one record, and the next alarm goes.
TEST_F(AlarmLink, IMMIXGivesUpARefusedMailAndSendsTheNext)
{
    app.WriteSetup("[IMMIX]\nMailDomain=centre.test\n");
    const test::MailServer server({"--refuse", "S77.A9@"});
    link.SetSNumber("77");
    link.SetMaxAttempts(2);
    Start(AlarmType::IMMIX, server.Port());
    link.SendEvent(MakeEvent("BA", "9"));
    link.SendEvent(MakeEvent("BA", "5"));

    PassPausesUntilLogged("sended");
    ASSERT_TRUE(server.WaitForMail(1)) << log.Text();
    EXPECT_EQ(server.Read(1, "envelope"), "<> S77.A5@centre.test");
    EXPECT_EQ(CountLogged("send failed"), 2u);
    link.Stop();
    EXPECT_FALSE(server.HasMail(2));
    const std::string target = "127.0.0.1:" + std::to_string(server.Port());
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(std::tuple(journal[0].subCategory, journal[0].qualifier, journal[0].comment),
              std::tuple("alarm", "LOST", "Alerte non transmise (alarm) : BA 9 -> " + target + " : refusée (2 essais)"));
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
