/*
 * Drives the PTZ pages of the configuration dialog as an operator would, with clicks, typing and
 * choices in lists, and checks the messages shown, the objects changed and the orders that leave
 * for the camera. Three kinds of camera stand behind the dialog: one whose PTZ manager writes its
 * orders into a list, a simulated HTTP one and a simulated ONVIF one, the last two counting the
 * requests they receive. The fixture holds the dialog, the application and the recorded screen
 * messages, and the helpers here act on that dialog, so it has to be open before they are called.
 * Labels and messages are looked up in French, which is why the language is set back after each
 * set of page shots. Taking orders or messages empties their list, so a check sees only what came
 * since the last take.
 */
#include "App/QVMyApp.h"
#include "Automaton/QVAutomate.h"
#include "DialogFixture.h"
#include "PageShots.h"
#include "Pages/Automaton/GateFields.h"
#include "Pages/PTZ/QVPropPagePTZPosition.h"
#include "Pages/PointLabel.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "System/Text/Format.h"
#include "Toolkit/QVControls.h"
#include "Toolkit/QVJpegControl.h"
#include "support/OnvifCamera.h"
#include "support/VendorCamera.h"

#include <QListWidget>
#include <QSlider>

using namespace Qt::StringLiterals;

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// Writes down what the camera is told.
class RecordingManager final : public CQVPTZBasic
{
public:
    // Hands over the orders and leaves the list empty, so a test can call it once to drop earlier
    // orders and again to check just those of its own action.
    std::vector<std::string> TakeOrders() { return std::exchange(m_orders, {}); }

private:
    // Receives the moves through the base class. The kind is kept as a number: in the tests below
    // a click on the picture gives 0, an arrow gives 1 and a drag gives 2.
    void OnMove(const TPTZMove& move, const CQVVideoBasic*) override
    {
        m_orders.push_back(Format("move %d %d %d %d", static_cast<int>(move.kind), move.x, move.y, move.z));
    }
    // Notes the preset's name alone; the reply is never called. A preset without a name is written
    // as "goto " with nothing after it, which is what the reset button gives.
    void OnGoto(const CQVPTZPosition& preset, int, const CQVVideoBasic*, PTZReply) override
    {
        m_orders.push_back("goto " + preset.GetName());
    }

    // In order of arrival, since the tests compare the whole sequence.
    std::vector<std::string> m_orders;
};

// A camera that declares the PTZ abilities the pages need and creates the recording manager, so
// orders are noted where a real one would send them.
class SteeredCamera final : public CQVPeriphHTTPRTSP
{
public:
    void BuildDescriptor(bool reset) override
    {
        // The base goes first, so that the PTZ abilities set on the next line are the ones that
        // remain.
        CQVPeriphHTTPRTSP::BuildDescriptor(reset);
        GetDescriptor().ptz = {.panTilt = true, .zoom = true, .relative = true, .continuous = true, .absolute = true};
    }
    CQVPTZBasic* CreatePTZ() override { return Attach(std::make_unique<RecordingManager>()); }
};

// Adds to the dialog fixture the cameras and the gestures shared by the PTZ tests.
class PTZPages : public DialogFixture
{
protected:
    void OpenAdvanced()
    {
        Open();
        // Must follow Open(), which provides the dialog this acts on.
        m_dialog->SetShowAdvanced(true);
    }

    // Adds a SteeredCamera to the device list with its manager already created, so callers may
    // dereference GetPTZ() at once. The list takes ownership; the reference returned is to the
    // device held there.
    CQVPeriphBasic& AddSteeredCamera()
    {
        auto camera = std::make_unique<SteeredCamera>();
        camera->BuildDescriptor(true);
        CQVPeriphBasic& added = *m_app.GetDeviceList().AddWithObjects(std::move(camera), true);
        added.CreatePTZ();
        // This name, given to the first stream, is the one a test selects in the tree to reach the
        // camera's video.
        added.GetVideoList(0)->GetHead()->SetName("Dôme");
        return added;
    }

    // Same stream name as the steered camera, but the orders go to the simulated ONVIF peer, which
    // must outlive the test's use of the device.
    CQVPeriphBasic& AddDome(const OnvifCamera& peer)
    {
        CQVPeriphBasic& dome = AddOnvifCamera(peer);
        dome.GetVideoList(0)->GetHead()->SetName("Dôme");
        return dome;
    }

    // Clicks the first item whose text is exactly the given one. A missing item fails the test but
    // only leaves this helper, as ASSERT does in a void function, so the caller's next lines still
    // run.
    void ClickItem(std::string_view list, std::string_view text) const
    {
        auto& widget = Find<QListWidget>(*m_dialog, list);
        const auto items = widget.findItems(ToQString(text), Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty()) << text;
        // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and
        // not to the list itself.
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, widget.visualItemRect(items.front()).center());
    }

    // As the operator types in a field and leaves it for the next one.
    void TypeAndLeave(std::string_view name, std::string_view text) const
    {
        // Qt gives keyboard focus only within the active window; without this the field would not
        // see itself entered and left.
        QApplication::setActiveWindow(m_dialog.get());
        QWidget& field = Find(*m_dialog, name);
        field.setFocus();
        Type(name, text);
        // Tab takes the focus away, which is the moment a typed value is applied or refused.
        QTest::keyClick(&field, Qt::Key_Tab);
        QApplication::processEvents();
    }

    // Hides the free function of the same name, hence the :: in the call below. French comes back
    // afterwards because the tests go on to look for French labels.
    void CheckShots(const std::string& name) const
    {
        ::CheckShots(*m_dialog, name);
        SetLanguage("FR");
    }
};

TEST(Steering, SpeedsGrowFromTheCentre)
{
    using Speeds = std::pair<int32_t, int32_t>;
    // Speeds run from -50 to 50 on each axis, in proportion to the distance from the centre, up
    // being positive. Here the centre is (100, 50): x is 50 of 100 to the right, giving 25, and y
    // is 25 of 50 above, giving 25.
    EXPECT_EQ(CQVPropPagePTZPosition::SteeringSpeeds({150, 25}, {200, 100}), Speeds(25, 25));
    // The left edge at mid-height: full speed to the left and none vertically.
    EXPECT_EQ(CQVPropPagePTZPosition::SteeringSpeeds({0, 50}, {200, 100}), Speeds(-50, 0));
    EXPECT_EQ(CQVPropPagePTZPosition::SteeringSpeeds({100, 50}, {200, 100}), Speeds(0, 0));
}

TEST_F(PTZPages, TheMouseSteersWithEitherButtonAndAClickCentres)
{
    CQVPeriphBasic& camera = AddSteeredCamera();
    // The cast throws if the device did not create the recording manager, so the test cannot go on
    // with another one.
    auto& manager = dynamic_cast<RecordingManager&>(*camera.GetPTZ());
    manager.AddPosition(std::make_unique<CQVPTZPosition>())->SetName("Portail");
    // A long name widens the tree, which leaves the page the least room for the width check below.
    AddLongNamedCamera();
    OpenAdvanced();
    Select("Portail");
    auto& picture = Find<CQVJpegControl>(*m_dialog, "steering");
    // Shaped like the camera's 4:3 picture, beside the widest tree.
    EXPECT_EQ(picture.width() * 3, picture.height() * 4);
    EXPECT_TRUE(PageFitsAcross());
    // A known size makes the expected numbers easy to work out: the centre is at (100, 50), as in
    // the speeds test above.
    picture.setFixedSize(200, 100);
    QApplication::processEvents();
    // Drops whatever opening and selecting may have sent.
    manager.TakeOrders();

    QTest::mouseClick(&picture, Qt::LeftButton, {}, {100, 50});
    // A click without movement sends one order with the place clicked in thousandths of the
    // picture: 100 of 200 and 50 of 100 both give 500. No continuous move comes with it.
    EXPECT_THAT(manager.TakeOrders(), ElementsAre("move 0 500 500 0"));
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
    {
        QTest::mousePress(&picture, button, {}, {100, 50});
        for (const QPoint to : {QPoint(150, 25), QPoint(0, 50)})
        {
            // Built by hand so that it carries the held button in its buttons state, as a real
            // drag does, while the button that changed is none.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), picture.mapToGlobal(QPointF(to)), Qt::NoButton, button, {});
            QApplication::sendEvent(&picture, &move);
        }
        QTest::mouseRelease(&picture, button, {}, {0, 50});
        // The press alone sends nothing. Each move sends the speeds of its point, and the release
        // sends zero speeds, which stop the camera.
        EXPECT_THAT(manager.TakeOrders(), ElementsAre("move 2 25 25 0", "move 2 -50 0 0", "move 2 0 0 0"));
    }
    // Out of the picture, the camera stops at once, and the release sends nothing.
    QTest::mousePress(&picture, Qt::LeftButton, {}, {10, 10});
    // (20, 20) is 80 of 100 left of the centre and 30 of 50 above it, so -40 and 30. (500, 500)
    // lies outside the 200 by 100 picture and gives the stop.
    for (const QPoint to : {QPoint(20, 20), QPoint(500, 500)})
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), picture.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&picture, &move);
    }
    QTest::mouseRelease(&picture, Qt::LeftButton, {}, {500, 500});
    EXPECT_THAT(manager.TakeOrders(), ElementsAre("move 2 -40 30 0", "move 2 0 0 0"));

    // The sliders are the arrows' steps, and say their number.
    Find<QSlider>(*m_dialog, "panStep").setValue(250);
    EXPECT_EQ(TextOf(*m_dialog, "panStepValue"), "250");
    // Moving the pan slider leaves the tilt step as it was.
    EXPECT_EQ(TextOf(*m_dialog, "tiltStepValue"), "100");
    Click("right");
    Click("reset");
    // The right arrow uses the pan slider's 250 on x alone; reset is a goto to a preset without a
    // name.
    EXPECT_THAT(manager.TakeOrders(), ElementsAre("move 1 250 0 0", "goto "));
    CheckShots("ptz-preset");
}

// The window beside a PTZ camera's video: a click on an arrow makes one step of its slider's amount, which it shows.
TEST_F(PTZPages, TheSideWindowStepsByTheAmountItShows)
{
    CQVPeriphBasic& camera = AddSteeredCamera();
    auto& manager = dynamic_cast<RecordingManager&>(*camera.GetPTZ());
    Open();
    Select("Dôme");
    // Kept in a variable because the iterator found below points into this list.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The side window is a top-level window of its own, not a child of the dialog, so it is found
    // by its title among those visible.
    const auto side = std::ranges::find_if(
        windows, [](const QWidget* window) { return window->isVisible() && window->windowTitle() == QStringLiteral("PTZ"); });
    ASSERT_NE(side, windows.end());
    QWidget& window = **side;
    EXPECT_EQ(TextOf(window, "tiltAmountValue"), "100");
    Find<QSlider>(window, "tiltAmount").setValue(40);
    EXPECT_EQ(TextOf(window, "tiltAmountValue"), "40");
    // Empties the list so that the check below sees the arrow's order alone.
    manager.TakeOrders();
    // The free Click is named in full because the fixture's own acts on the dialog, not on this
    // window.
    test::Click(window, "up");
    EXPECT_THAT(manager.TakeOrders(), ElementsAre("move 1 0 40 0"));
    ::CheckShots(window, "ptz-side-window");
    SetLanguage("FR");
}

TEST_F(PTZPages, TourTimesAreShownInTheirUnitAndRefusedOutOfRange)
{
    CQVPeriphBasic& camera = AddSteeredCamera();
    CQVPTZBasic& manager = *camera.GetPTZ();
    manager.AddPosition(std::make_unique<CQVPTZPosition>())->SetName("Portail");
    // The mode comes before GetCurrentTour(), whose tour is dereferenced on the next line, and
    // before the dialog opens.
    manager.SetMode(PTZMode::GuardTour);
    CQVPTZRondeVCam& tour = *manager.GetCurrentTour();
    AddLongNamedCamera();
    OpenAdvanced();
    Select("Nouvelle ronde (défaut)");
    ClickItem("presets", "Portail");
    Click("addStep");
    // Valid only once addStep has put a step in the tour. The reference is used to the end of the
    // test, so the step must not be removed meanwhile.
    CQVPTZVideoPosition& step = *tour.GetAt(0);

    // A stored time in milliseconds, with the number and unit the page should show for it.
    struct TShown
    {
        uint32_t ms;
        std::string number;
        std::string unit;
    };
    // The largest unit that gives a whole number is shown: 120000 is 2 min, 90000 is not whole in
    // minutes and becomes 90 s, 1500 is not whole in seconds and stays in ms. Zero is shown in ms.
    for (const TShown& row : {TShown{90000, "90", "s"}, {1500, "1500", "ms"}, {0, "0", "ms"}, {120000, "2", "min"}})
    {
        // The tour page is left before the time is changed behind its back, then selected again so
        // that it reads the new value.
        Select("Rondes");
        step.SetTimeGoto(row.ms);
        Select("Nouvelle ronde (défaut)");
        ClickItem("steps", "Portail");
        EXPECT_EQ(TextOf(*m_dialog, "travel"), row.number) << row.ms;
        EXPECT_EQ(TextOf(*m_dialog, "travelUnit"), row.unit) << row.ms;
    }

    // An entry typed by the operator. An empty unit marks a field that has none, and an empty
    // refusal an entry that must be accepted.
    struct TTyped
    {
        std::string_view field;
        std::string_view number;
        std::string_view unit;
        std::string_view refusal;
    };
    // Each limit is tried with a value that just fits and one just past it: 1 min against 61 s, 60
    // min against 61 min, 100 against 101. The accepted times come first, so the refused ones must
    // leave them in place for the checks after the loop.
    const TTyped typed[] = {
        {"travel", "1", "min", ""},
        {"view", "60", "min", ""},
        {"travel", "61", "s", "Le temps de déplacement doit être compris entre 0 et 1 min."},
        {"view", "61", "min", "Le temps de visualisation doit être compris entre 0 et 60 min."},
        {"speed", "0", "", "La vitesse doit être comprise entre 1 et 100 %."},
        {"speed", "101", "", "La vitesse doit être comprise entre 1 et 100 %."},
        {"speed", "100", "", ""},
    };
    for (const TTyped& row : typed)
    {
        // All three values are copied, so a refusal is shown to change neither the field concerned
        // nor its neighbours.
        const std::tuple before(step.GetTimeGoto(), step.GetTimeView(), step.GetSpeed());
        m_screen.TakeMessages();
        if (row.unit.empty())
            TypeAndLeave(row.field, row.number);
        else
        {
            // The field is not left here: choosing the unit applies the number and unit together,
            // and a refused pair must give exactly one message.
            Type(row.field, row.number);
            Choose(*m_dialog, std::string(row.field) + "Unit", row.unit);
        }
        if (row.refusal.empty())
            EXPECT_THAT(m_screen.TakeMessages(), IsEmpty()) << row.number;
        else
        {
            EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(row.refusal)) << row.number;
            EXPECT_EQ(std::tuple(step.GetTimeGoto(), step.GetTimeView(), step.GetSpeed()), before);
            // A refused value also holds the operator on the page: the selection asked for does
            // not take place.
            Select("Rondes");
            EXPECT_EQ(Selected(), "Nouvelle ronde (défaut)");
            // Drops the messages of that second attempt, then the step is selected again for the
            // next row.
            m_screen.TakeMessages();
            Select("Nouvelle ronde (défaut)");
            ClickItem("steps", "Portail");
        }
    }
    // 1 min and 60 min in milliseconds, the accepted upper limits from the table.
    EXPECT_EQ(step.GetTimeGoto(), 60000U);
    EXPECT_EQ(step.GetTimeView(), 3600000U);

    // A change of unit applies at once.
    TypeAndLeave("travel", "5");
    // The 5 already in the field is now read as seconds, giving 5000 ms without leaving the field.
    Choose(*m_dialog, "travelUnit", "s");
    EXPECT_EQ(step.GetTimeGoto(), 5000U);
    // Drops anything the earlier typing brought, so that the next message can only come from the
    // change of unit.
    m_screen.TakeMessages();
    // 5 min would be 300000 ms, over the limit of 60000, so the stored 5000 must stay.
    Choose(*m_dialog, "travelUnit", "min");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le temps de déplacement doit être compris entre 0 et 1 min."));
    EXPECT_EQ(step.GetTimeGoto(), 5000U);
    EXPECT_TRUE(PageFitsAcross());
    CheckShots("ptz-tour");
}

TEST_F(PTZPages, DeletingTheDefaultTourMakesTheFirstLeftTheDefault)
{
    CQVPTZBasic& manager = *AddSteeredCamera().GetPTZ();
    // Guard tour mode comes with one tour, already the default, so the add below makes two.
    manager.SetMode(PTZMode::GuardTour);
    OpenAdvanced();
    Select("Rondes");
    Click("add");
    EXPECT_EQ(manager.GetTourList().GetSize(), 2);
    // The new tour is selected and does not carry the default mark in its label.
    EXPECT_EQ(Selected(), "Nouvelle ronde");

    // The only default tour keeps the flag; deleting it gives it to the other.
    Select("Nouvelle ronde (défaut)");
    Click("default");
    Select("Rondes");
    EXPECT_TRUE(manager.GetTourList().GetAt(0)->GetDefault());
    Select("Nouvelle ronde (défaut)");
    // The answer to the confirmation is queued before the click, since the question comes up
    // during it.
    m_screen.answers.push_back(true);
    Click("delete");
    ASSERT_EQ(manager.GetTourList().GetSize(), 1);
    EXPECT_TRUE(manager.GetTourList().GetAt(0)->GetDefault());
    // The current tour must follow the deletion too, or the manager would go on pointing at the
    // tour that is gone.
    EXPECT_EQ(manager.GetCurrentTour(), manager.GetTourList().GetAt(0));

    Select("Nouvelle ronde (défaut)");
    m_screen.TakeMessages();
    // Even with a yes ready, the last tour is not deleted: the manager keeps at least one. The
    // message is looked for among the others, as it may not come alone.
    m_screen.answers.push_back(true);
    Click("delete");
    EXPECT_THAT(m_screen.TakeMessages(), testing::Contains("Impossible ! Il doit rester au moins une ronde."));
    EXPECT_EQ(manager.GetTourList().GetSize(), 1);
}

// A PTZ selection is kept as a gate of the automaton: the event feeds input 0, and output 0 is
// linked to the preset's own input. The checks therefore read links, not a selection object.
TEST_F(PTZPages, APTZSelectionNeedsATargetThatNoOtherSelectionDrives)
{
    CQVPTZBasic& manager = *AddSteeredCamera().GetPTZ();
    manager.AddPosition(std::make_unique<CQVPTZPosition>())->SetName("Portail");
    CQVInputVirtual& button = *m_app.GetAutomate().GetVirtualInputList().AddNew();
    button.SetName("Bouton");
    OpenAdvanced();

    const auto addSelection = [&](std::string_view name) {
        Select("Sélections PTZ");
        Click("add");
        Type("name", name);
        // The tree label follows the name as it is typed, before the page is left.
        EXPECT_EQ(Selected(), "Sélection PTZ : " + std::string(name));
    };
    addSelection("A");
    EXPECT_EQ(TextOf(*m_dialog, "target"), "");
    Select("Sélections PTZ");
    // Leaving without a target is refused, so the page of "A" stays and its lists can be filled in
    // below.
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez sélectionner une préposition ou une ronde."));
    const auto& targets = Find<QComboBox>(*m_dialog, "target");
    // The single preset is the only target on offer here.
    ASSERT_EQ(targets.count(), 1);
    const std::string preset = FromQString(targets.itemText(0));
    Choose(*m_dialog, "target", preset);
    // The list shows points by their label, so the same function is used to name the button.
    Choose(*m_dialog, "event", GetPointLabel(button));
    Select("Sélections PTZ");
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    const CQVPorteBasic& first = *m_app.GetAutomate().GetGateList().GetAt(0);
    EXPECT_EQ(manager.GetPositionList().GetAt(0)->GetIO().GetLink(), first.GetOutput(0));
    EXPECT_EQ(m_app.GetAutomate().GetGateInputLink(first, 0), &button);

    // Applied again unchanged, both links stay.
    Select("Sélection PTZ : A");
    Select("Sélections PTZ");
    EXPECT_EQ(manager.GetPositionList().GetAt(0)->GetIO().GetLink(), first.GetOutput(0));
    EXPECT_EQ(m_app.GetAutomate().GetGateInputLink(first, 0), &button);

    addSelection("B");
    // The only preset is driven by "A", so nothing is left to offer "B".
    EXPECT_EQ(Find<QComboBox>(*m_dialog, "target").count(), 0);
    CheckShots("ptz-selection");
    // "B" goes first: it is already the selected page, so it can be deleted without having to
    // leave it while it has no target.
    for (const std::string_view name : {"B", "A"})
    {
        Select("Sélection PTZ : " + std::string(name));
        m_screen.answers.push_back(true);
        Click("delete");
    }
    EXPECT_EQ(manager.GetPositionList().GetAt(0)->GetIO().GetLink(), nullptr);
    addSelection("C");
    // Deleting "A" cut its link to the preset, which is on offer again.
    EXPECT_EQ(Find<QComboBox>(*m_dialog, "target").count(), 1);
}

TEST_F(PTZPages, AVirtualCameraIsAStreamOfTheDevice)
{
    CQVPeriphBasic& camera = AddSteeredCamera();
    CQVPTZBasic& manager = *camera.GetPTZ();
    manager.AddPosition(std::make_unique<CQVPTZPosition>())->SetName("Portail");
    manager.SetMode(PTZMode::VirtualCameras);
    // Names of the device's streams in list order, read afresh at each call so that they can be
    // compared before and after.
    const auto streams = [&] {
        std::vector<std::string> names;
        for (const auto& video : *camera.GetVideoList(0))
            names.push_back(video->GetName());
        return names;
    };
    // Taken before the dialog opens, as the state that both the cancelled preview and the removed
    // step must bring back.
    const std::vector<std::string> before = streams();
    OpenAdvanced();

    // A preview of a preset leaves no stream behind, however the dialog ends.
    Select("Portail");
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(streams(), before);
    Open();
    m_dialog->SetShowAdvanced(true);

    Select("Caméra virtuelle");
    ClickItem("presets", "Portail");
    Click("addStep");
    std::vector<std::string> withCamera = before;
    // The new stream goes to the end of the list and takes its name from the preset.
    withCamera.push_back("VCAM - Portail");
    EXPECT_EQ(streams(), withCamera);
    EXPECT_EQ(Selected(), "Caméra virtuelle");
    // The tree shows the stream at once, though the selection stays on the virtual cameras' page.
    EXPECT_FALSE(Tree().findItems(u"VCAM - Portail"_s, Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    ClickItem("steps", "Portail");
    Type("travel", "2");
    Choose(*m_dialog, "travelUnit", "min");
    // 2 min is over the same 1 min limit as in a tour.
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le temps de déplacement doit être compris entre 0 et 1 min."));
    CheckShots("ptz-virtual-cameras");
    Select("Prépositions"); // a refused time still lets the page go
    EXPECT_EQ(Selected(), "Prépositions");
    Select("Caméra virtuelle");
    ClickItem("steps", "Portail");
    // The stream lives as long as its step: removing the step takes it off the device.
    Click("removeStep");
    EXPECT_EQ(streams(), before);
}

// An AXIS 214 PTZ takes its orders over HTTP: "Mémoriser" asks it where it stands, and a tour says which of its steps it passes
// over for want of a position.
TEST_F(PTZPages, StoringAPresetOfAnHttpCameraReadsItsPosition)
{
    const VendorCamera peer(std::map<std::string, std::string>{{"axis", "axis-207"}});
    CQVListPeriphBasic& devices = m_app.GetDeviceList();
    // Made from its type number; the address and port then point it at the simulated peer on this
    // machine. All of this is set before the list takes the device over.
    std::unique_ptr<CQVPeriphBasic> device = devices.CreateByType(0x01010019);
    ASSERT_NE(device, nullptr);
    device->SetAddress("127.0.0.1");
    device->SetPort(peer.Port("axis"));
    device->SetCredentials(true, "admin", "secret");
    CQVPeriphBasic& dome = *devices.AddWithObjects(std::move(device), true);
    // Creates the manager only if adding the device has not already done so.
    if (!dome.GetPTZ())
        dome.CreatePTZ();
    CQVPTZBasic& manager = *dome.GetPTZ();
    EXPECT_EQ(manager.GetClassName(), "CQVPTZHTTP");
    manager.SetMode(PTZMode::GuardTour);
    OpenAdvanced();

    for (const std::string_view name : {"Portail", "Parking"})
    {
        Select("Prépositions");
        Click("add");
        Type("name", name);
        // A new preset has no position until it is stored. "Parking" is left this way on purpose,
        // to be the step passed over later.
        EXPECT_EQ(TextOf(*m_dialog, "coordinates"), "Indéfini");
    }
    Select("Portail");
    Click("store");
    EXPECT_EQ(TextOf(*m_dialog, "coordinates"), "P=12,500000 ; T=-3,000000 ; Z=100,000000");
    // One click asks for the position once, and the answer is both shown and kept in the preset.
    EXPECT_EQ(peer.CountRequests("axis", "GET /axis-cgi/com/ptz.cgi?query=position"), 1);
    EXPECT_TRUE(manager.GetPositionList().GetAt(0)->IsValid());
    CheckShots("ptz-preset-stored");

    // Each arrow waits for a preset to add, or for a step to remove or to move that way.
    Select("Nouvelle ronde (défaut)");
    // Names of the enabled arrows, in the fixed order of this list, which is the order the checks
    // below expect.
    const auto usable = [&] {
        std::vector<std::string> arrows;
        for (const std::string_view arrow : {"addStep", "removeStep", "stepUp", "stepDown"})
        {
            if (test::Find(*m_dialog, arrow).isEnabled())
                arrows.emplace_back(arrow);
        }
        return arrows;
    };
    EXPECT_THAT(usable(), IsEmpty());
    ClickItem("presets", "Portail");
    EXPECT_THAT(usable(), ElementsAre("addStep"));
    Click("addStep");
    EXPECT_FALSE(IsShown("passedOver"));
    // The added step becomes the selected one, so it can be removed; being alone, it can move
    // neither way.
    EXPECT_THAT(usable(), ElementsAre("addStep", "removeStep"));
    ClickItem("presets", "Parking");
    Click("addStep");
    // "Parking" has no stored position, so its step brings up the notice that "Portail" did not.
    EXPECT_TRUE(IsShown("passedOver"));
    EXPECT_THAT(usable(), ElementsAre("addStep", "removeStep", "stepUp"));
    ClickItem("steps", "Portail");
    // "Portail" is the first of two steps, so it can only go down.
    EXPECT_THAT(usable(), ElementsAre("addStep", "removeStep", "stepDown"));
    CheckShots("ptz-tour-passed-over");
}

// The whole of it against the simulated camera: presets stored by the mouse, a tour simulated, a selection on event that
// works once the server runs.
TEST_F(PTZPages, PresetsToursAndSelectionsDriveTheCamera)
{
    // Declared first, so it is destroyed after the other locals that refer to the device.
    const OnvifCamera peer;
    CQVPeriphBasic& dome = AddDome(peer);
    dome.GetPTZ()->SetMode(PTZMode::GuardTour);
    CQVInputVirtual& button = *m_app.GetAutomate().GetVirtualInputList().AddNew();
    button.SetName("Bouton");
    OpenAdvanced();

    for (const std::string_view name : {"Portail", "Parking"})
    {
        Select("Prépositions");
        Click("add");
        Type("name", name);
        // The second preset is where "RAZ" sends the camera.
        if (name == "Parking")
        {
            // Reset needs a running manager to send its order, and the start takes place in the
            // background.
            ASSERT_TRUE(RunUntil([&] { return dome.GetPTZ()->IsStarted(); }));
            Click("reset");
            EXPECT_TRUE(peer.WaitForRequests("AbsoluteMove 0.000000 0.000000 0.000000"));
        }
        // Counted before the click, because the wait is for a total: one more than what had
        // already come.
        const size_t reads = peer.Requests("GetStatus").size();
        Click("store");
        EXPECT_TRUE(peer.WaitForRequests("GetStatus", reads + 1)) << name;
    }
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    Select("Nouvelle ronde (défaut)");
    for (const std::string_view preset : {"Portail", "Parking"})
    {
        ClickItem("presets", preset);
        Click("addStep");
        // No viewing time and 100 ms of travel keep the simulated tour short. The unit is chosen
        // before the number so that 100 is read as milliseconds when the field is left.
        TypeAndLeave("view", "0");
        Choose(*m_dialog, "travelUnit", "ms");
        TypeAndLeave("travel", "100");
    }
    // Storing and reset have already sent requests, so the two moves of the tour, one per step,
    // are counted from here.
    const size_t moves = peer.Requests("AbsoluteMove").size();
    Click("start");
    EXPECT_TRUE(peer.WaitForRequests("AbsoluteMove", moves + 2));
    Click("stop");
    EXPECT_FALSE(dome.IsStarted());

    Select("Sélections PTZ");
    Click("add");
    Type("name", "Alarme");
    Choose(*m_dialog, "event", GetPointLabel(button));
    const auto& targets = Find<QComboBox>(*m_dialog, "target");
    // An item's text holds more than the preset's name, so the target is found by the part it
    // contains and chosen by its full text.
    for (int item = 0; item < targets.count(); ++item)
        if (targets.itemText(item).contains(u"Parking"))
            Choose(*m_dialog, "target", FromQString(targets.itemText(item)));
    Select("Sélections PTZ");
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    m_dialog->close();
    // The dialog is gone before the server starts, so the move seen later comes from the automaton
    // and not from a page.
    m_dialog.reset();

    // In guard tour mode the camera would walk its tour; the selection alone must move it now.
    dome.GetPTZ()->SetMode(PTZMode::Manual);
    m_app.RefreshAll();
    ASSERT_TRUE(m_app.StartServer().Succeeded());
    ASSERT_TRUE(RunUntil([&] { return dome.GetPTZ()->IsStarted(); }));
    // Read once the manager is started, so that only the moves due to the button are counted.
    const size_t before = peer.Requests("AbsoluteMove").size();
    // A virtual input is undefined until somebody writes it, and a rise needs a 0 before it.
    button.SetRawValue(0);
    // The write is taken in while the loop runs; going on to 1 without waiting could hide the 0
    // and with it the rise.
    ASSERT_TRUE(RunUntil([&] { return !button.IsUndefined(); }));
    button.SetRawValue(1);
    ASSERT_TRUE(peer.WaitForRequests("AbsoluteMove", before + 1));
    button.SetRawValue(0);
    const std::vector<std::string> after = peer.Requests("AbsoluteMove");
    // One rise gives exactly one move.
    EXPECT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back(), "AbsoluteMove 0.000000 0.000000 0.000000"); // to "Parking", where "RAZ" had sent it
}

} // namespace
