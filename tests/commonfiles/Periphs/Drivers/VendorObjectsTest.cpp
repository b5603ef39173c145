/*
 * Runs device objects of several vendors against a small HTTP server that plays the camera, and
 * judges them by the requests that server logs and by the state the objects reach. A test adds a
 * device by type code, points it at the server's port on loopback, starts its PTZ manager or its
 * contacts module, then waits on a condition rather than for a fixed time. The reply handlers read
 * flags that the test body changes meanwhile, hence the atomics. The contact tests run from a
 * table, one row per vendor, each with its own reply function.
 */
#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Drivers/Canon/QVPTZCanonCxx.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "VendorTest.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

// The list of devices belongs to the fixture, while each test's camera is a local of its body and
// goes first. That is why the tests stop their device or module before they end.
class VendorObjects : public testing::Test
{
protected:
    // Neither starts the device nor creates its objects; the caller does that. The reference stays
    // good as long as the list holds the device.
    CQVPeriphBasic& Add(PeriphType type, test::HttpCamera& camera)
    {
        CQVPeriphBasic* device = devices.Add(test::Create(type));
        device->SetAddress("127.0.0.1");
        device->SetPort(camera.Port());
        return *device;
    }

    // Its PTZ manager, once it runs; null without one.
    static CQVPTZBasic* StartWithManager(CQVPeriphBasic& device)
    {
        // The manager is asked for after the start and may still be coming up, hence the wait. One
        // that does not run in time gives null too, so a caller's single null check covers both
        // cases.
        device.StartDevice();
        CQVPTZBasic* manager = device.GetPTZ();
        return manager && test::WaitUntil([&] { return manager->IsStarted(); }) ? manager : nullptr;
    }

    // The second channel of an M7014 video server, which keeps its presets by name on the server, running with one preset "Quai
    // 2".
    struct TChannel
    {
        // The manager and the preset are both null when the manager did not start. Otherwise the
        // preset belongs to the manager, which took it over in AddPosition.
        CQVPeriphBasic& device;
        CQVPTZBasic* manager;
        CQVPTZPosition* preset;
    };
    // Just the channel is started, not the server it hangs from, so a test has to stop
    // `channel.device` and nothing else.
    TChannel StartServerChannel(test::HttpCamera& camera)
    {
        CQVPeriphBasic& server = Add(0x02010013, camera);
        server.CreateObjects(true);
        // Index 1 counts from zero: this channel shows as `camera=2` in the requests the tests
        // expect.
        CQVPeriphBasic& channel = *server.GetChildList()->GetAt(1);
        // Add gave the address and port to the server alone; the channel needs its own copy before
        // it starts.
        channel.CopyConnection(server);
        CQVPTZBasic* manager = StartWithManager(channel);
        if (!manager)
            return {channel, nullptr, nullptr};
        // Named before it is handed over: the tests expect the camera to hear
        // `setserverpresetname=Quai%202` with no further call.
        auto named = std::make_unique<CQVPTZPosition>();
        named->SetName("Quai 2");
        return {channel, manager, manager->AddPosition(std::move(named))};
    }

    CQVListPeriphBasic devices{GetDeviceFactory()};
};

TEST_F(VendorObjects, AxisContactsFollowTheCameraAndDriveIt)
{
    // What the camera reports for input 1, changed by the test while the handler reads it. Input 2
    // stays at 0 throughout, so a mix-up of the two would show.
    std::atomic<int> first{1};
    test::HttpCamera camera([&](const std::string& target, const std::string& /*header*/) {
        if (target.ends_with("check=1"))
            return test::HttpCamera::Reply("input1=" + std::to_string(first.load()) + "\r\n");
        if (target.ends_with("check=2"))
            return test::HttpCamera::Reply("input2=0\r\n");
        return test::HttpCamera::Reply("OK\r\n");
    });
    CQVPeriphBasic& device = Add(0x0101003b, camera); // an M1054: two inputs, two outputs
    CQVModuleIOBasic* module = device.CreateModuleIO();
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->GetInputs().size(), 2u);
    module->Start();
    ASSERT_TRUE(test::WaitUntil([&] { return module->GetInputs()[0]->GetRawValue() == 1; }));
    EXPECT_EQ(module->GetInputs()[1]->GetRawValue(), 0);
    // A second value proves that the module goes on polling and did not merely read the contacts
    // once at its start.
    first = 0;
    ASSERT_TRUE(test::WaitUntil([&] { return module->GetInputs()[0]->GetRawValue() == 0; }));

    // Index 1 is the camera's output 2. A value of 1 goes out as `2:/` and a value of 0 as `2:\`,
    // the backslash being doubled in the source only.
    module->GetOutputs()[1]->SetRawValue(1);
    ASSERT_TRUE(camera.WaitToHear("/axis-cgi/io/output.cgi?action=2:/"));
    module->GetOutputs()[1]->SetRawValue(0);
    ASSERT_TRUE(camera.WaitToHear("/axis-cgi/io/output.cgi?action=2:\\"))
        << testing::PrintToString(camera.Heard("/axis-cgi/io/output"));
    // An index sent in place of the contact's number would have driven output 1.
    EXPECT_TRUE(camera.Heard("/axis-cgi/io/output.cgi?action=1").empty());
    module->Stop();
}

TEST_F(VendorObjects, CanonContactsFollowTheCameraAndDriveIt)
{
    test::HttpCamera camera([](const std::string& target, const std::string& /*header*/) {
        // Requests that drive an output carry `o=` and get an empty body; anything else gets the
        // state of all four contacts.
        return test::HttpCamera::Reply(target.find("o=") != std::string::npos ? "" : "i1=0\ni2=1\no1=0\no2=0\n");
    });
    CQVPeriphBasic& device = Add(0x01190001, camera); // a VB-C500: two of each
    CQVModuleIOBasic* module = device.CreateModuleIO();
    module->Start();
    // Waits for the input that reads 1. The same reply carries input 1, which can therefore be
    // checked next without a wait of its own.
    ASSERT_TRUE(test::WaitUntil([&] { return module->GetInputs()[1]->GetRawValue() == 1; }));
    EXPECT_EQ(module->GetInputs()[0]->GetRawValue(), 0);
    module->GetOutputs()[0]->SetRawValue(1);
    ASSERT_TRUE(camera.WaitToHear("/-wvhttp-01-/ExternalIO?o=10"));
    module->Stop();
    // The set-up request has to come before the first poll, so it must head the log.
    EXPECT_EQ(camera.Heard().front(), "/admin/-set-?pt=4&sp00=1&em=2");
}

// Two contacts of a camera as its replies give them: each a state, or no line for it; a silent camera answers no poll.
struct TContacts
{
    // Outside the states 0 and 1, so it can share their field: the reply functions then omit the
    // contact's line instead of writing a value.
    static constexpr int kLeftOut = -1;
    std::array<std::atomic<int>, 2> states{1, 1};
    std::atomic<bool> silent{false};
};

// One row per vendor. The test body knows nothing of a protocol beyond what stands here, so a
// further vendor needs a row and a reply function.
struct TContactFamily
{
    // Also becomes the end of the test's name, so it must be unique and hold letters, digits or
    // underscores only.
    const char* name;
    PeriphType type;       // of a model with two inputs
    std::string_view poll; // what each of its input polls begins with
    // How many requests it takes to ask about both inputs: Axis asks for each by its number, Canon
    // for all at once.
    size_t pollsARound;
    std::string (*reply)(const std::string& target, const TContacts& contacts);
};

std::string AnswerAxis(const std::string& target, const TContacts& contacts)
{
    for (int number = 1; number <= 2; ++number)
    {
        if (!target.ends_with("check=" + std::to_string(number)))
            continue;
        // Read once, so that the comparison and the text use the same state even if the test
        // changes it in between. With states[1] at 0, `check=2` gets `input2=0`; with kLeftOut it
        // gets an empty but successful reply.
        const int state = contacts.states[number - 1];
        return test::HttpCamera::Reply(
            state == TContacts::kLeftOut ? "" : "input" + std::to_string(number) + "=" + std::to_string(state) + "\r\n");
    }
    return test::HttpCamera::Reply("OK\r\n");
}

// One reply gives every contact.
std::string AnswerCanon(const std::string& target, const TContacts& contacts)
{
    if (target.find("o=") != std::string::npos || !target.starts_with("/-wvhttp-01-/ExternalIO"))
        return test::HttpCamera::Reply("");
    // States 1 and kLeftOut give `i1=1`, `o1=0`, `o2=0`. The outputs are there in any case, so the
    // reply is never empty, even with both inputs left out.
    std::string lines;
    for (int number = 1; number <= 2; ++number)
    {
        if (const int state = contacts.states[number - 1]; state != TContacts::kLeftOut)
            lines += "i" + std::to_string(number) + "=" + std::to_string(state) + "\n";
    }
    return test::HttpCamera::Reply(lines + "o1=0\no2=0\n");
}

constexpr TContactFamily kContactFamilies[] = {
    {"Axis", 0x0101003b, "/axis-cgi/io/input.cgi?check=", 2, AnswerAxis}, // an M1054
    {"Canon", 0x01190001, "/-wvhttp-01-/ExternalIO", 1, AnswerCanon},     // a VB-C500
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the raw bytes of
// the row.
void PrintTo(const TContactFamily& family, std::ostream* out)
{
    *out << family.name;
}

class ContactsOfACamera : public testing::TestWithParam<TContactFamily>
{
};

// Looks at the undefined flag as well as the value, so that a value left over from an earlier
// reading cannot pass for a current one.
bool IsKnownAs(const CQVIOLogic& input, int state)
{
    return !input.IsRawUndefined() && input.GetRawValue() == state;
}

// Goes through four stages on one running module: both contacts known, one left out of the
// replies, the camera silent until it is given up, and the camera back. Each stage starts from the
// state the one before it has proved.
TEST_P(ContactsOfACamera, AreUndefinedWhileItsAnswersLeaveThemOutAndOnceItIsLost)
{
    const TContactFamily& family = GetParam();
    platform::TestClock clock;
    TContacts contacts;
    test::HttpCamera camera([&](const std::string& target, const std::string& /*header*/) {
        // An empty string is no HTTP reply at all, unlike Reply(""), which is a success with an
        // empty body. Requests other than polls are still answered.
        return contacts.silent && target.starts_with(family.poll) ? std::string() : family.reply(target, contacts);
    });
    // Declared after the clock, the contacts and the camera, so it is destroyed before them and no
    // device outlives what it works with.
    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVPeriphBasic* device = devices.Add(test::Create(family.type));
    device->SetAddress("127.0.0.1");
    device->SetPort(camera.Port());
    CQVModuleIOBasic* module = device->CreateModuleIO();
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->GetInputs().size(), 2u);
    const CQVIOLogic& first = *module->GetInputs()[0];
    const CQVIOLogic& second = *module->GetInputs()[1];
    module->Start();
    // Both must be known first, or the later waits for an undefined input could succeed at once
    // and prove nothing.
    ASSERT_TRUE(test::WaitUntil([&] { return IsKnownAs(first, 1) && IsKnownAs(second, 1); }));

    // A contact missing from a good reply loses its own state alone: the other keeps its value and
    // the module stays connected.
    contacts.states[1] = TContacts::kLeftOut;
    ASSERT_TRUE(test::WaitUntil([&] { return second.IsRawUndefined(); }));
    EXPECT_TRUE(IsKnownAs(first, 1));
    EXPECT_TRUE(module->IsConnected());
    contacts.states[1] = 0;
    ASSERT_TRUE(test::WaitUntil([&] { return IsKnownAs(second, 0); }));

    // An unanswered poll may be a passing fault: what the contacts last said stands until the watchdog gives the camera up.
    contacts.silent = true;
    // Counted once the camera is silent. With 10 polls heard, Axis waits for the 14th and Canon
    // for the 12th, two full rounds without an answer.
    const size_t polled = camera.Heard(family.poll).size();
    ASSERT_TRUE(camera.WaitToHear(family.poll, polled + 2 * family.pollsARound));
    EXPECT_TRUE(IsKnownAs(first, 1));
    EXPECT_TRUE(IsKnownAs(second, 0));
    // Moves the test clock past the watchdog's limit, so that the test need not spend the 31
    // seconds.
    clock.Advance(std::chrono::seconds(31));
    ASSERT_TRUE(test::WaitUntil([&] { return first.IsRawUndefined() && second.IsRawUndefined(); }));

    // The module is not restarted: it has to go on polling after the loss and find the contacts
    // again by itself.
    contacts.silent = false;
    EXPECT_TRUE(test::WaitUntil([&] { return IsKnownAs(first, 1) && IsKnownAs(second, 0); }));
    module->Stop();
}

// The prefix is empty, so the tests are called ContactsOfACamera.(test)/Axis and /Canon.
INSTANTIATE_TEST_SUITE_P(, ContactsOfACamera, testing::ValuesIn(kContactFamilies),
                         [](const testing::TestParamInfo<TContactFamily>& info) { return std::string(info.param.name); });

TEST_F(VendorObjects, AnOldCanonOpensItsSessionBeforeItsFirstMoveAndAgainWhenItIsRefused)
{
    std::atomic<int> sessions{0};
    std::atomic<bool> refuse{false};
    test::HttpCamera camera([&](const std::string& target, const std::string& /*header*/) {
        if (target.starts_with("/-wvhttp-01-/OpenCameraServer"))
            return test::HttpCamera::Reply("s.hello=1\r\nconnection_id=id" + std::to_string(++sessions) + "\r\n");
        // The order matters: the flag is taken down by a move request alone, and by the first one,
        // so exactly one move is refused.
        if (target.starts_with("/-wvhttp-01-/OperateCamera") && refuse.exchange(false))
            return test::HttpCamera::Reply("", "403 Forbidden");
        return test::HttpCamera::Reply("");
    });
    CQVPeriphBasic& device = Add(0x01190005, camera); // a VB-C60
    device.ChooseDefaultSettings();
    CQVPTZBasic* manager = StartWithManager(device);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetClassName(), "CQVPTZCanonCxx");
    refuse = true;
    manager->Move(PTZMoveKind::Relative, 10, 0, 0);
    // The first move must reach the camera before the second is given, so that the refusal falls
    // on it and each is seen as a request of its own.
    ASSERT_TRUE(camera.WaitToHear("/-wvhttp-01-/OperateCamera"));
    manager->Move(PTZMoveKind::Relative, 0, 10, 0);
    ASSERT_TRUE(camera.WaitToHear("/-wvhttp-01-/OperateCamera", 2));
    device.StopDevice();
    // The whole log in order. The refused move is not sent again; it is the next one that opens
    // session id2 and carries that id.
    EXPECT_THAT(camera.Heard(),
                ElementsAre("/-wvhttp-01-/OpenCameraServer?priority=5", "/-wvhttp-01-/GetCameraControl?connection_id=id1",
                            "/-wvhttp-01-/OperateCamera?connection_id=id1&pan=d360&tilt=d0&zoom=d0",
                            "/-wvhttp-01-/OpenCameraServer?priority=5", "/-wvhttp-01-/GetCameraControl?connection_id=id2",
                            "/-wvhttp-01-/OperateCamera?connection_id=id2&pan=d0&tilt=d360&zoom=d0"));
}

TEST_F(VendorObjects, PresetsOfAnAxisCameraAndChannelTravelWithDots)
{
    const test::FrenchNumbers french;
    // Without the French locale the test would pass without trying a decimal comma, so its absence
    // is a failure.
    ASSERT_TRUE(french.IsActive());
    std::atomic<bool> answers{true};
    test::HttpCamera camera([&](const std::string& target, const std::string& /*header*/) {
        if (target.ends_with("query=position"))
            return answers ? test::HttpCamera::Reply("pan=12.25\ntilt=-3.5\nzoom=100\n")
                           : test::HttpCamera::Reply("", "500 Error");
        return test::HttpCamera::Reply("");
    });
    CQVPeriphBasic& device = Add(0x01010034, camera); // a Q6032, which the universal driver serves
    CQVPTZBasic* manager = StartWithManager(device);
    ASSERT_NE(manager, nullptr);
    CQVPTZPosition* preset = manager->AddPosition(std::make_unique<CQVPTZPosition>());
    ASSERT_TRUE(manager->ReadPosition(preset));
    // A parser that follows the locale would stop at the dot and read 12.
    EXPECT_EQ(preset->GetPan(), 12.25f);
    manager->GotoPosition(preset, 100);
    ASSERT_TRUE(camera.WaitToHear("/axis-cgi/com/ptz.cgi?pan="));
    EXPECT_EQ(camera.Heard("/axis-cgi/com/ptz.cgi?pan=").front(),
              "/axis-cgi/com/ptz.cgi?pan=12.250000&tilt=-3.500000&zoom=100.000000&speed=100");
    // A failed reading must leave the preset as it was, still valid and with its former
    // coordinates.
    answers = false;
    EXPECT_FALSE(manager->ReadPosition(preset));
    EXPECT_TRUE(preset->IsValid());
    EXPECT_EQ(preset->GetTilt(), -3.5f);
    device.StopDevice();

    const TChannel channel = StartServerChannel(camera);
    ASSERT_NE(channel.manager, nullptr);
    // Heard as a result of adding the preset; `%20` is the space, followed by the 2 of the name.
    ASSERT_TRUE(camera.WaitToHear("/axis-cgi/com/ptz.cgi?&camera=2&setserverpresetname=Quai%202"));
    channel.manager->GotoPosition(channel.preset, 100);
    ASSERT_TRUE(camera.WaitToHear("/axis-cgi/com/ptz.cgi?&camera=2&gotoserverpresetname=Quai%202"));
    EXPECT_FALSE(channel.manager->ReadPosition(channel.preset));
    channel.device.StopDevice();
}

// "Mémoriser" renames a preset and reads where the camera stands, whichever manager drives it.
TEST_F(VendorObjects, RenamingAPresetReadsThePositionOfTheCamera)
{
    const test::FrenchNumbers french;
    ASSERT_TRUE(french.IsActive());
    // Gives the same position in the Axis and the Canon wording, so one expectation serves all the
    // rows.
    test::HttpCamera camera([](const std::string& target, const std::string& /*header*/) {
        if (target.ends_with("query=position"))
            return test::HttpCamera::Reply("pan=12.25\ntilt=-3.5\nzoom=100\n");
        if (target == "/-wvhttp-01-/GetCameraInfo")
            return test::HttpCamera::Reply("pan_current_value=12.25\r\ntilt_current_value=-3.5\r\nzoom_current_value=100\r\n");
        return test::HttpCamera::Reply("OK\r\n");
    });
    struct TCase
    {
        PeriphType type;
        std::string_view manager;
    };
    // An AXIS 214 PTZ, a Q6032 and a Canon VB-H41.
    for (const TCase& row : {TCase{0x01010019, "CQVPTZHTTP"}, {0x01010034, "CQVPTZHTTP2"}, {0x01190007, "CQVPTZHTTP2"}})
    {
        CQVPeriphBasic& device = Add(row.type, camera);
        CQVPTZBasic* manager = StartWithManager(device);
        ASSERT_NE(manager, nullptr) << row.type;
        EXPECT_EQ(manager->GetClassName(), row.manager);
        CQVPTZPosition* preset = manager->AddPosition(std::make_unique<CQVPTZPosition>());
        // The preset is still blank here, so the coordinates checked below can come from this call
        // alone.
        manager->RenamePosition(preset, "Portail");
        EXPECT_EQ(preset->GetName(), "Portail");
        EXPECT_TRUE(preset->IsValid()) << row.type;
        // Exact comparison is sound, as these three values have an exact binary form.
        EXPECT_EQ(std::tuple(preset->GetPan(), preset->GetTilt(), preset->GetZoom()), std::tuple(12.25F, -3.5F, 100.0F))
            << row.type;
        device.StopDevice();
    }

    // A channel of a video server keeps its presets by name on the server, which can tell no position.
    const TChannel channel = StartServerChannel(camera);
    ASSERT_NE(channel.manager, nullptr);
    channel.manager->RenamePosition(channel.preset, "Quai 3");
    ASSERT_TRUE(camera.WaitToHear("/axis-cgi/com/ptz.cgi?&camera=2&setserverpresetname=Quai%203"));
    // Looked up without a wait, so the old name must be removed no later than the new one is set.
    EXPECT_EQ(camera.Heard("/axis-cgi/com/ptz.cgi?&camera=2&removeserverpresetname=").back(),
              "/axis-cgi/com/ptz.cgi?&camera=2&removeserverpresetname=Quai%202");
    EXPECT_EQ(channel.preset->GetCoordinatesText(), "Défini sur le périphérique");
    channel.device.StopDevice();
}

TEST_F(VendorObjects, ACanonReadsItsPositionAndGoesBackToIt)
{
    const test::FrenchNumbers french;
    ASSERT_TRUE(french.IsActive());
    test::HttpCamera camera([](const std::string& target, const std::string& /*header*/) {
        if (target == "/-wvhttp-01-/GetCameraInfo")
            return test::HttpCamera::Reply("pan_current_value=1200.5\r\ntilt_current_value=-300\r\nzoom_current_value=4000\r\n");
        return test::HttpCamera::Reply("OK\r\n");
    });
    CQVPeriphBasic& device = Add(0x01190007, camera); // a VB-H41
    CQVPTZBasic* manager = StartWithManager(device);
    ASSERT_NE(manager, nullptr);
    CQVPTZPosition* preset = manager->AddPosition(std::make_unique<CQVPTZPosition>());
    ASSERT_TRUE(manager->ReadPosition(preset));
    EXPECT_EQ(preset->GetPan(), 1200.5f);
    manager->GotoPosition(preset, 100);
    // The preset holds 1200.5, but the request carries whole numbers.
    ASSERT_TRUE(camera.WaitToHear("/-wvhttp-01-/control.cgi?c.1.pan=1200&c.1.tilt=-300&c.1.zoom=4000&"));
    // An axis at 0 is sent as `stop`, and a positive zoom as `tele`, without its amount.
    manager->Move(PTZMoveKind::Continuous, 0, 0, 40);
    ASSERT_TRUE(camera.WaitToHear("/-wvhttp-01-/control.cgi?c.1.pan=stop&c.1.tilt=stop&c.1.zoom=tele&"));
    device.StopDevice();
}

} // namespace
