/*
 * Checks the gates by feeding them inputs cycle by cycle through a Rig and comparing their outputs
 * with tables or with the number of cycles a change takes. CyclesUntil counts from 0, so a result
 * of 3 means that the fourth cycle shows the value, and -1 that none did within the limit. State
 * lives in the gates and the rig's inputs, so steps within one test build on those before, and Run
 * leaves inputs beyond its string as they were.
 */
#include "Automaton/Gates/QVPorteALARM.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/Gates/QVPorteCOMPTAGE.h"
#include "Rig.h"
#include "System/Text/Text.h"
#include "support/App/TestApp.h"

using testing::ElementsAre;

TEST(Gates, FollowTheirTruthAndTimeTables)
{
    struct Case
    {
        const char* keyword;
        const char* inputs; // one word a cycle
        const char* output;
        int outputIndex = 0;
    };
    // A 1 beside an undefined input settles OU, while a 0 beside one leaves ET undefined. With
    // both inputs at 1, RS goes to 0. For BASCULE and FRONTM a 1 is no rise in the first cycle or
    // after an undefined one.
    const Case cases[] = {
        {"OUI", "0 1 ? 5", "01?5"},
        {"NON", "0 1 ? 5", "10?0"},
        {"OU", "00 01 1? 0? 20 2?", "011?2?"},
        {"ET", "11 01 0? 1?", "10??"},
        {"XOR", "00 01 11 1?", "010?"},
        {"MUX", "010 110 11? ?11 011 200", "10??11"},
        {"DEMUX", "01 11 0? ?1 01 20", "10??11"},
        {"DEMUX", "01 11 0? ?1", "010?", 1},
        {"RS", "?? 10 00 ?? 11 10 01", "0111010"},
        {"BASCULE", "1 0 1 1 0 ? 1 0 1", "001111110"},
        {"FRONTM", "1 0 1 1 0 ? 1", "0010000"},
        {"FRONTD", "0 1 0 0 1 ? 0", "0010000"},
        {"FRONTMD", "0 1 1 1 0 0 0", "?010010"},
        {"PTZSELECTION", "0 1 1 0 1", "01001"},
        {"DELAI", "1 1 ? 1 1 1 1 1 0", "000000110"}, // 30 ms
        {"TEMPO", "0 1 0 0 0 0 1 0 1 1 1 1 ? 0", "011110111101?0"},
    };
    for (const Case& expected : cases)
    {
        // The length of the first word also tells how many inputs to link.
        const std::vector<std::string> cycles = SplitString(expected.inputs, " ");
        Rig rig;
        CQVPorteBasic& gate = rig.Add(expected.keyword, static_cast<int>(cycles[0].size()));
        if (auto* timer = dynamic_cast<CQVPorteTimer*>(&gate))
            timer->SetTime(30);
        // The same table twice: the second run fails if Reset leaves a latch, an edge or a timer
        // behind.
        for (const char* run : {"first run", "after a reset"})
        {
            rig.automaton.Reset();
            std::string trace;
            for (const std::string& values : cycles)
            {
                rig.Run(values);
                trace += Rig::Read(gate.GetOutput(expected.outputIndex));
            }
            EXPECT_EQ(trace, expected.output) << expected.keyword << ", " << run;
        }
    }
}

// The source shows the 1 in cycle 0 and the gate behind it in cycle 1, whichever was added first.
// Without the delay, a source computed first would give 0.
TEST(Gates, EveryLinkIsOneCycleLateWhateverTheOrder)
{
    for (const bool sourceFirst : {true, false})
    {
        Rig rig;
        CQVPorteBasic& first = rig.Add("OUI");
        CQVPorteBasic& second = rig.Add("OUI");
        CQVPorteBasic& last = sourceFirst ? second : first;
        last.SetInputLink(0, (sourceFirst ? first : second).GetOutput(0));
        rig.automaton.SetOutputLink(last, 0, &rig.relay);
        // Lets the 0 pass through both gates first, so that the count starts from a settled chain.
        rig.Run("0", 3);
        EXPECT_EQ(rig.CyclesUntil(&rig.relay, '1', "1"), 1);
        EXPECT_EQ(rig.relay.GetRawValue(), 1);
    }
}

TEST(CalendarGate, PulsesOnceAndLocksOutForFiveSeconds)
{
    for (const auto& [secondRiseMs, accepted] : {std::pair{5040, false}, {5050, true}})
    {
        Rig rig;
        const CQVIOBasic* output = rig.Add("TEMPOCALENDRIER").GetOutput(0);
        rig.automaton.Reset();
        rig.Run("0", 10);
        const uint32_t firstRise = rig.tick;
        EXPECT_EQ(rig.CyclesUntil(output, '1', "1"), 3);
        EXPECT_EQ(rig.CyclesUntil(output, '0', "0"), 100);
        // The two waits before took 4 and 101 cycles, so 1050 ms have gone. For 5040 this runs 399
        // more, and the next rise comes exactly 5040 ms after the first.
        rig.Run("0", (secondRiseMs - static_cast<int>(rig.tick - firstRise)) / 10);
        // A refused rise is not made up for: the input stays high for 10 s, well past the lockout,
        // and still nothing comes.
        EXPECT_EQ(rig.CyclesUntil(output, '1', "1"), accepted ? 3 : -1);
    }
}

// The calls build on each other: a trigger let go after 1.5 s of the 2 s gives nothing, nor does a
// calendar that turns true once the time is over with the trigger still held. After a release, the
// full time counts again: 200 cycles and three more.
TEST(CalendarGate, NeedsTheTriggerHeldAndTheCalendarTrueAtThatMoment)
{
    Rig rig;
    auto& gate = rig.Add<CQVPorteTEMPOCALENDRIER>("TEMPOCALENDRIER", 2);
    gate.SetTime(2000);
    rig.automaton.Reset();
    const auto alertAfter = [&](std::string_view values, int limit) {
        return rig.CyclesUntil(gate.GetOutput(0), '1', values, limit);
    };
    EXPECT_EQ(alertAfter("11", 150), -1);
    EXPECT_EQ(alertAfter("01", 10), -1);
    EXPECT_EQ(alertAfter("10", 300), -1);
    EXPECT_EQ(alertAfter("11", 300), -1);
    EXPECT_EQ(alertAfter("01", 10), -1);
    EXPECT_EQ(alertAfter("11", 300), 203);
}

// The second input carries the edge and the first acknowledges. With the third undefined, no edge
// is latched.
TEST(EventGate, LatchesTheChosenEdgeUntilItIsAcknowledged)
{
    using Rule = CQVPorteEVENT::Rule;
    struct Case
    {
        Rule rule;
        const char* before;
        const char* after;
        int cycles;
    };
    for (const Case& expected : {Case{Rule::RisingEdge, "001", "011", 5},
                                 {Rule::FallingEdge, "011", "001", 5},
                                 {Rule::FallingEdge, "001", "011", -1},
                                 {Rule::BothEdges, "011", "001", 6},
                                 {Rule::RisingEdge, "00?", "01?", -1}})
    {
        Rig rig;
        auto& gate = rig.Add<CQVPorteEVENT>("EVENT", 3);
        gate.SetRule(expected.rule);
        rig.automaton.Reset();
        rig.Run(expected.before, 10);
        EXPECT_EQ(rig.CyclesUntil(gate.GetOutput(0), '1', expected.after), expected.cycles);
        // Sets the first input alone, so the other two keep their values; the latch has to hold
        // for 2 s without a new edge.
        rig.Run("0", 200);
        EXPECT_EQ(Rig::Read(gate.GetOutput(0)), expected.cycles < 0 ? '0' : '1');
        rig.Run("1");
        // The acknowledged event stays gone once the first input is back at 0, since the edge
        // itself did not come again.
        EXPECT_EQ(rig.CyclesUntil(gate.GetOutput(0), '1', "0"), -1);
    }
}

// With the reset undefined or 1, a total is just the present value; with 0, the value is added to
// it. Output 0 is the sum of both totals one cycle late: after totals of 3 and 6 it shows 9 in the
// next cycle, when the reset has already put them back to 1 and 2.
TEST(CountingGate, AccumulatesOnlyWhileItsResetIsDefinedAndZero)
{
    Rig rig;
    std::array<CQVInputAnalogicMono, 2> counters;
    CQVPorteBasic& gate = rig.Add("COMPTAGE");
    for (int index = 0; index < 2; ++index)
    {
        rig.inputList.Add(&counters[index]);
        gate.SetInputLink(1 + 2 * index * CQVPorteCOMPTAGE::kGroupSize, &counters[index]);
    }
    rig.automaton.Rebuild(rig.inputList, rig.outputList);

    std::vector<std::string> sums;
    for (const char* reset : {"?", "?", "0", "0", "1", "0"})
    {
        counters[0].SetRawValue(1);
        counters[1].SetRawValue(2);
        rig.Run(reset);
        // Three characters make one string. Read shows a value as a single digit, so this works
        // for sums up to 9.
        sums.push_back({Rig::Read(gate.GetOutput(2)), Rig::Read(gate.GetOutput(4)), Rig::Read(gate.GetOutput(0))});
    }
    EXPECT_THAT(sums, ElementsAre("12?", "123", "243", "366", "129", "243"));
}

TEST(AlarmPanel, ArmsAlarmsAndDisarmsWithOneAuditLineEach)
{
    test::TestApp app;
    Rig rig; // calendar, push button, key switch, detector
    auto& panel = rig.Add<CQVPorteALARM>("ALARM", 3);
    panel.SetName("Hall");
    // The last of 32 detector inputs in a row, linked by hand because Add linked just the first
    // three.
    panel.SetInputLink(CQVPorteALARM::kFirstDetector + 31, &rig.inputs[3]);
    panel.SetTimeActivation(1000);
    panel.SetTimeTrigger(2000);
    rig.automaton.Reset();
    panel.SetBistable(1, true);

    // Kept between calls of play, so that each returns only the events its own steps caused.
    size_t seen = 0;
    const auto play = [&](std::initializer_list<std::pair<const char*, int>> steps) {
        for (const auto& [values, cycles] : steps)
            rig.Run(values, cycles);
        std::vector<int> events;
        for (const auto audits = app.GetAudits(); seen < audits.size(); ++seen)
        {
            EXPECT_THAT(audits[seen].texts, ElementsAre("Hall"));
            events.push_back(static_cast<int>(audits[seen].event));
        }
        return events;
    };

    // A calendar period that is already running does not arm; a held button is one command; the arming delay ignores detectors.
    EXPECT_THAT(play({{"1000", 20}, {"1001", 400}, {"1101", 50}, {"1000", 400}}), ElementsAre(301));
    // The detector starts the 2000 ms before the alarm; the button comes after 155 cycles, or 1550
    // ms, and so no 303 appears.
    EXPECT_THAT(play({{"1001", 5}, {"1000", 150}, {"1100", 300}}), ElementsAre(302)) << "disarmed in time";
    // The key is held 1500 ms, past the arming delay of 1000 ms, before the detector fires; nobody
    // disarms, and the alarm follows.
    EXPECT_THAT(play({{"1010", 150}, {"1011", 5}, {"1010", 600}}), ElementsAre(301, 303));
    EXPECT_EQ(Rig::Read(panel.GetOutput(34)), '1');
    EXPECT_THAT(play({{"1000", 30}}), ElementsAre(302));
    EXPECT_EQ(Rig::Read(panel.GetOutput(34)), '0');
    // Here the calendar does rise after having been 0, so it arms, and its fall disarms.
    EXPECT_THAT(play({{"0000", 30}, {"1000", 30}, {"0000", 30}}), ElementsAre(301, 302));
}
