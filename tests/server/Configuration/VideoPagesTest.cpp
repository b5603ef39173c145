/*
 * Drives the video pages of the configuration dialog through its widgets and compares what they
 * show with the device objects behind them. The tests add their devices first, then open the
 * videos view, pick a tree entry by name and act on the page. The cameras are simulated RTSP or
 * ONVIF peers, or ports where nothing listens. Pictures, figures and states arrive later than the
 * click that asks for them, so they are waited for with RunUntil. A handler given to OnNextDialog
 * must be registered before the click that opens its dialog. Texts are compared in French unless a
 * test has switched the language.
 */
#include "App/QVAppStatus.h"
#include "DialogFixture.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Toolkit/QVGdiImageZoom.h"
#include "Toolkit/QVJpegControl.h"
#include "Toolkit/QVPropertyGrid.h"
#include "support/OnvifCamera.h"
#include "support/RtspCamera.h"

#include <QListWidget>
#include <QScreen>
#include <regex>

namespace
{

using test::Choose;
using test::Find;
using test::RunUntil;
using test::TextOf;

class VideoPages : public DialogFixture
{
protected:
    CQVPeriphBasic& AddDome(const test::OnvifCamera& peer)
    {
        CQVPeriphBasic& dome = AddOnvifCamera(peer);
        // Select looks entries up by the stream's name, so a dome without this name could not be
        // picked as "dome".
        Stream(dome).SetName("dome");
        return dome;
    }

    void OpenVideos()
    {
        Open();
        Click("videosView");
    }

    // Takes the head of the first video list unchecked, so it serves only devices that have at
    // least one video.
    static CQVVideoBasic& Stream(CQVPeriphBasic& device) { return *device.GetVideoList(0)->GetHead(); }

    static void Review(QWidget& window, std::string_view name)
    {
        // An expectation, not an assertion: the screenshot below is still taken when a text lacks
        // its translation, which helps to find it.
        EXPECT_THAT(test::FindUntranslatedTexts(window), testing::IsEmpty());
        test::Screenshot(window, name);
    }

    // Sets a row of the property grid the way a user does: make its value cell current, open the
    // editor, choose, end the edit. The assertion inside leaves only this helper, so the calling
    // test goes on after a failure here.
    void ChooseInGrid(std::string_view name, std::string_view option)
    {
        auto& grid = Find<CQVPropertyGrid>(*m_dialog, "grid");
        // The search goes through nested rows too. front() needs a match, so the name must be a
        // row of the grid in the window's present language.
        QTreeWidgetItem* item = grid.findItems(ToQString(name), Qt::MatchRecursive).front();
        grid.setCurrentItem(item, CQVProperty::kValueColumn);
        // Making the cell current may already have opened its editor; editItem is called only when
        // no widget sits in the cell.
        if (!grid.itemWidget(item, CQVProperty::kValueColumn))
            grid.editItem(item, CQVProperty::kValueColumn);
        auto* editor = qobject_cast<QComboBox*>(grid.itemWidget(item, CQVProperty::kValueColumn));
        ASSERT_TRUE(editor);
        editor->setCurrentText(ToQString(option));
        grid.EndEdit();
    }
};

// Follows one camera from a typed port and path to its preview, through changes of recording,
// name, language and zoom, and then checks that leaving the page or the dialog stops it.
TEST_F(VideoPages, ATypedPathGivesPicturesUntilThePageIsLeft)
{
    // The size is fixed because later checks depend on it: the status texts name 640x360, and the
    // wide shape leaves margins in the preview.
    test::RtspCamera peer({"--size", "640x360", "--audio", "pcmu", "--pattern", "smpte"});
    CQVPeriphBasic& camera = AddCamera("gate");
    camera.SetAddress("127.0.0.1");
    OpenVideos();
    Select("gate");
    test::OnNextDialog([&](QWidget& dialog) {
        Choose(dialog, "codec1", "H.264");
        test::Type(dialog, "port1", "70000");
        // The last 0 would make 70000, above 65535, the highest port there is. The field drops
        // that digit and keeps the 7000 typed before it.
        EXPECT_EQ(TextOf(dialog, "port1"), "7000");
        test::Type(dialog, "port1", std::to_string(peer.Port()));
        test::Type(dialog, "request1", "/live");
        Review(dialog, "video-rtsp");
        test::Click(dialog, "ok");
    });
    // The handler above runs inside this click; when it returns the dialog is closed, and the
    // camera can be checked.
    Click("advanced");
    EXPECT_EQ(Selected(), "gate");
    EXPECT_EQ(camera.GetLabel(), "Caméra HTTP/RTSP : 127.0.0.1:" + std::to_string(peer.Port()) + "/live");
    ASSERT_TRUE(RunUntil([&] { return TextOf(*m_dialog, "status1").find("640x360") != std::string::npos; }));
    EXPECT_EQ(TextOf(*m_dialog, "profile"), "Personnalisé...");
    // Every measured figure says what it is: the bit rate has its own row, the size of a picture its words.
    const auto& settings = test::Find<QTreeWidget>(*m_dialog, "settings");
    // Asserted, because the next line takes the front of the same search and needs a row to be
    // there.
    ASSERT_TRUE(RunUntil([&] { return !settings.findItems(QStringLiteral("b/s"), Qt::MatchContains, 1).empty(); }));
    EXPECT_EQ(FromQString(settings.findItems(QStringLiteral("b/s"), Qt::MatchContains, 1).front()->text(0)), "Débit");
    EXPECT_TRUE(RunUntil([&] { return TextOf(*m_dialog, "status2").find(" Ko par image") != std::string::npos; }));

    QWidget& preview = Find(*m_dialog, "preview");
    const QImage before = preview.grab().toImage();
    // Two different grabs show that pictures keep coming, which a single frozen picture would not.
    EXPECT_TRUE(RunUntil([&] { return preview.grab().toImage() != before; }));
    EXPECT_EQ(before.pixelColor(10, 10), Qt::black) << "a wide picture is not stretched to fill the view";
    // Takes the reference picture whose height is checked after the page is left.
    Click("reference");
    // A tick of the recording switch is stored under the running preview, which keeps its connection to the camera.
    const int plays = peer.CountRequests("PLAY");
    // The present value is remembered and not assumed; the click only has to turn it round.
    const bool stored = Stream(camera).IsStored();
    Click("record");
    EXPECT_NE(Stream(camera).IsStored(), stored);
    const QImage shown = preview.grab().toImage();
    EXPECT_TRUE(RunUntil([&] { return preview.grab().toImage() != shown; }));
    // A new picture with an unchanged count of PLAY requests shows that the same session still
    // runs; a reconnection would have added one.
    EXPECT_EQ(peer.CountRequests("PLAY"), plays);
    // A new name is stored with the preview stopped, which then starts again on the page.
    Type("name", "porch");
    Click("record");
    EXPECT_EQ(Stream(camera).GetName(), "porch");
    EXPECT_TRUE(RunUntil([&] { return peer.CountRequests("PLAY") == plays + 1; }));
    const QImage restarted = preview.grab().toImage();
    EXPECT_TRUE(RunUntil([&] { return preview.grab().toImage() != restarted; }));
    Review(*m_dialog, "video");
    // The figures follow the language as they are measured again.
    for (const auto& [language, pattern] : {std::pair{"EN", "JPEG/BITMAP, 640x360, [0-9]+[.][0-9]{2} KB per picture, "},
                                            std::pair{"DE", "JPEG/BITMAP, 640x360, [0-9]+,[0-9]{2} KB pro Bild, "}})
    {
        // The status line is written again with the next measurement, so the new words are waited
        // for. The patterns also check the decimal sign: a point in English, a comma in German.
        test::SetLanguage(language);
        EXPECT_TRUE(RunUntil([&] { return std::regex_search(TextOf(*m_dialog, "status2"), std::regex(pattern)); }))
            << TextOf(*m_dialog, "status2");
        Review(*m_dialog, std::string("video-") + language);
    }
    // The message and the tree entry used below are French.
    test::SetLanguage("FR");
    Review(*Find(*m_dialog, "overview").window(), "video-zoom");
    // The End key takes the zoom control to its end. The point 10,10, black margin before, must
    // then show picture.
    QTest::keyClick(&Find(*m_dialog, "zoom"), Qt::Key_End);
    EXPECT_NE(preview.grab().toImage().pixelColor(10, 10), Qt::black);

    Type("name", "");
    Select("Vidéos");
    // An empty name keeps the user on the page: the message appears, and the camera still runs
    // because the page was not left. With "yard" typed, the same selection succeeds and stops it.
    EXPECT_THAT(m_screen.TakeMessages(), testing::ElementsAre("Le nom ne doit pas être vide !"));
    EXPECT_TRUE(camera.IsStarted());
    Type("name", "yard");
    Select("Vidéos");
    EXPECT_FALSE(camera.IsStarted());
    EXPECT_EQ(Stream(camera).GetName(), "yard");
    // 180 is half of the camera's 360 lines: the reference picture is stored at a reduced size.
    EXPECT_EQ(DecodeJpegOrNothing(Stream(camera).GetReferenceImage()).GetHeight(), 180);

    // The entry is now found under its new name, and coming back starts the camera again. Closing
    // the dialog from the page must stop it just as selecting another entry did.
    Select("yard");
    EXPECT_TRUE(camera.IsStarted());
    m_dialog->reject();
    EXPECT_FALSE(camera.IsStarted());
}

// The preview gives the state in the main window's words, with why and when it tries again.
TEST_F(VideoPages, ACameraThatRefusesSaysSoInThePreview)
{
    // This camera wants the password "other", while the device below logs in with "secret", so it
    // answers 401.
    test::RtspCamera locked({"--auth", "digest", "--password", "other"});
    auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera("gate"));
    camera.SetAddress("127.0.0.1");
    // Nothing listens on a port fresh from FreePort, so the connection is refused.
    camera.SetVideoPort(0, test::FreePort());
    auto& guarded = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera("door"));
    guarded.SetAddress("127.0.0.1");
    guarded.SetVideoPort(0, locked.Port());
    guarded.SetCredentials(true, "admin", "secret");
    OpenVideos();
    Select("gate");
    const auto& preview = Find<CQVZoomView>(*m_dialog, "preview");
    // The state swings between connecting and disconnected from one attempt to the next, so either
    // beginning is accepted, as long as the retry text follows somewhere after it.
    const auto shows = [&](std::vector<std::string_view> starts, std::string_view retry) {
        const std::string text = FromQString(preview.GetText());
        return std::ranges::any_of(starts, [&](std::string_view start) { return text.starts_with(start); }) &&
               text.find(retry) != std::string::npos;
    };
    EXPECT_TRUE(RunUntil([&] {
        return shows({"Connexion... (connexion refusée", "Déconnecté (connexion refusée"}, ", nouvel essai dans ");
    })) << FromQString(preview.GetText());
    Review(*m_dialog, "video-refused-fr");
    test::SetLanguage("EN");
    EXPECT_TRUE(RunUntil([&] {
        return shows({"Connection... (connection refused", "Disconnected (connection refused"}, ", next attempt in ");
    })) << FromQString(preview.GetText());
    Review(*m_dialog, "video-refused-en");
    test::SetLanguage("FR");

    Select("door");
    EXPECT_TRUE(RunUntil([&] {
        return shows({"Déconnecté (identifiant ou mot de passe refusé : 401 Unauthorized"}, ", nouvel essai dans ");
    })) << FromQString(preview.GetText());
    Review(*m_dialog, "video-unauthorized-fr");
}

// The codec row says what the camera offers, whatever the camera was set to, and so does the main window's list, also once the
// stream is stopped. A codec that cannot be recorded is named in the preview too.
TEST_F(VideoPages, TheCodecIsTheOneThatTheCameraOffers)
{
    struct Case
    {
        // Passed to the simulated camera as its video format; it also names the screenshot.
        const char* video;
        std::string_view codec;
        const char* preview; // empty while pictures come
    };
    for (const Case& test : {Case{"mpeg4", kCodecMPEG4, ""}, Case{"h265", "H.265", "(codec vidéo non enregistrable : H.265"}})
    {
        SCOPED_TRACE(test.video);
        test::RtspCamera peer({"--video", test.video});
        auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera("gate"));
        camera.SetAddress("127.0.0.1");
        camera.SetVideoPort(0, peer.Port());
        OpenVideos();
        Select("gate");
        const auto& settings = Find<QTreeWidget>(*m_dialog, "settings");
        const auto& preview = Find<CQVZoomView>(*m_dialog, "preview");
        const auto codecShown = [&] {
            const QList<QTreeWidgetItem*> rows = settings.findItems(QStringLiteral("Codec"), Qt::MatchExactly, 0);
            // An empty text while the row is missing lets the wait go on instead of reading from
            // an empty list.
            return rows.empty() ? std::string() : FromQString(rows.front()->text(1));
        };
        EXPECT_TRUE(RunUntil([&] { return codecShown() == test.codec; })) << codecShown();
        if (*test.preview)
        {
            EXPECT_TRUE(RunUntil([&] { return FromQString(preview.GetText()).find(test.preview) != std::string::npos; }))
                << FromQString(preview.GetText());
        }
        Review(*m_dialog, std::string("video-offered-") + test.video);
        // Closing the dialog stops the stream; the checks that follow show that the offered codec
        // outlives it.
        m_dialog->reject();
        EXPECT_EQ(Stream(camera).GetShownCodec(), test.codec);
        m_app.RefreshAll();
        const auto states = m_app.GetAppStatus().GetStreamStates();
        // The stream is found by its GUID, and the assertion below stops the test before a missing
        // entry would be dereferenced.
        const auto shown = std::ranges::find(states, Stream(camera).GetGUID(), &CQVAppStatus::TStreamState::streamGUID);
        ASSERT_NE(shown, states.end());
        EXPECT_EQ(shown->codec, test.codec);
        // Each pass adds a camera named "gate", so the list is emptied for Select to find the new
        // one.
        m_app.GetDeviceList().Clear();
    }
}

// Choices in the advanced dialog reach the camera as they are made, so closing it with Escape
// keeps them. The built-in profile then resets the codec without replacing the stream.
TEST_F(VideoPages, OnlyMjpegTravelsOverHttpAndEscapeTakesNothingBack)
{
    auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera("gate"));
    camera.SetAddress("127.0.0.1");
    const CQVGUID guid = Stream(camera).GetGUID();
    // Read before any choice, as the value that the built-in profile must bring back at the end.
    const std::string defaultCodec = camera.GetVideoSettings(0).codec;
    OpenVideos();
    Select("gate");
    test::OnNextDialog([&](QWidget& dialog) {
        Choose(dialog, "codec1", "MJPEG");
        Choose(dialog, "protocol1", "HTTP");
        // Read while the dialog is still open: the choice is already in the camera. Choosing
        // MPEG-4 next must take the protocol back to RTSP, which is checked after the dialog
        // closes.
        EXPECT_EQ(camera.GetProtocol(1), StreamProtocol::Http);
        EXPECT_FALSE(Find(dialog, "transport1").isEnabled());
        Choose(dialog, "codec1", "MPEG-4");
        EXPECT_FALSE(Find(dialog, "request2").isEnabled());
        test::Click(dialog, "useSecond");
        test::Type(dialog, "request2", "/small");
        // Set to false behind the dialog's back, so that the true found later can only come from
        // the second click on useSecond. The path typed in between must survive that click.
        camera.SetRebuildSecondStream(false);
        test::Click(dialog, "useSecond");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    Click("advanced");
    EXPECT_EQ(camera.GetProtocol(1), StreamProtocol::Rtsp);
    EXPECT_EQ(camera.GetRequestUrl(2), "/small");
    EXPECT_TRUE(camera.RebuildsSecondStream());
    EXPECT_NE(Stream(camera).GetSettings().codec, defaultCodec);

    Choose(*m_dialog, "profile", "Par défaut"); // the built-in profile, in the window's language
    EXPECT_EQ(Stream(camera).GetSettings().codec, defaultCodec);
    EXPECT_TRUE(camera.IsStarted());
    // The same GUID shows that the profile changed the settings of the existing stream.
    EXPECT_EQ(Stream(camera).GetGUID(), guid);
    EXPECT_EQ(Selected(), "gate");
}

TEST_F(VideoPages, TheAdvancedSettingsLeaveTheProfileUntilAValueChanges)
{
    CQVPeriphBasic& camera = AddCamera("gate");
    camera.SetAddress("127.0.0.1");
    // Index 0 is the built-in profile. The page shows it in the window's language, hence the
    // French words used for the comparison.
    ASSERT_EQ(camera.GetVideoProfiles()[0].name, TVideoProfile::kBuiltInName);
    const std::string profile = "Par défaut";
    ASSERT_EQ(camera.GetProfileIndex(), 0);
    OpenVideos();
    Select("gate");
    // OK without an edit must not turn the profile into a custom one.
    test::OnNextDialog([](QWidget& dialog) { test::Click(dialog, "ok"); });
    Click("advanced");
    EXPECT_EQ(camera.GetProfileIndex(), 0);
    EXPECT_EQ(TextOf(*m_dialog, "profile"), profile);

    test::OnNextDialog([](QWidget& dialog) {
        test::Type(dialog, "request1", "/other");
        test::Type(dialog, "request1", "/live");
        test::Type(dialog, "request1", "/other");
        test::Click(dialog, "ok");
    });
    Click("advanced");
    EXPECT_EQ(TextOf(*m_dialog, "profile"), "Personnalisé...");
}

TEST_F(VideoPages, ADomeIsSetFromItsCapabilitiesAndSteered)
{
    // The camera hands out a stream address where nothing listens; settings and steering are
    // checked without any picture.
    test::OnvifCamera peer(test::Arguments{"--uri", "rtsp://127.0.0.1:" + std::to_string(test::FreePort())});
    CQVPeriphBasic& dome = AddDome(peer);
    dome.SetDefaultParameters(false);
    OpenVideos();
    Select("dome");
    test::OnNextDialog([&](QWidget& dialog) {
        Choose(dialog, "codec1", "MJPEG");
        // In MJPEG each picture stands alone, so there is no group of pictures to set a length
        // for.
        EXPECT_FALSE(Find(dialog, "gov1").isEnabled());
        Choose(dialog, "codec1", "H.264");
        test::Type(dialog, "gov1", "250");
        Choose(dialog, "connection1", "UDP");
        Review(dialog, "video-advanced");
        test::Click(dialog, "ok");
    });
    Click("advanced");
    // 250 was typed and 100 is stored: the value is brought down to a limit, not refused.
    EXPECT_EQ(dome.GetVideoSettings(0).gov, 100);
    EXPECT_EQ(dynamic_cast<CQVPeriphONVIF&>(dome).GetRtspConnection(0), RtspTransport::Udp);

    // A short click makes one small relative move. Holding a button, as further down, starts a
    // continuous move that needs a stop.
    Click("right");
    EXPECT_TRUE(peer.WaitForRequests("RelativeMove 0.1"));
    QWidget& down = Find(*m_dialog, "down");
    // The side windows lie one under the other, beside the dialog, and none covers another.
    const QWidget& steering = *down.window();
    const QWidget& zoom = *Find(*m_dialog, "overview").window();
    ASSERT_TRUE(steering.isVisible() && zoom.isVisible());
    EXPECT_FALSE(steering.frameGeometry().intersects(zoom.frameGeometry()))
        << steering.frameGeometry().bottom() << " " << zoom.frameGeometry().top();
    // Beside the dialog where the screen has room for it there, and never off the screen.
    const QRect screen = m_dialog->screen()->availableGeometry();
    EXPECT_GE(steering.frameGeometry().left(), screen.left());
    EXPECT_LE(steering.frameGeometry().right(), screen.right());
    // With a dialog ending at 1500, a steering window 300 wide and a screen ending at 1919, 1800
    // fits and the window must lie to the right. From 1700 it would reach 2000, and only the
    // screen's limits count.
    if (m_dialog->frameGeometry().right() + steering.frameGeometry().width() < screen.right())
    {
        EXPECT_GT(steering.frameGeometry().left(), m_dialog->frameGeometry().right());
    }
    down.window()->resize(steering.width(), steering.height() + 40); // as a window manager's frame or a longer text makes it
    EXPECT_TRUE(RunUntil([&] { return !steering.frameGeometry().intersects(zoom.frameGeometry()); }));
    Review(*down.window(), "video-ptz");
    QTest::mousePress(&down, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return !peer.Requests("ContinuousMove").empty(); }));
    // Counted once the move has begun, so that an earlier stop is not taken for the one awaited.
    const size_t stops = peer.Requests("Stop").size();
    // The button is still held down. Hiding the window must send the stop itself, or the dome
    // would go on turning.
    down.window()->hide();
    EXPECT_TRUE(peer.WaitForRequests("Stop", stops + 1));
}

TEST_F(VideoPages, TheListEditsSeveralStreamsAndOrdersTheirDevices)
{
    CQVPeriphBasic& gate = AddCamera("gate");
    CQVPeriphBasic& yard = AddCamera("yard");
    // The two codecs differ so that the shared row starts out empty, as the check on the grid
    // below expects.
    gate.SetStreamCodec(0, kCodecMJPEG);
    yard.SetStreamCodec(0, kCodecH264);
    OpenVideos();
    Select("Vidéos");
    auto& list = Find<QListWidget>(*m_dialog, "streams");
    list.selectAll();
    // Lets pending events run, so that the grid is read after it has followed the selection.
    QApplication::processEvents();
    const auto& grid = Find<CQVPropertyGrid>(*m_dialog, "grid");
    EXPECT_TRUE(grid.topLevelItem(0)->isDisabled());
    EXPECT_TRUE(grid.topLevelItem(2)->child(0)->text(CQVProperty::kValueColumn).isEmpty());
    ChooseInGrid("Codec", "MPEG-4");
    Review(*m_dialog, "video-list");

    // Leaves only the second stream, yard, selected for the moves below.
    list.item(0)->setSelected(false);
    QApplication::processEvents();
    EXPECT_EQ(Stream(gate).GetSettings().codec, kCodecMPEG4);
    EXPECT_EQ(Stream(yard).GetSettings().codec, kCodecMPEG4);

    // The first click takes yard from row 1 to row 0. The second finds nothing above it and must
    // change nothing. The selection travels with the row.
    Click("moveUp");
    Click("moveUp");
    EXPECT_EQ(m_app.GetDeviceList().begin()->get(), &yard);
    EXPECT_TRUE(list.item(0)->isSelected());
    EXPECT_FALSE(list.item(1)->isSelected());
}

// Two cameras at one address read as the tree names them, by port and path.
TEST_F(VideoPages, TheListTellsApartCamerasAtOneAddress)
{
    for (const auto& [name, path] : {std::pair{"hall", "/hall"}, std::pair{"door", "/door"}})
    {
        auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera(name));
        camera.SetAddress("127.0.0.1");
        // Protocols and paths count streams from 1, whereas SetVideoPort and GetVideoSettings
        // count from 0. No port is set here, so the list shows 554, the standard one of RTSP.
        camera.SetProtocol(1, StreamProtocol::Rtsp);
        camera.SetRequestUrl(1, path);
    }
    OpenVideos();
    Select("Vidéos");
    const auto& list = Find<QListWidget>(*m_dialog, "streams");
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(FromQString(list.item(0)->text()), "hall (127.0.0.1:554/hall)");
    EXPECT_EQ(FromQString(list.item(1)->text()), "door (127.0.0.1:554/door)");
}

} // namespace

// No blank page: the view opens on what it holds.
TEST_F(VideoPages, TheViewOpensOnItsListOfVideos)
{
    AddCamera("gate");
    // No entry is selected after this, so the one found is the view's own choice.
    OpenVideos();
    EXPECT_EQ(Selected(), "Vidéos");
    // The button belongs to the list page, so this checks the page itself and not only the entry
    // in the tree.
    EXPECT_TRUE(test::Find(*m_dialog, "moveUp").isVisible());
}
