/*
 * Runs input and output points cycle by cycle and checks what crosses between their raw side and
 * the logical value that gates see. Trace writes the raw side and records the logical value, while
 * Drive goes the other way, from a linked source out to the raw side. Both keep the order ReadIn,
 * then the gates' turn, then WriteOut, because pulses end and outputs act at set places in that
 * cycle. Targets logs the calls of acting outputs in one string, so a missing, extra or misplaced
 * call shows as a text difference. The remaining tests cover names, saved settings and lists.
 */
#include "Bubble/IO/QVEventInputs.h"
#include "Bubble/IO/QVListIO.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

#include <gtest/gtest.h>

// The outputs only hand these on.
class CQVPTZPosition
{
};
class CQVPTZRondeVCam
{
};

namespace
{

// One cycle a letter: '0' and '1' write the raw side first. Gives the logical values that the gates would see.
std::string Trace(CQVIOLogic& input, std::string_view writes)
{
    std::string seen;
    for (const char write : writes)
    {
        if (write != '.')
            input.SetRawValue(write - '0');
        // The value is sampled between ReadIn and WriteOut, where gates would read it. A '.'
        // leaves the raw side alone, so it shows what the point does by itself.
        input.ReadIn();
        seen += std::to_string(input.GetValue());
        input.WriteOut();
    }
    return seen;
}

// One cycle a letter, with the output linked to a source that is '0', '1' or undefined ('?').
void Drive(CQVIOLogic& output, std::string_view levels)
{
    CQVIOLogic source;
    output.SetLink(&source);
    for (const char level : levels)
    {
        source.SetValue(level == '1');
        // The flag is written for every level and after the value, so a '?' does not linger into
        // the next cycle.
        source.SetUndefined(level == '?');
        output.ReadIn();
        output.RefreshFromLink();
        output.WriteOut();
    }
    // The source dies with this call, so the link must go first. No refresh follows, and the
    // output keeps the state of its last cycle for the caller to check.
    output.SetLink(nullptr);
}

TEST(IOPoints, ValuesCrossBetweenTheSidesThroughThePolarity)
{
    // ReadIn returns whether the logical side changed. Here the first raw 0 counts because the
    // point was undefined, and a second read of the same 0 does not.
    CQVIOLogic point;
    EXPECT_TRUE(point.IsUndefined() && point.IsRawUndefined());
    EXPECT_FALSE(point.ReadIn());
    point.SetRawValue(0);
    EXPECT_TRUE(point.ReadIn()) << "becoming defined is a change";
    EXPECT_FALSE(point.ReadIn());

    CQVInputLogic input;
    // Normally open passes the number itself, so 5 stays 5. Normally closed inverts it to a plain
    // 0 or 1: 5 gives 0, and 0 gives 1.
    EXPECT_EQ(Trace(input, "5.0"), "550");
    input.SetNormallyOpen(false);
    EXPECT_EQ(Trace(input, "5.0"), "001");

    CQVOutputLogic relay;
    relay.SetNormallyOpen(false);
    Drive(relay, "0");
    EXPECT_EQ(relay.GetRawValue(), 1);
    EXPECT_FALSE(relay.IsRawUndefined());
    // Polarity inverts a defined level only: an undefined source must not come out as a raw 0 or
    // 1.
    Drive(relay, "?");
    EXPECT_TRUE(relay.IsRawUndefined());
}

TEST(IOPoints, PulsesLastOneCycleAndStatesStay)
{
    CQVInputLogicMono pulse;
    // Each '1' lasts for its own cycle, so two in a row read as 1 1, and each '.' reads 0 without
    // any raw 0 being written.
    EXPECT_EQ(Trace(pulse, "1.11."), "10110");
    pulse.SetRawValue(1);
    pulse.ReadIn();
    pulse.SetRawValue(1);
    EXPECT_TRUE(pulse.WriteOut());
    EXPECT_FALSE(pulse.ReadIn()) << "a second pulse in the same cycle is absorbed";
    pulse.SetNormallyOpen(false);
    // With inverted polarity the point rests at 1 and the pulse is a single 0.
    EXPECT_EQ(Trace(pulse, ".1.."), "1011");

    CQVInputVirtual button;
    CQVInputLinked linked;
    CQVIOACIC acic;
    // A state answers "1.0" with 110, a pulse with 100. By default the button holds its state and
    // the other two pulse; the settings below swap all three, and for the acic point the event
    // type alone decides.
    EXPECT_EQ(Trace(button, "1.0") + Trace(linked, "1.0") + Trace(acic, "1.0"), "110100100");
    button.SetBistable(false);
    linked.SetBistable(true);
    acic.SetEventType(2);
    EXPECT_EQ(Trace(button, "1.0") + Trace(linked, "1.0") + Trace(acic, "1.0"), "100110110");

    // Unlike the logic pulse above, an amount written after ReadIn is not lost: the 6 survives
    // WriteOut, is read in the next cycle, and only then gives way to 0.
    CQVInputAnalogicMono counter;
    counter.SetRawValue(5);
    counter.ReadIn();
    counter.SetRawValue(6);
    EXPECT_FALSE(counter.WriteOut()) << "an amount that no cycle has seen stays";
    counter.ReadIn();
    EXPECT_TRUE(counter.WriteOut());
    EXPECT_EQ(counter.GetValue(), 6);
    counter.ReadIn();
    EXPECT_EQ(counter.GetValue(), 0);
}

TEST(IOPoints, Links)
{
    CQVOutputLogic output;
    output.SetLink(&CQVIO1::Instance());
    output.RefreshFromLink();
    EXPECT_EQ(std::pair(output.GetValue(), output.IsUndefined()), std::pair(1, false));
    // Removing the link leaves the last value, 1, in place and only marks it undefined, so the
    // value alone does not tell whether a link exists.
    output.SetLink(nullptr);
    output.RefreshFromLink();
    EXPECT_EQ(std::pair(output.GetValue(), output.IsUndefined()), std::pair(1, true));
    output.SetLink(&CQVIOAna0::Instance());
    output.RefreshFromLink();
    EXPECT_EQ(std::pair(output.GetValue(), output.IsUndefined()), std::pair(1, false));

    CQVInputAnalogic gauge;
    // 2 to the power of 40 does not fit in 32 bits, so a narrowing at any step of the copy would
    // show.
    gauge.SetValue(1LL << 40);
    CQVOutputAnalogic display;
    display.CopyValue(gauge);
    EXPECT_TRUE(display.WriteOut());
    EXPECT_EQ(display.GetRawValue(), 1LL << 40);

    // A configurable point starts as an input, and a linked level then never reaches its raw side.
    // Switching it back to input must also drop the link that it had as an output.
    CQVIOLogicConfigurable contact;
    Drive(contact, "1");
    EXPECT_TRUE(contact.IsRawUndefined());
    contact.SetUsageInput(false);
    Drive(contact, "1");
    EXPECT_EQ(contact.GetRawValue(), 1);
    contact.SetLink(&output);
    contact.SetUsageInput(true);
    EXPECT_EQ(contact.GetLink(), nullptr);
}

struct Targets : DeviceSwitch, PTZControl, CalendarSource
{
    void StartDevice(CQVFluxBasic*) override { calls += "start "; }
    void StopDevice() override { calls += "stop "; }
    void GotoPreset(CQVPTZPosition*) override { calls += "preset "; }
    void SelectTour(CQVPTZRondeVCam* tour) override
    {
        calls += "tour ";
        current = tour;
    }
    CQVPTZRondeVCam* GetCurrentTour() const override { return current; }
    int32_t GetValueNow() const override { return -1; }

    std::string calls;
    CQVPTZRondeVCam* current = nullptr;
};

TEST(IOPoints, ActingOutputsActOnceAnEdgeWhateverTheirPolarity)
{
    for (const bool normallyOpen : {true, false})
    {
        CQVOutputLogicAction action;
        CQVIODeviceConnect connect;
        CQVIOPreposition preset;
        CQVIORonde guardTour;
        const std::array<CQVIOLogic*, 4> outputs{&action, &connect, &preset, &guardTour};
        for (CQVIOLogic* output : outputs)
        {
            // Both polarities must yield the same calls, since the outputs act on the logical edge
            // and not on the raw level.
            output->SetNormallyOpen(normallyOpen);
            Drive(*output, "010"); // no target yet
        }

        Targets targets;
        CQVPTZPosition position;
        CQVPTZRondeVCam tour;
        action.SetAction([&] { targets.calls += "action "; });
        connect.SetDevice(&targets);
        preset.SetTarget(&targets, &position);
        guardTour.SetTarget(&targets, &tour);
        // The rises at the third and eighth letters each trigger the action and the preset; the
        // repeated 1s add nothing. The device also stops at the fall between them, but neither the
        // first 0 after '?' nor the final '?' stops it. The tour is already current at the second
        // rise, so it is selected once.
        for (CQVIOLogic* output : outputs)
            Drive(*output, "?0111001?");
        EXPECT_EQ(targets.calls, "action action start stop start preset preset tour ");
    }
}

// Unlinked, the point reads as its device runs, from the first cycle on, and leaves the device alone; a gate drives it.
TEST(IOPoints, ADeviceConnectionReadsAsItsDeviceRunsUntilAGateDrivesIt)
{
    Targets device;
    CQVIODeviceConnect connect;
    connect.SetDevice(&device);
    // No link is set here, so the value read can come only from the reported state of the device.
    const auto cycle = [&] {
        connect.ReadIn();
        connect.RefreshFromLink();
        connect.WriteOut();
        return connect.IsUndefined() ? '?' : static_cast<char>('0' + connect.GetValue());
    };
    EXPECT_EQ(cycle(), '0');
    // This reports the device's state to the point; it is not a request to start, hence the empty
    // call log below.
    connect.SetDeviceStarted(true);
    EXPECT_EQ(cycle(), '1');
    EXPECT_FALSE(connect.IsRawUndefined());
    connect.SetDeviceStarted(false);
    EXPECT_EQ(cycle(), '0');
    EXPECT_EQ(device.calls, "");

    Drive(connect, "1");
    EXPECT_EQ(device.calls, "start ");
}

TEST(IOPoints, ACalendarOutsideItsRangesReadsAsOn)
{
    const Targets calendar;
    CQVIOCalendar input;
    EXPECT_FALSE(input.ReadIn());
    input.SetCalendar(&calendar);
    // The calendar's -1 arrives unchanged, not reduced to 0 or 1.
    EXPECT_EQ(Trace(input, "."), "-1");
}

template <class Input>
std::string Keywords(std::initializer_list<int> types)
{
    std::string keywords;
    // One input serves all the types, so each keyword must depend on the current type and not on
    // the one before.
    for (Input input; const int type : types)
    {
        input.SetEventType(type);
        keywords += input.GetTypeName() + " ";
    }
    return keywords;
}

TEST(IOPoints, Names)
{
    CQVInputLogic door;
    EXPECT_EQ(door.GetFullName(), "input");
    door.SetName("Door");
    door.SetOwnerName("Hall");
    EXPECT_EQ(door.GetFullName(), "input.\"Door\".'Hall'");

    EXPECT_EQ(Keywords<CQVIOACIC>({0, 1, 6, 7}), "acic.undefined acic.motiondetection acic.test acic.undefined ");
    // These types are single bits: 768 is 256 + 512, and a combination has no keyword of its own.
    EXPECT_EQ(Keywords<CQVIOBoschTD>({128, 256, 768, 32768}),
              "bosch.undefined bosch.referencecheck bosch.undefined bosch.motion ");
    EXPECT_EQ(Keywords<CQVIOCanonIF>({-1, 1, 5}), "canon.undefined canon.movingobject canon.crossingdetection ");
    // Out of range, this kind and the quorvane one give their bare prefix, where the kinds above
    // give "undefined".
    EXPECT_EQ(Keywords<CQVIOAxisPD>({-1, 0, 3, 4}), "axis axis.intrusion axis.conditional axis ");
    EXPECT_EQ(Keywords<CQVIOQuorvane>({0, 4, 5}), "quorvane.facedetection quorvane.conditional quorvane ");
    EXPECT_EQ(Keywords<CQVIOSafeZone>({1}), "digitalbarriers.zone-crossing ");
    EXPECT_EQ(Keywords<CQVIOTicketCaisse>({0, 3, 26, 27}), "ticket ticket.price.permanentchange ticket.free ticket.undefined ");
}

// Checks the common settings and those that `same` compares, through the tree and through XML.
template <class Point>
void ExpectRoundTrip(Point& point, const char* ownLeaf, const std::function<bool(const Point&)>& same)
{
    // The caller's point is changed too: it stays named and normally closed afterwards.
    point.SetName("Gate");
    point.SetNormallyOpen(false);
    CQVTVX tree;
    CQVConfigFile file;
    point.SaveTVX(tree);
    point.SaveXML(file);
    int32_t leaf = 0;
    EXPECT_TRUE(tree.GetInt(ownLeaf, leaf) && tree.GetInt("TYPE_NO", leaf)) << ownLeaf;

    std::array<Point, 2> loaded;
    loaded[0].LoadTVX(tree);
    loaded[1].LoadXML(file);
    for (const Point& copy : loaded)
    {
        EXPECT_EQ(copy.GetGUID(), point.GetGUID());
        EXPECT_EQ(copy.GetFullName(), point.GetFullName());
        EXPECT_TRUE(copy.IsNormallyClosed() && same(copy)) << ownLeaf;
    }
}

TEST(IOPoints, SettingsSurviveSavingAndCopying)
{
    CQVInputVirtual button;
    button.SetBistable(false);
    // The template argument must be spelled out, because a lambda does not let the compiler deduce
    // the type inside std::function.
    ExpectRoundTrip<CQVInputVirtual>(button, "BISTABLE", [](const auto& copy) { return !copy.IsBistable(); });
    CQVInputVirtual edited;
    edited.CopySettings(button);
    EXPECT_TRUE(edited.GetGUID() == button.GetGUID() && edited.IsNormallyClosed() && !edited.IsBistable());

    CQVInputLinked linked;
    linked.SetLinkID("zone 4");
    // Each setting is moved off its default before saving, or a load that did nothing would pass.
    linked.SetBistable(true);
    ExpectRoundTrip<CQVInputLinked>(linked, "BISTABLE",
                                    [](const auto& copy) { return copy.IsBistable() && copy.GetLinkID() == "zone 4"; });

    CQVIOSafeZone zone;
    zone.SetEventType(2);
    ExpectRoundTrip<CQVIOSafeZone>(zone, "SAFEZONE_TYPE", [](const auto& copy) { return copy.GetEventType() == 2; });

    CQVIOLogicConfigurable contact;
    contact.SetUsageInput(false);
    ExpectRoundTrip<CQVIOLogicConfigurable>(contact, "USAGE_INPUT", [](const auto& copy) { return copy.IsOutput(); });
    // A missing usage leaf brings back the default, input, while the polarity keeps the normally
    // closed state left by ExpectRoundTrip.
    CQVTVX empty;
    contact.LoadTVX(empty);
    EXPECT_TRUE(contact.IsInput() && contact.IsNormallyClosed());
}

TEST(IOPoints, VirtualListsReplaceTheirBranchesAndTheirPoints)
{
    CQVListInputVirtual inputs;
    CQVListOutputVirtual outputs;
    inputs.AddNew();
    const CQVGUID second = inputs.AddNew()->GetGUID();
    const CQVGUID output = outputs.AddNew()->GetGUID();
    CQVTVX tree;
    inputs.SaveTVX(tree);
    outputs.SaveTVX(tree);
    // Saving the inputs again must replace their own branch, giving two points and not four, and
    // must leave the outputs' branch alone.
    inputs.SaveTVX(tree);

    // Loading replaces the list, so this third point must vanish. The outputs are emptied first so
    // that theirs can come only from the tree.
    const CQVGUID unsaved = inputs.AddNew()->GetGUID();
    outputs.DeleteAll();
    inputs.LoadTVX(tree);
    outputs.LoadTVX(tree);
    ASSERT_EQ(inputs.GetSize(), 2);
    EXPECT_EQ(inputs.FindByGUID(second), inputs.GetAt(1));
    EXPECT_EQ(inputs.FindByGUID(unsaved), nullptr);
    EXPECT_NE(outputs.FindByGUID(output), nullptr);
}

} // namespace
