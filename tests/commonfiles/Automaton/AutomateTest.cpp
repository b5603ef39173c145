/*
 * Drives an automaton through a Rig, by hand one 10 ms cycle at a time or through its own thread,
 * and checks what reaches the relay, the alert queues and the saved program. A program is built by
 * adding gates and linking inputs and outputs; Rebuild then takes in points added to or removed
 * from the rig's lists, and RunCycle or Start computes. The threaded tests change an input, wait
 * for the relay to follow, and stop the thread at the end. The alert tests resolve contacts or
 * alarm links after filling their lists, as the gates hold just GUIDs.
 */
#include "Alarm/QVAlarm.h"
#include "Automaton/Gates/QVPorteALARM.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/Gates/QVPorteSequential.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Network/Protocols/Mail/QVMail.h"
#include "Network/Protocols/Mail/QVSMS.h"
#include "Rig.h"
#include "Site/QVContact.h"
#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

using testing::ElementsAre;

namespace
{

// The order counts: the round-trip test fetches DELAI as gate 6 and SOMME as gate 16, and expects
// 26 gates in all.
constexpr const char* kKeywords[] = {
    "OUI",       "NON",     "OU",    "OUN",    "ET",        "ETN",     "DELAI",           "BASCULE",
    "MUX",       "DEMUX",   "RS",    "FRONTM", "FRONTD",    "FRONTMD", "TEMPOCALENDRIER", "EVENT",
    "SOMME",     "MUXA",    "TEMPO", "XOR",    "MAILALERT", "ALARM",   "PTZSELECTION",    "COMPTAGE",
    "TELEALERT", "FTPALERT"};

// Plays a fixed pattern from a reset and returns what output 0 of the gates and the relay show,
// cycle by cycle. Two programs that behave alike give equal strings. The rig's tick runs on
// between calls, so a second trace starts at another time than the first, which crosses the wrap
// of the 32-bit tick in its fourth cycle.
std::string Trace(Rig& rig)
{
    rig.automaton.Reset();
    std::string trace;
    for (unsigned cycle = 0; cycle < 400; ++cycle)
    {
        // The three inputs change at different paces, so that many combinations meet, undefined
        // ones included. In cycle 75 the indexes are 75/23%2 = 1, 75/50%3 = 1 and 75/70%4 = 1,
        // which gives "11?".
        rig.Run(std::string{"01"[cycle / 23 % 2], "011"[cycle / 50 % 3], "1?11"[cycle / 70 % 4]});
        for (const auto& gate : rig.automaton.GetGateList())
            trace += Rig::Read(gate->GetOutput(0));
        trace += Rig::Read(&rig.relay);
    }
    return trace;
}

// Returns the saved program as text that two saves can be compared by. It needs a program with an
// event gate: without its timing element the search finds nothing and erase throws.
std::string ToXml(CQVAutomate& automaton)
{
    const test::TempDir folder;
    CQVConfigFile file;
    automaton.SaveXML(file);
    EXPECT_TRUE(file.Save(folder.Path("program.xml")));
    std::string xml = test::ReadFile(folder.Path("program.xml"));

    // The event gate's timing names a point inside that gate, which is new at every load; and the signature covers that.
    const size_t innerLink = xml.find("<link", xml.find("<temporisation>"));
    xml.erase(innerLink, xml.find("</link>", innerLink) - innerLink);
    return xml.substr(0, xml.find("<signature>"));
}

// Owns the lists that alerts are resolved against; the conversion lets a test pass the whole
// struct to ResolveTargets.
struct Targets
{
    CQVListContact contacts;
    CQVListAlarm alarms;
    CQVListFTPAlert ftpAlerts;

    operator TAlertTargets() const { return {contacts, alarms, ftpAlerts}; }
};

} // namespace

// Traces and saves a program, loads it back from the tree into the same rig, then traces and saves
// it again. Equal traces show that the behaviour came back, equal XML that the settings and links
// did.
TEST(Automaton, AProgramOfEveryGateComesBackFromItsTree)
{
    Rig rig;
    CQVAutomate& automaton = rig.automaton;
    const CQVPorteBasic* previous = nullptr;
    for (const char* keyword : kKeywords)
    {
        CQVPorteBasic& gate = rig.Add(keyword, 3);
        // Input 3 is the first one that Add left free; linking it to the gate before gives the
        // program links between gates as well as to inputs.
        if (previous && gate.GetInputCount() > 3)
            gate.SetInputLink(3, previous->GetOutput(0));
        if (auto* timer = dynamic_cast<CQVPorteTimer*>(&gate))
            timer->SetTime(70);
        if (auto* timing = dynamic_cast<CQVPorteTEMPOCALENDRIER*>(&gate))
            timing->SetTimeInterAlert(300);
        if (auto* event = dynamic_cast<CQVPorteEVENT*>(&gate))
            event->SetRule(CQVPorteEVENT::Rule::FallingEdge);
        if (auto* panel = dynamic_cast<CQVPorteALARM*>(&gate))
            panel->SetBistable(1, true);
        // No contact has this GUID, but the entry stays, because ResolveTargets is not called in
        // this test.
        if (auto* message = dynamic_cast<AlertMessage*>(&gate))
            message->GetContactList().push_back({{5, 5}, true, false});
        previous = &gate;
    }
    CQVInputVirtual* button = automaton.GetVirtualInputList().AddNew();
    CQVOutputVirtual* lamp = automaton.GetVirtualOutputs().AddNew();
    rig.inputList.Add(button); // as the application lists them
    rig.outputList.Add(lamp);
    // The button and the lamp joined the lists after the rig's constructor had built the
    // automaton, so it has to be rebuilt to know them.
    automaton.Rebuild(rig.inputList, rig.outputList);
    automaton.GetGateList().GetAt(16)->SetInputLink(0, &CQVIOAna0::Instance());
    automaton.SetOutputLink(*automaton.GetGateList().GetAt(6), 0, lamp);
    rig.relay.SetLink(lamp);
    automaton.GetStoreSettings().path = "/srv/io";

    const std::string trace = Trace(rig);
    const std::string xml = ToXml(automaton);
    CQVTVX tree;
    automaton.SaveTVX(tree);

    // The tree was saved under the former GUIDs, so a link to a constant point has to survive
    // their change.
    for (CQVIOBasic* constant : GetConstantPoints()) // as in a new process
        constant->NewGUID();
    // Emptied after saving, so that the path in the loaded settings can come from the tree alone.
    automaton.GetStoreSettings() = {};
    automaton.LoadTVX(tree, rig.inputList, rig.outputList);
    automaton.DropDeadLinks();

    EXPECT_EQ(automaton.GetGateList().GetSize(), 26);
    // Seven matches the points in the two lists: four inputs and the button, the relay and the
    // lamp.
    EXPECT_EQ(automaton.GetStoreList().size(), 7U);
    EXPECT_EQ(Trace(rig), trace);
    EXPECT_EQ(ToXml(automaton), xml);
    EXPECT_THAT(xml, testing::HasSubstr("timme-keep-alert"));
}

TEST(Automaton, APanelReadsItsXmlForm)
{
    CQVPorteALARM saved;
    saved.SetBistable(3, true);
    // Above 2,147,483,647, so the value would come back wrong if it passed through a signed 32-bit
    // number.
    saved.SetTimeTrigger(4'000'000'000);
    saved.SetSubject("Intrusion");
    CQVConfigFile file;
    saved.SaveXML(file);
    CQVPorteALARM loaded;
    loaded.LoadXML(file);
    EXPECT_EQ(
        std::tuple(loaded.GetGUID(), loaded.GetBistable(2), loaded.GetBistable(3), loaded.GetTimeTrigger(), loaded.GetSubject()),
        std::tuple(saved.GetGUID(), false, true, 4'000'000'000U, "Intrusion"));
}

// Checks first that a refused link leaves the existing one in place, then that removing a gate or
// a point clears the links to it at both ends of the program.
TEST(Automaton, LinksDieWithWhatTheyName)
{
    Rig rig;
    CQVPorteBasic& source = rig.Add("OUI");
    CQVPorteBasic& both = rig.Add("XOR", 2);
    both.SetInputLink(0, source.GetOutput(0));
    // Refused without a trace: input 0 keeps the link to the source set just before.
    both.SetInputLink(0, &CQVIOAna0::Instance());
    EXPECT_EQ(rig.automaton.GetGateInputLink(both, 0), source.GetOutput(0)) << "an analog source does not fit";
    rig.automaton.SetOutputLink(source, 0, &rig.relay);
    rig.automaton.SetOutputLink(both, 0, &rig.relay);
    EXPECT_EQ(rig.automaton.FindOutputLinkedTo(source, 0), &rig.relay) << "a linked output is not taken over";

    rig.automaton.DeleteGate(&source);
    // The point itself lives on in the rig; being out of the list is what makes the link to it
    // dead at the next Rebuild.
    rig.inputList.Delete(&rig.inputs[1]);
    rig.automaton.Rebuild(rig.inputList, rig.outputList);
    EXPECT_FALSE(rig.relay.GetLink() || both.GetInput(0)->GetLink() || both.GetInput(1)->GetLink());
    rig.Run("11");
    EXPECT_TRUE(rig.relay.IsRawUndefined());
}

// The inverter turns 0, 1, 0, 1 ... into 1, 0, 1, 0 ..., twelve changes in all. The first two fall
// out of the history, and the ten left start with a 1 again.
TEST(Automaton, ItsThreadDrivesOutputsAndKeepsTheLastTenChanges)
{
    Rig rig;
    rig.automaton.SetOutputLink(rig.Add("NON"), 0, &rig.relay);
    ASSERT_TRUE(rig.automaton.Start());
    for (int value = 0; value < 12; ++value)
    {
        rig.inputs[0].SetRawValue(value % 2);
        // Waiting for the relay before the next value makes sure that the thread sees all twelve;
        // two quick changes could otherwise pass as none.
        ASSERT_TRUE(test::WaitUntil([&] { return !rig.relay.IsRawUndefined() && rig.relay.GetRawValue() != value % 2; }));
    }
    // Stopped before the history is read, so that nothing is added while the cursor walks.
    rig.automaton.Stop();

    std::string history;
    CQVRingCursor cursor;
    for (CQVBubbleIO change; rig.automaton.FindStore(rig.relay.GetGUID())->ReadNext(change, cursor);)
        history += std::to_string(change.GetIO()->value);
    EXPECT_EQ(history, "1010101010");
    EXPECT_FALSE(rig.automaton.FindStore(CQVIO1::Instance().GetGUID()));
}

// The clock stands still but where the test moves it, and nothing tells the automaton of that.
TEST(Automaton, ItsThreadSleepsUntilAPointChangesButCyclesWhileATimerRuns)
{
    // Declared before the rig, so the clock is in place before the automaton is built and until
    // after it is gone.
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    Rig rig;
    auto& delay = rig.Add<CQVPorteDELAI>("DELAI");
    delay.SetTime(1000);
    rig.automaton.SetOutputLink(delay, 0, &rig.relay);
    const auto relayIs = [&](int32_t value) { return !rig.relay.IsRawUndefined() && rig.relay.GetRawValue() == value; };
    ASSERT_TRUE(rig.automaton.Start());

    rig.inputs[0].SetRawValue(1);
    EXPECT_TRUE(test::WaitUntil([&] {
        // Time passes just here, 100 ms a poll, so the delay of 1000 ms needs about ten polls, and
        // the thread must look at the clock by itself.
        clock.Advance(std::chrono::milliseconds(100));
        return relayIs(1);
    })) << "a running timer is computed every cycle";
    // The clock no longer moves, so the relay can fall only because the change of the input woke
    // the thread.
    rig.inputs[0].SetRawValue(0);
    EXPECT_TRUE(test::WaitUntil([&] { return relayIs(0); })) << "a change wakes it";
    rig.automaton.Stop();
}

TEST(Automaton, ItsThreadReadsAPolledPointEveryCycle)
{
    // A calendar that counts how often it is asked. Both numbers are atomic because the
    // automaton's thread reads the value and counts while the test writes and compares.
    struct Source : CalendarSource
    {
        int32_t GetValueNow() const override
        {
            ++reads;
            return value;
        }
        std::atomic<int32_t> value{0};
        mutable std::atomic<int> reads{0};
    } source;
    CQVIOCalendar calendar;
    calendar.SetCalendar(&source);
    Rig rig;
    rig.inputList.Add(&calendar);
    rig.automaton.Rebuild(rig.inputList, rig.outputList);
    CQVPorteBasic& inverter = rig.Add("NON", 0);
    inverter.SetInputLink(0, &calendar);
    rig.automaton.SetOutputLink(inverter, 0, &rig.relay);
    ASSERT_TRUE(rig.automaton.Start());
    for (const int32_t value : {1, 0, 1})
    {
        source.value = value; // tells nobody
        EXPECT_TRUE(test::WaitUntil([&] { return !rig.relay.IsRawUndefined() && rig.relay.GetRawValue() == !value; }));
        // Three more reads with an unchanged value show that the thread did not go to sleep once
        // the relay had followed.
        const int seen = source.reads;
        EXPECT_TRUE(test::WaitUntil([&] { return source.reads >= seen + 3; })) << "it goes on reading after a change";
    }
    rig.automaton.Stop();
}

TEST(AlertGates, AMailAlertTakesThreePicturesAndWritesToContactsThatStillExist)
{
    test::TestApp app;
    CQVMail mail;
    CQVSMS sms;
    app.AddModule("CQVMail", mail);
    app.AddModule("CQVSMS", sms);
    Rig rig;
    std::vector<uint32_t> snapshotTicks;
    // Run moves the tick before it computes, so the tick noted here is that of the cycle asking
    // for the picture.
    app.SetRequestHandler([&](std::string_view, void* image) {
        snapshotTicks.push_back(rig.tick);
        static_cast<TLiveImage*>(image)->jpeg.AppendString("picture");
        return true;
    });

    Targets targets;
    CQVContact& guard = *targets.contacts.AddNew();
    guard.SetMail("guard@example.org");
    guard.SetPhone("+331");
    auto& gate = rig.Add<CQVPorteMAILALERT>("MAILALERT");
    gate.SetTime(1000);
    gate.SetVideo({1, 1});
    // The second entry names the guard again with neither mail nor SMS chosen, the third a contact
    // that is not in the list; only one entry is left after resolving.
    gate.GetContactList() = {{guard.GetGUID(), true, false}, {guard.GetGUID(), false, false}, {{9, 9}, true, true}};
    // Copied first, because RenewGUID changes the contact's own GUID and MoveReferences needs
    // both.
    const CQVGUID former = guard.GetGUID();
    rig.automaton.MoveReferences(former, guard.RenewGUID());
    rig.automaton.ResolveTargets(targets);
    EXPECT_EQ(gate.GetContactList().size(), 1U);

    rig.automaton.Reset();
    rig.Run("0", 10);
    rig.tick = 0;
    rig.Run("1", 300);
    // The input rises at tick 10 with the first picture, the second follows 500 ms later, and the
    // third 1030 ms after the rise: the set 1000 ms and three cycles. The guard's phone gets
    // nothing, as the entry left asks for mail alone.
    EXPECT_THAT(snapshotTicks, ElementsAre(10, 510, 1040));
    EXPECT_EQ(std::pair(mail.GetQueuedCount(), sms.GetQueuedCount()), std::pair(size_t{1}, size_t{0}));
}

// An SMS carries the text alone, but the subject names it wherever it is lost.
TEST(AlertGates, AnSMSIsNamedByItsAlertsSubject)
{
    struct Alert : AlertMessage
    {
        using AlertMessage::QueueMessages;
    };
    test::TestApp app;
    const test::LogCapture log;
    CQVSMS sms;
    app.AddModule("CQVSMS", sms);
    CQVListContact contacts;
    CQVContact& guard = *contacts.AddNew();
    guard.SetPhone("+331");
    std::array<Alert, 2> alerts;
    for (auto& [alert, subject] : {std::pair{&alerts[0], "Door"}, {&alerts[1], "Gate"}})
    {
        alert->SetSubject(subject);
        alert->GetContactList() = {{guard.GetGUID(), false, true}};
        alert->ResolveContacts(contacts);
    }
    sms.Start();
    // Ten alerts from "Door", then twenty from "Gate". The queue keeps ten and drops the oldest:
    // first the ten of "Door", then the first ten of "Gate", so that ten of "Gate" are unsent at
    // Stop.
    for (size_t alert = 0; alert < 30; ++alert)
        alerts[alert < 10 ? 0 : 1].QueueMessages({});
    sms.Stop();
    EXPECT_EQ(log.Count("queue full, 20 alert(s) dropped : 'Door' (10), 'Gate' (10)"), 1u) << log.Text();
    EXPECT_EQ(log.Count("10 message(s) still unsent : 'Gate' (10)"), 1u);
}

// The defaults are stored in the language of the day the gate was made, and read in the language of the day.
TEST(AlertGates, ADefaultSubjectSpeaksTheCurrentLanguageAndIsStoredAsItWas)
{
    test::TestApp app;
    CQVDico& dictionary = app.GetDictionary();
    dictionary.Parse("[sujet];[subject];;;;[Betreff]\n[message];[message];;;;[Nachricht]\n");
    dictionary.SetLanguage("EN");
    Rig rig;
    auto& mail = rig.Add<CQVPorteMAILALERT>("MAILALERT");
    auto& panel = rig.Add<CQVPorteALARM>("ALARM");
    mail.SetMessage("Porte forcée");

    dictionary.SetLanguage("DE");
    EXPECT_EQ(mail.GetSubject() + panel.GetSubject() + panel.GetMessage(), "[Betreff][Betreff][Nachricht]");
    EXPECT_EQ(mail.GetMessage(), "Porte forcée");
    // Storing the translated default must not turn it into a text of its own: the XML still holds
    // the English form, and the subject still follows the switch to French below.
    mail.SetSubject(mail.GetSubject()); // a page that stores what it showed
    panel.SetMessage("Alarme");
    const test::TempDir folder;
    CQVConfigFile file;
    rig.automaton.SaveXML(file);
    ASSERT_TRUE(file.Save(folder.Path("program.xml")));
    const std::string xml = test::ReadFile(folder.Path("program.xml"));
    EXPECT_NE(xml.find("[subject]"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("[Betreff]"), std::string::npos) << xml;

    dictionary.SetLanguage("FR");
    EXPECT_EQ(mail.GetSubject() + panel.GetMessage(), "[sujet]Alarme");
    mail.SetSubject("Intrusion");
    dictionary.SetLanguage("EN");
    EXPECT_EQ(mail.GetSubject(), "Intrusion");
}

TEST(AlertGates, AReceivingCentreHearsTheStartAndTheEndOfEvenTheShortestEvent)
{
    Rig rig;
    Targets targets;
    const CQVAlarm& link = *targets.alarms.AddNew();
    auto& gate = rig.Add<CQVPorteTELEALERT>("TELEALERT");
    gate.SetAlarm(link.GetGUID());
    gate.GetAlarmEvent().SetSetCode("BA");
    gate.GetAlarmEvent().SetResetCode("BR");
    rig.automaton.ResolveTargets(targets);
    rig.automaton.Reset();

    // Returns how many messages are queued just before the input falls and ten cycles after.
    const auto pulse = [&](int cycles) {
        rig.Run("0", 10);
        rig.Run("1", cycles);
        const size_t whileHeld = link.GetQueuedCount();
        rig.Run("0", 10);
        return std::pair(whileHeld, link.GetQueuedCount());
    };
    EXPECT_EQ(pulse(50), std::pair(size_t{1}, size_t{2}));
    // This rise comes 700 ms after the first one, and neither its start nor its end is queued.
    EXPECT_EQ(pulse(50).second, 2U) << "locked out";
    rig.Run("0", 500);
    // The 5 s at rest have ended the lockout. An input high for a single cycle still adds two
    // messages, its start and its end.
    EXPECT_EQ(pulse(1).second, 4U);
}
