/*
 * Drives the analytics pages of the configuration dialog by simulated clicks and typing, then
 * compares what the pages show with what the filters in m_app hold. The table kEngines feeds one
 * test that makes, edits, saves and reloads a filter per row. Typed fields are checked on a filter
 * after another node of the tree is selected, because leaving the page is when its fields are
 * judged and written. LiveAnalytics adds a local RTSP source, so that previews have a real picture
 * to draw on. The tests look texts up in French, so the language has to be French again after
 * screenshots.
 */
#include "Analyse/QVBubbleFilterAnalyseConnectors.h"
#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "DialogFixture.h"
#include "PageShots.h"
#include "Pages/Analytics/AnalyticsFamilies.h"
#include "Pages/Detection/LevelPanel.h"
#include "Pages/Detection/MaskEditor.h"
#include "Toolkit/QVControls.h"
#include "Toolkit/QVJpegControl.h"
#include "support/RtspCamera.h"

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

using Filter = CQVBubbleFilterAnalyseBasic;

// One engine of "Analyse vidéo": what to type on its page, and what the filter then holds.
struct TEngineCase
{
    // One text with several uses: the item clicked in the list of types, the default name of the
    // new filter and the label of its node in the tree.
    std::string_view engine;
    AnalyseType type;
    // Field names and texts, entered in this order: a box or variant that other fields follow has
    // to come before them. The text of a check box is ignored.
    std::vector<std::pair<std::string_view, std::string_view>> typed;
    // Reads the settings back as one string, so that filters of unrelated classes can share a
    // table. It runs before and after the restart.
    std::function<std::string(Filter&)> settings;
    std::string_view expected;
};

// Adapts a reader of one filter class to the common signature of the table. The cast is to a
// reference, so a filter of another class throws std::bad_cast and fails the test. T has to be
// named by the caller, since it can't be deduced from a lambda.
template <class T>
std::function<std::string(Filter&)> As(std::function<std::string(T&)> body)
{
    // The body is captured by copy because the result outlives the parameter.
    return [body](Filter& filter) { return body(dynamic_cast<T&>(filter)); };
}

std::string Server(const CQVBubbleFilterAnalyseRemote& filter)
{
    return std::to_string(filter.GetMode()) + " " + filter.GetAddress() + ":" + std::to_string(filter.GetPort());
}

// For rows that type nothing: the empty result equals their empty expected text, so the name, type
// and stream are what those rows check. It has to stay above kEngines, whose initialisation copies
// it.
const std::function<std::string(Filter&)> kNameOnly = [](Filter&) { return std::string(); };

// Fields that a row leaves alone show up with their defaults, such as port 80 or address 0.0.0.0.
// A frequency is chosen in images per second but held as an interval in milliseconds: 5 images
// give 1000 / 5 = 200, the second number of "5 200".
const std::vector<TEngineCase> kEngines{
    {"Alerte vidéo", AnalyseType::VideoAlert, {}, kNameOnly, ""},
    {"Absys - LPR",
     AnalyseType::Absys,
     {{"address", "10.0.0.5"}, {"port", "8001"}},
     As<CQVBubbleFilterAnalyseLPRAbsys>([](auto& f) { return f.GetAddress() + ":" + std::to_string(f.GetPort()); }),
     "10.0.0.5:8001"},
    {"ACIC - ActivityDetection",
     AnalyseType::ACIC,
     {{"server", ""}, {"address", "10.0.0.6"}, {"externalId", "cam1"}},
     As<CQVBubbleFilterAnalyseACIC>([](auto& f) { return Server(f) + " " + f.GetExternalId(); }),
     "1 10.0.0.6:80 cam1"},
    {"AXIS - Perimeter Defender", AnalyseType::AxisPD, {}, kNameOnly, ""},
    {"Bosch - Tamper detection", AnalyseType::BoschTamper, {}, kNameOnly, ""},
    {"Canon - Intelligent Function", AnalyseType::CanonIF, {}, kNameOnly, ""},
    {"Digital Barriers - SafeZone",
     AnalyseType::SafeZone,
     {{"variant", "SafeZone Server"}, {"reference", "R1"}},
     As<CQVBubbleFilterAnalyseSafeZone>(
         [](auto& f) { return std::to_string(static_cast<int>(f.GetVariant())) + " " + f.GetReference(); }),
     "1 R1"},
    {"Digital Barriers - SmartVis",
     AnalyseType::Quorvane,
     {{"engineType", "Counting"}, {"frequency", "5 image(s) par seconde"}},
     As<CQVBubbleFilterAnalyseQuorvane>(
         [](auto& f) { return std::to_string(f.GetEngineType()) + " " + std::to_string(f.GetAnalysisInterval()); }),
     "5 200"},
    {"HIKVision - LPR", AnalyseType::HikvisionLPR, {}, kNameOnly, ""},
    {"Survision - Visipak/Micropack",
     AnalyseType::Survision,
     {{"server", ""}, {"port", "10002"}},
     As<CQVBubbleFilterAnalyseSurvision>(Server),
     "1 0.0.0.0:10002"},
    {"Vaxtor Systems - VaxALPR",
     AnalyseType::Vaxtor,
     {{"port", "9500"}},
     As<CQVBubbleFilterAnalyseLPRVaxtor>([](auto& f) { return std::to_string(f.GetPort()); }),
     "9500"},
};

// Steps shared by the tests of these pages, on top of the application, dialog and screen that
// DialogFixture provides.
class AnalyticsPages : public DialogFixture
{
protected:
    void OpenAdvanced()
    {
        Open();
        // Set on the dialog itself, so it can't come before Open.
        m_dialog->SetShowAdvanced(true);
    }

    // Makes a filter the way an operator does and returns the one that the list holds. It throws
    // where an ASSERT might be expected, because a fatal assertion needs a function that returns
    // void. The reference must not be used after SaveAndLoad.
    Filter& CreateByClicks(std::string_view engine)
    {
        Select("Analyse vidéo");
        auto& types = Find<QTreeWidget>(*m_dialog, "types");
        // The search is recursive, to reach items below the top level, and exact, so that a name
        // which is part of another can't match it.
        const auto items = types.findItems(ToQString(engine), Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty())
            throw std::runtime_error("no engine " + std::string(engine));
        // An item view takes its mouse events on the viewport, and visualItemRect gives viewport
        // coordinates.
        QTest::mouseClick(types.viewport(), Qt::LeftButton, {}, types.visualItemRect(items.front()).center());
        // The old size is also the index of the filter appended next: with 2 filters in the list,
        // the new one is at index 2.
        const int before = m_app.GetAnalyseFilterList().GetSize();
        Click("add");
        QApplication::processEvents();
        // Checked before GetAt, so that a refused click is reported by engine and no index past
        // the end is read.
        if (m_app.GetAnalyseFilterList().GetSize() != before + 1)
            throw std::runtime_error("nothing made for " + std::string(engine));
        return *m_app.GetAnalyseFilterList().GetAt(before);
    }

    // Fills a field as the operator would: a check box by a click, a list by its item, an edit by typing.
    void Enter(std::string_view name, std::string_view text) const
    {
        QWidget& control = Find(*m_dialog, name);
        // A click toggles the box, so entering the same box twice would put it back as it was.
        if (dynamic_cast<QCheckBox*>(&control))
            Click(name);
        else if (dynamic_cast<QComboBox*>(&control))
            Choose(*m_dialog, name, text);
        else
            Type(name, text);
    }

    // What a restart does to the configuration.
    void SaveAndLoad()
    {
        // The dialog goes first, so that no page still refers to filters that loading replaces.
        m_dialog.reset();
        // A failed ASSERT here leaves this helper but not the test that called it, which goes on
        // with its next line.
        ASSERT_TRUE(m_app.SaveConfig());
        // Going through the defaults keeps a value left in memory from passing for one read from
        // the file.
        m_app.SetDefaults();
        ASSERT_TRUE(m_app.LoadConfigFile(m_app.GetDataDirectory(), "config.tvx"));
        m_app.LoadConfig(false);
        m_app.RefreshAll();
    }

    // Hides the free function of the same name, hence the :: in the call.
    void CheckShots(const std::string& name) const
    {
        ::CheckShots(*m_dialog, name);
        // Later steps find nodes, list entries and messages by their French texts.
        SetLanguage("FR");
    }

    // Gives the first filter of that name, or null if there is none. Tests use it after a restart,
    // when earlier references no longer count.
    Filter* FindByName(std::string_view name) const
    {
        for (const auto& filter : m_app.GetAnalyseFilterList())
            if (filter->GetName() == name)
                return filter.get();
        return nullptr;
    }
};

// All rows share one dialog and one configuration, so the filters pile up and the restart has to
// keep them side by side.
TEST_F(AnalyticsPages, EveryEngineIsMadeEditedAndKeptThroughARestart)
{
    // Kept as a value, so it can still be compared once the configuration has been reloaded.
    const CQVGUID camera = AddCamera("Portail").GetVideoList(0)->GetHead()->GetGUID();
    OpenAdvanced();
    for (const TEngineCase& row : kEngines)
    {
        SCOPED_TRACE(row.engine);
        Filter& filter = CreateByClicks(row.engine);
        EXPECT_EQ(filter.GetType(), row.type);
        // A new filter is named by its engine.
        EXPECT_EQ(filter.GetName(), row.engine);
        EXPECT_EQ(Selected(), row.engine);
        // The other engines have nothing to talk to in this test, so their pages must show the
        // notice.
        if (row.type != AnalyseType::VideoAlert)
        {
            EXPECT_TRUE(IsShown("notReached"));
        }
        // Typing the same name again sends it through the edit field, and the tree must still show
        // it. FindByName relies on that name later.
        Type("name", row.engine);
        EXPECT_EQ(Selected(), std::string(row.engine));
        Choose(*m_dialog, "camera", "Portail");
        for (const auto& [name, text] : row.typed)
            Enter(name, text);
        CheckShots("analytics-" + std::to_string(static_cast<int>(row.type)));
        // Leaves the page, so that the checks below read what was written to the filter and not
        // what is merely typed.
        Select("Analyse vidéo");
        EXPECT_EQ(filter.GetName(), row.engine);
        EXPECT_EQ(filter.GetStreamGUID(), camera);
        EXPECT_EQ(row.settings(filter), row.expected);
        // A filter may run for its page's preview, but must not go on once the page is left.
        EXPECT_FALSE(filter.IsStarted());
    }
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    CheckShots("analytics-list");

    SaveAndLoad();
    for (const TEngineCase& row : kEngines)
    {
        SCOPED_TRACE(row.engine);
        Filter* filter = FindByName(row.engine);
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->GetType(), row.type);
        EXPECT_EQ(filter->GetStreamGUID(), camera);
        EXPECT_EQ(row.settings(*filter), row.expected);
    }
}

// With nothing selected in the list, the button must explain itself and leave the list empty.
TEST_F(AnalyticsPages, AddingWithNoEngineChosenSaysWhatIsMissing)
{
    OpenAdvanced();
    Select("Analyse vidéo");
    Click("add");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Choisissez d'abord dans la liste le moteur d'analyse du nouveau filtre."));
    EXPECT_EQ(m_app.GetAnalyseFilterList().GetSize(), 0);
}

TEST_F(AnalyticsPages, ARefusedNameKeepsThePageAndWritesNothing)
{
    OpenAdvanced();
    Filter& filter = CreateByClicks("Absys - LPR");
    Type("name", "");
    Type("address", "10.9.9.9");
    Select("Analyse vidéo");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide."));
    // The selection stays on the filter's own node, whose label follows the name as it is typed
    // and is empty by now.
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(filter.GetName(), "Absys - LPR");
    EXPECT_EQ(dynamic_cast<CQVBubbleFilterAnalyseLPRAbsys&>(filter).GetAddress(), "127.0.0.1");
    // A port field takes no more than 65535.
    Type("port", "70000");
    // The text goes in digit by digit: 7, 70, 700 and 7000 are accepted, and the last 0 is refused
    // because it would make 70000.
    EXPECT_EQ(TextOf(*m_dialog, "port"), "7000");
}

// Covers fields whose content or enabled state depends on another control of the same page.
TEST_F(AnalyticsPages, ServerFieldsFollowTheBoxAndTheVariant)
{
    OpenAdvanced();
    auto& acic = dynamic_cast<CQVBubbleFilterAnalyseACIC&>(CreateByClicks("ACIC - ActivityDetection"));
    EXPECT_EQ(TextOf(*m_dialog, "address"), "");
    Click("server");
    EXPECT_EQ(TextOf(*m_dialog, "address"), ""); // none given yet
    EXPECT_EQ(TextOf(*m_dialog, "port"), "80");
    // Unticks the box again, so the page is left in mode 0.
    Click("server");
    Select("Analyse vidéo");
    EXPECT_EQ(Server(acic), "0 0.0.0.0:80");

    auto& zone = dynamic_cast<CQVBubbleFilterAnalyseSafeZone&>(CreateByClicks("Digital Barriers - SafeZone"));
    EXPECT_FALSE(Find(*m_dialog, "address").isEnabled());
    std::vector<std::string> ports;
    for (const std::string_view variant : {"SafeZone Server", "SafeZone Wintel"})
    {
        // Choosing a variant puts in that variant's port: 3333 for the first, 5000 for the second.
        Choose(*m_dialog, "variant", variant);
        ports.push_back(TextOf(*m_dialog, "port"));
    }
    EXPECT_THAT(ports, ElementsAre("3333", "5000"));
    // The second variant is still chosen here; it takes a user but no reference.
    EXPECT_FALSE(Find(*m_dialog, "reference").isEnabled());
    EXPECT_TRUE(Find(*m_dialog, "user").isEnabled());
    // 4000 is neither variant's own port, so changing the variant afterwards must leave it alone
    // instead of putting 3333 back.
    Type("port", "4000");
    Choose(*m_dialog, "variant", "SafeZone Server");
    Select("Analyse vidéo");
    EXPECT_EQ(zone.GetPort(), 4000);
    EXPECT_EQ(zone.GetVariant(), SafeZoneVariant::Server);
}

// The box's middle is ((384 + 896) / 2, (315 + 405) / 2) = (640, 360), the middle of 1280 by 720.
TEST(PlateLayout, IsCentredOnThePicture)
{
    const TPlateLayout layout = TPlateLayout::For(1280, 720);
    EXPECT_EQ(layout.box, (TRect{384, 315, 896, 405}));
    EXPECT_EQ(layout.fontHeight, 106);
    // A picture of 200 by 50 is centred across, (1280 - 200) / 2 = 540, and stands on the bottom
    // edge, 720 - 50 = 670.
    EXPECT_EQ(TPlateLayout::PictureRect(1280, 720, 200, 50), (TRect{540, 670, 740, 720}));
}

// The analytics pages with a camera whose stream really plays.
class LiveAnalytics : public AnalyticsPages
{
protected:
    // Colour bars: their top left corner isn't black, which is what ShowsPicture relies on.
    const RtspCamera m_source{{"--pattern", "smpte75"}};

    // The camera is fully set up before the dialog opens, so the pages find it ready to connect.
    void OpenOnCamera()
    {
        auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera("Portail"));
        camera.SetAddress("127.0.0.1");
        camera.SetVideoPort(0, m_source.Port());
        camera.SetRequestUrl(1, "/live");
        camera.GetVideoSettings(0).codec = kCodecH264;
        OpenAdvanced();
    }

    QImage Preview() const { return Find(*m_dialog, "preview").grab().toImage(); }

    // A point of the picture, in fractions of it, which keeps its proportions in the preview.
    QColor ColorAt(double x, double y) const
    {
        // The picture may not fill the control, so fractions are taken from its own rectangle and
        // shifted by its corner.
        const TRect picture = Find<CQVJpegControl>(*m_dialog, "preview").GetPictureRect();
        return Preview().pixelColor(picture.left + static_cast<int>(x * picture.Width()),
                                    picture.top + static_cast<int>(y * picture.Height()));
    }
    // Samples a point 5% in from the top left corner; black there means that no picture has been
    // drawn yet.
    bool ShowsPicture() const { return !Preview().isNull() && ColorAt(0.05, 0.05) != QColor(Qt::black); }
};

TEST_F(LiveAnalytics, APlateReadIsShownOverTheCameraAndForgottenOnTheNextReader)
{
    OpenOnCamera();
    Filter& reader = CreateByClicks("HIKVision - LPR");
    Choose(*m_dialog, "camera", "Portail");
    // The plate's box is the one thing of that yellow.
    const auto plateYellow = [&] {
        // Grabbed once per call, since grabbing renders the widget. Every second pixel both ways
        // is enough to hit an area as large as the box.
        const QImage picture = Preview();
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                if (picture.pixelColor(x, y) == QColor(249, 208, 28))
                    return true;
        return false;
    };
    // The camera's picture has to be there first, as the plate is drawn over it.
    ASSERT_TRUE(RunUntil([&] { return ShowsPicture(); }));
    CQVBubblePlate plate;
    plate.SetPlate("AB-123-CD", 90, {});
    // The plate is put straight into the reader's preview output, so no real reader is needed.
    reader.GetOutput(Filter::kPreviewOutput)->Add(plate);
    EXPECT_TRUE(RunUntil(plateYellow));
    CheckShots("plate-reader");

    Filter& other = CreateByClicks("Absys - LPR");
    Choose(*m_dialog, "camera", "Portail");
    // Without this wait, a preview that is still blank would pass the check for no yellow.
    ASSERT_TRUE(RunUntil([&] { return ShowsPicture(); }));
    EXPECT_FALSE(plateYellow());
    Select("Analyse vidéo");
    EXPECT_FALSE(reader.IsStarted() || other.IsStarted());
}

TEST_F(LiveAnalytics, TheRegionIsStoredAtTheEndOfADragThatMoved)
{
    OpenOnCamera();
    auto& people = dynamic_cast<CQVBubbleFilterAnalyseQuorvane&>(CreateByClicks("Digital Barriers - SmartVis"));
    auto& preview = Find<CQVJpegControl>(*m_dialog, "preview");
    // At 400 by 300 the pixels turn into round fractions: x 200 is 200 / 400 = 0.5.
    preview.setFixedSize(400, 300);
    const CQVBubbleFilterAnalyseQuorvane::TRegion whole = people.GetRegion();

    // Before the first picture there is nothing to draw on.
    Drag(preview, {200, 0}, {399, 299});
    EXPECT_EQ(people.GetRegion(), whole);

    Choose(*m_dialog, "camera", "Portail");
    ASSERT_TRUE(RunUntil([&] { return ShowsPicture(); }));
    // A press and release on one point isn't a drag, so it must not shrink the region to nothing.
    QTest::mouseClick(&preview, Qt::LeftButton, {}, {50, 50});
    EXPECT_EQ(people.GetRegion(), whole);

    // Drawn from bottom right to top left, yet stored with its corners in order. The last pixel,
    // 399 or 299, counts as the edge, 1.
    Drag(preview, {399, 299}, {200, 0});
    EXPECT_EQ(people.GetRegion(), (CQVBubbleFilterAnalyseQuorvane::TRegion{0.5F, 0, 1, 1}));

    // A release outside the picture ends the drag at its edge.
    QTest::mousePress(&preview, Qt::LeftButton, {}, {100, 75});
    // Built by hand to carry a position far outside the widget together with the left button held
    // down.
    QMouseEvent move(QEvent::MouseMove, QPointF(1000, 1000), preview.mapToGlobal(QPointF(1000, 1000)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&preview, &move);
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, {1000, 1000});
    // The press gives 100 / 400 = 0.25 and 75 / 300 = 0.25; the release at 1000 is cut to 1 both
    // ways.
    EXPECT_EQ(people.GetRegion(), (CQVBubbleFilterAnalyseQuorvane::TRegion{0.25F, 0.25F, 1, 1}));
    CheckShots("people-analytics");
}

// The level of a moving picture rises in the graph, and the alert's point follows the threshold.
TEST_F(AnalyticsPages, TheVideoAlertGraphsTheLevelOfAMovingCamera)
{
    const RtspCamera moving;
    auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera("Cour"));
    camera.SetAddress("127.0.0.1");
    camera.SetVideoPort(0, moving.Port());
    camera.SetRequestUrl(1, "/live");
    camera.GetVideoSettings(0).codec = kCodecH264;
    // The analysis works on a rebuilt second stream.
    camera.SetRebuildSecondStream(true);
    // Made directly in the list, before the dialog opens, as this test is about the graph and not
    // about adding.
    auto& alert =
        dynamic_cast<CQVBubbleFilterAnalyseAlerteVideo&>(*m_app.GetAnalyseFilterList().CreateByType(AnalyseType::VideoAlert));
    alert.SetName("Alerte cour");
    // A threshold of 1 lets little movement set off the alert, and risen asks for a level above
    // that same 1.
    alert.SetLevel(1);
    alert.SetStream(camera.GetVideoList(0)->GetHead()->GetGUID());
    OpenAdvanced();
    Select("Alerte cour");
    const auto& levels = Find<LevelPanel>(*m_dialog, "levels");
    const auto risen = [&] {
        const CQVCurve& history = levels.GetHistory();
        // The empty test has to come first, because back() on an empty history is undefined.
        return !history.empty() && history.back().y > 1 && alert.GetIO(0)->GetRawValue() == 1;
    };
    EXPECT_TRUE(RunUntil(risen));
    CheckShots("video-alert");
    Select("Analyse vidéo");
    EXPECT_FALSE(camera.IsStarted() || alert.IsStarted());
}

// What the operator draws and chooses on the video alert page is what the page shows again after a restart.
TEST_F(AnalyticsPages, TheVideoAlertKeepsItsMaskThresholdAndFrequencyThroughARestart)
{
    AddCamera("Portail");
    OpenAdvanced();
    auto& alert = dynamic_cast<CQVBubbleFilterAnalyseAlerteVideo&>(CreateByClicks("Alerte vidéo"));
    Type("name", "Alerte portail");
    Choose(*m_dialog, "camera", "Portail");
    auto& editor = Find<MaskEditor>(*m_dialog, "mask");
    // These two checks make sure that the corner and the interval start out different from what is
    // set below, so that the later checks prove a change.
    ASSERT_EQ(alert.GetMask().Render(10, 10).back(), CQVMask::kExcluded);
    ASSERT_NE(alert.GetFrameInterval(), 200U);
    // From the middle to far beyond the bottom right corner: the last cell of the 10 by 10 grid
    // becomes active while the first, at the top left, stays excluded.
    Drag(editor, editor.rect().center(), {2000, 2000});
    const int level = alert.GetLevel();
    // One key press moves the slider by one step, hence level + 1 below.
    QTest::keyClick(&Find<QSlider>(*m_dialog, "threshold"), Qt::Key_Up);
    Choose(*m_dialog, "frequency", "5 image(s) par seconde");
    Select("Analyse vidéo");
    // A copy, because the filter itself is replaced by the restart.
    const CQVMask mask = alert.GetMask();
    EXPECT_EQ(mask.Render(10, 10).back(), CQVMask::kActive);
    EXPECT_EQ(mask.Render(10, 10).front(), CQVMask::kExcluded);
    EXPECT_EQ(alert.GetLevel(), level + 1);
    EXPECT_EQ(alert.GetFrameInterval(), 200U);

    SaveAndLoad();
    const auto* kept = dynamic_cast<CQVBubbleFilterAnalyseAlerteVideo*>(FindByName("Alerte portail"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetMask(), mask);
    EXPECT_EQ(kept->GetLevel(), level + 1);
    EXPECT_EQ(kept->GetFrameInterval(), 200U);
    // SaveAndLoad destroyed the dialog, so a new one has to show the loaded values.
    OpenAdvanced();
    Select("Alerte portail");
    EXPECT_EQ(Find<MaskEditor>(*m_dialog, "mask").GetEditedMask(), mask);
    EXPECT_EQ(Find<QSlider>(*m_dialog, "threshold").value(), level + 1);
    EXPECT_EQ(TextOf(*m_dialog, "frequency"), "5 image(s) par seconde");
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
}

} // namespace
