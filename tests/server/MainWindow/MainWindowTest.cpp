/*
 * Runs the server's main window on a real application object, with a temporary folder and free
 * ports, and reads its lists and labels as a user would. The fixture starts the application but
 * not the server: a click on startStop does that, and the window then follows the application's
 * state, so the tests wait for texts with RunUntil. Other tests feed hand-made states straight to
 * the list widgets. Cells are read by column number: name 1, address 3, port 4, codec 5 and state
 * 6 for streams; address 1, port 2 and user 3 for clients.
 */
#include "App/QVMyApp.h"
#include "MainWindow/QVMainDialog.h"
#include "MainWindow/QVMyAboutDialog.h"
#include "MainWindow/StatusLists.h"
#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/Audio/QVSIPCall.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Periphs/Videos/QVVideoRTSP.h"
#include "Site/QVUserRights.h"
#include "System/App/QVDico.h"
#include "commonfiles/Servers/Vision/VisionFrame.h"
#include "support/Places.h"
#include "support/RtspCamera.h"
#include "support/TcpPeer.h"
#include "support/Windows/Windows.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <gmock/gmock.h>

using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

namespace
{

// Joins one column's cells in the order shown, so a comparison checks values and row order
// together: two connected cameras give "Connecté,Connecté". Commas inside a cell are not escaped,
// and an empty list gives an empty text.
std::string ReadColumn(const QTreeWidget& list, int column)
{
    QStringList cells;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        cells << list.topLevelItem(row)->text(column);
    return FromQString(cells.join(u','));
}

// Its RTSP stream feeds its microphone.
class CameraWithMicrophone final : public CQVPeriphHTTPRTSP
{
public:
    CQVAudioBasic* CreateAudio() override { return Attach(std::make_unique<CQVAudioGeneric>()); }
};

// Gives each test its own application and window. Cameras are added while the server is stopped,
// and the tests start it through the window.
class MainWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.Start({}));
        // Fixed ports could already be taken on the machine and would make the start fail. They
        // are set before the click on startStop, which is when the server opens them.
        for (TListenerSettings* listener : {&settings.http, &settings.mobile, &settings.realTime})
            listener->port = FreePort();
        settings.storagePath = folder.MakeDirectory("storage");
        settings.useMonitor = false;
        // The window is built on an application that has started. It sits in an optional so that a
        // test can replace it, for instance to start it in another language.
        window.emplace(app);
        window->show();
    }

    void TearDown() override
    {
        // The window follows the application, so it is shut down before the application stops.
        window->Shutdown();
        app.Stop();
    }

    // Adds a recorded H.264 camera on the local machine. Without a device it makes a plain
    // HTTP/RTSP one; a device passed in must derive from that class, or the cast throws.
    CQVPeriphBasic& AddCamera(std::string_view name, uint16_t port, std::unique_ptr<CQVPeriphBasic> device = nullptr)
    {
        if (!device)
            device = app.GetDeviceList().CreateByType(CQVPeriphHTTPRTSP::kType);
        auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(*device);
        camera.SetAddress("127.0.0.1");
        camera.SetVideoPort(0, port);
        camera.SetProtocol(1, StreamProtocol::Rtsp);
        camera.SetRequestUrl(1, "/live");
        camera.GetVideoSettings(0).codec = kCodecH264;
        // The list takes over the object. The reference made before the move stays usable, since
        // only the ownership changes hands.
        app.GetDeviceList().AddWithObjects(std::move(device), true);
        camera.GetVideoList(0)->GetHead()->SetName(name);
        camera.GetVideoList(0)->GetHead()->SetStored(true);
        app.RefreshAll();
        return camera;
    }

    // CreateAudio is called through the base class and reaches the override above. The second
    // refresh is needed because the microphone comes after the one that AddCamera made.
    void AddCameraWithMicrophone(std::string_view name, uint16_t port)
    {
        CQVPeriphBasic& camera = AddCamera(name, port, std::make_unique<CameraWithMicrophone>());
        dynamic_cast<CQVVideoRTSP&>(*camera.GetVideoList(0)->GetHead()).SetCarriesAudioIn(true);
        camera.CreateAudio()->SetName(std::string(name) + " micro");
        app.RefreshAll();
    }

    std::string Text(std::string_view name) const { return TextOf(*window, name); }

    // The order of these members matters: the application takes its path from the folder, the
    // settings refer into the application, and the window is destroyed first because it uses them
    // all.
    Screen screen;
    TempDir folder;
    CQVMyApp app{folder.Path("tovuserver")};
    TServerSettings& settings = app.GetSettings();
    std::optional<CQVMainDialog> window;
};

TEST_F(MainWindow, RunsTheServerAndShowsItsCamerasAndClients)
{
    const RtspCamera camera;
    AddCamera("Entrée", camera.Port());
    AddCamera("Parking", camera.Port());
    // Three texts are joined for one comparison: "Arrêté", "Désactivé" and "0,0 b/s". A failure
    // shows them side by side.
    EXPECT_EQ(Text("statusLine") + Text("rtspPort") + Text("rateIn"), "ArrêtéDésactivé0,0 b/s");

    Click(*window, "startStop");
    ASSERT_TRUE(app.IsRunning());
    // The connection lasts as long as this object, to the end of the test, so its row stays in the
    // list of clients.
    const TcpPeer client = TcpPeer::ConnectTo(settings.realTime.port);
    // The states, rates, clients and memory gauge fill in at different times; one wait asks for
    // all of them at once.
    EXPECT_TRUE(RunUntil([&] {
        return ReadColumn(Find<QTreeWidget>(*window, "devices"), 6) == "Connecté,Connecté" && Text("rateIn") != "0,0 b/s" &&
               ReadColumn(Find<QTreeWidget>(*window, "clients"), 2) == std::to_string(settings.realTime.port) &&
               Text("statusLine").starts_with("Démarré : ") && Find<CQVProgressCtrl>(*window, "memory").GetSecondPos() > 0;
    }));
    EXPECT_EQ(Text("devicesGroup") + Text("startStop"), "Périphériques (2)Arrêter");
    EXPECT_THAT(FindUntranslatedTexts(*window), ElementsAre());
    Screenshot(*window, "main-fr");
    SetLanguage("EN");
    EXPECT_EQ(Text("devicesGroup") + Text("startStop"), "Devices (2)Stop");
    Screenshot(*window, "main-en");
    SetLanguage("DE");
    EXPECT_THAT(Text("statusLine"), MatchesRegex("Gestartet: [0-9]{2}[.][0-9]{2}[.][0-9]{4} [0-9:]{8}"));
    EXPECT_THAT(Text("rateIn"), MatchesRegex("[0-9]+,[0-9] [kMG]?b/s"));
    Screenshot(*window, "main-de");
    SetLanguage("EN");

    // The window refuses to close while the server runs. Once stopped it still ignores Escape and
    // Return, which must neither close it nor start the server, and only then a real close
    // succeeds.
    EXPECT_FALSE(window->close());
    Click(*window, "startStop");
    EXPECT_EQ(Text("statusLine") + Text("rateIn"), "Stopped0.0 b/s");
    QTest::keyClick(&*window, Qt::Key_Escape);
    QTest::keyClick(&*window, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible() && !app.IsRunning());
    EXPECT_TRUE(window->close());
}

TEST_F(MainWindow, ACameraThatRefusesSaysSoAndWhenItIsAskedAgain)
{
    // Nothing listens on this port, so each attempt is refused at once.
    AddCamera("Entrée", FreePort());
    Click(*window, "startStop");
    // Reads the cell anew at each call, as the seconds until the next attempt keep changing.
    const auto state = [&] { return ReadColumn(Find<QTreeWidget>(*window, "devices"), 6); };
    EXPECT_TRUE(RunUntil([&] { return state().find("(connexion refusée, nouvel essai dans ") != std::string::npos; })) << state();
    const QTreeWidgetItem& row = *Find<QTreeWidget>(*window, "devices").topLevelItem(0);
    EXPECT_EQ(row.toolTip(6), row.text(6)) << "the column is too narrow for the whole text";
    Screenshot(*window, "main-refused-fr");
    SetLanguage("EN");
    EXPECT_TRUE(RunUntil([&] { return state().find("(connection refused, next attempt in ") != std::string::npos; })) << state();
    Screenshot(*window, "main-refused-en");
}

// The lists speak the window's language as its labels do: the states with their reasons, the codecs, the columns' titles, with no
// French blank before a colon elsewhere, and no label cut. The language is the one that the window starts in.
TEST_F(MainWindow, TheListsSpeakTheWindowsLanguage)
{
    const RtspCamera camera;
    AddCamera("Entrée", camera.Port());
    AddCamera("Parking", FreePort());
    // Matches a character, a blank, then a colon, semicolon or comma that ends a word: "refusé :
    // 401" matches, "refused: 401" does not.
    static const QRegularExpression frenchSpacing(QStringLiteral("\\S [:;,](\\s|$)"));
    for (const char* language : {"FR", "EN", "DE"})
    {
        // The old window is shut down before emplace destroys it, and the language is set in
        // between, so that the new window is built in it from the start.
        window->Shutdown();
        SetLanguage(language);
        window.emplace(app);
        window->show();
        // The button toggles: this click starts the server only if the previous pass has left it
        // stopped.
        Click(*window, "startStop");
        // Translated words let the same wait serve all three languages.
        const std::string connected = Translate("Connecté");
        const std::string refusal = Translate("connexion refusée");
        const auto& devices = Find<QTreeWidget>(*window, "devices");
        ASSERT_TRUE(RunUntil([&] {
            const std::string states = ReadColumn(devices, 6);
            return states.find(connected) != std::string::npos && states.find("(" + refusal) != std::string::npos;
        })) << language
            << " " << ReadColumn(devices, 6);
        // The camera's codec shows with its first picture, which can come a little after its state; the camera that was never
        // reached offers nothing yet.
        EXPECT_TRUE(RunUntil([&] { return ReadColumn(devices, 5) == "H.264,?"; })) << language << " " << ReadColumn(devices, 5);
        Screenshot(*window, std::string("main-lists-") + language);
        EXPECT_THAT(FindUntranslatedTexts(*window), ElementsAre()) << language;
        QStringList texts;
        for (const QTreeWidget* list : window->findChildren<QTreeWidget*>())
        {
            for (int column = 0; column < list->columnCount(); ++column)
            {
                texts << list->headerItem()->text(column);
                for (int row = 0; row < list->topLevelItemCount(); ++row)
                    texts << list->topLevelItem(row)->text(column);
            }
        }
        for (const QLabel* label : window->findChildren<QLabel*>())
        {
            texts << label->text();
            // A label counts as cut when it is visible, does not wrap and is narrower than its
            // text needs. Hidden labels may have any width.
            EXPECT_FALSE(label->isVisible() && !label->wordWrap() && label->width() < label->minimumSizeHint().width())
                << language << " cut: " << FromQString(label->text());
        }
        // French itself puts a blank before a colon, so it is left out of this check.
        if (std::string_view(language) != "FR")
        {
            for (const QString& text : texts)
                EXPECT_FALSE(frenchSpacing.match(text).hasMatch()) << language << ": " << FromQString(text);
        }
    }
    SetLanguage("FR");
}

TEST_F(MainWindow, ABusyPortIsReportedAndLeavesTheWindowUsable)
{
    window->SetWizardOpener([](QWidget*) {});
    // Holds its port until the end of the test, so the HTTP server cannot take it.
    const TcpListener squatter;
    settings.http.port = squatter.Port();
    Click(*window, "startStop");
    EXPECT_THAT(screen.messages, ElementsAre(HasSubstr("port HTTP")));
    // The failed start leaves the server stopped, and the wizard stays available. Once the server
    // runs, as below, the wizard is disabled.
    EXPECT_TRUE(Find(*window, "wizard").isEnabled());

    settings.http.port = FreePort();
    Click(*window, "startStop");
    EXPECT_TRUE(app.IsRunning() && !Find(*window, "wizard").isEnabled());
}

// Each command has to ask for the password, and only the right one lets it through. The openers
// are replaced by counters, so no real window opens behind the prompt.
TEST_F(MainWindow, TheRootPasswordGuardsEveryCommand)
{
    int opened = 0;
    window->SetConfigurationOpener([&](QWidget*) { ++opened; });
    window->SetWizardOpener([&](QWidget*) { ++opened; });
    app.GetRootUser().SetPassword("secret");
    // The wrong password comes first, since the right one leaves the server running. For the same
    // reason startStop is the last command: a running server disables the wizard.
    for (const bool right : {false, true})
    {
        for (const char* command : {"configuration", "wizard", "startStop"})
        {
            OnNextDialog([&](QWidget& prompt) {
                Type(prompt, "password", right ? "secret" : "guess");
                Click(prompt, "ok");
            });
            Click(*window, command);
        }
        // The running server counts as 1 beside the two openers: 2 + 1 = 3 with the right
        // password, 0 with the wrong one.
        EXPECT_EQ(opened + app.IsRunning(), right ? 3 : 0);
    }
}

// The window system's key events, at its times: a held key comes again as a release and a press of the same time.
void SendKey(QWidget& dialog, QEvent::Type type, quint64 time)
{
    QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
    key.setTimestamp(time);
    // Sent to the native window and not to the widget, so that the event takes Qt's usual way to
    // the dialog. The handle exists only once the dialog has been shown.
    QApplication::sendEvent(dialog.windowHandle(), &key);
}

// One press of Escape must not close a second dialog that opens while the key is still down. Each
// case closes a first window with a press at 1000, opens another and sends it the keys that
// follow.
TEST_F(MainWindow, AHeldEscapeClosesOnlyTheDialogWhereItWasPressed)
{
    struct Case
    {
        std::vector<std::pair<QEvent::Type, quint64>> keys; // after the press at 1000 that closed the first window
        bool closes;
    };
    // In the first case release and press share the time 1660, then 1700: the key is being held,
    // and the dialog stays. In the second the release at 1100 lies 560 before the press, which is
    // therefore a new one and closes.
    const Case cases[] = {
        {{{QEvent::KeyRelease, 1660}, {QEvent::KeyPress, 1660}, {QEvent::KeyRelease, 1700}, {QEvent::KeyPress, 1700}}, false},
        {{{QEvent::KeyRelease, 1100}, {QEvent::KeyPress, 1660}}, true}, // pressed again
        {{{QEvent::KeyPress, 1200}}, true},                             // released where this program did not see it
    };
    int opened = 0;
    // A plain dialog stands in for the configuration, so the rule is checked on CQVDialog itself
    // as well as on the about window.
    window->SetConfigurationOpener([&](QWidget* parent) {
        CQVDialog configuration("Configuration", parent);
        ++opened;
        configuration.DoModal();
    });
    for (const Case& test : cases)
    {
        for (const char* command : {"about", "configuration"})
        {
            OnNextDialog([&](QWidget& first) { SendKey(first, QEvent::KeyPress, 1000); });
            Click(*window, "about");
            bool stayed = false;
            OnNextDialog([&](QWidget& next) {
                for (const auto& [type, time] : test.keys)
                    SendKey(next, type, time);
                stayed = next.isVisible();
                // A dialog that stayed has to be closed here, or the click that opened it would
                // never return.
                if (stayed)
                    next.close();
            });
            Click(*window, command);
            EXPECT_EQ(stayed, !test.closes) << command << " after " << test.keys.size() << " keys";
        }
    }
    // The configuration opens once per case, so three cases give 3; this shows that the command
    // really reached the opener.
    EXPECT_EQ(opened, std::size(cases));
}

// A request of the vision protocol, and its whole reply.
std::string CallVision(const TcpPeer& client, uint32_t command, const CQVBuffer& payload)
{
    const CQVBuffer frame = VisionFrame(command, payload);
    EXPECT_TRUE(client.Send({reinterpret_cast<const char*>(frame.GetData()), frame.GetSize()}));
    const std::string head = client.Receive(CQVDataVector::kHeadSize);
    // The reply tells its own length at offset 32 of its head. With a length of 112, 112 - 12 =
    // 100 bytes follow, then the marker. A head that came short falls back to 12, which leaves no
    // payload to wait for.
    const size_t length = head.size() == CQVDataVector::kHeadSize ? LoadInteger<uint32_t>(AsBytes(head).data() + 32) : 12;
    return head + client.Receive(length - 12 + CQVDataVector::kMarkerSize);
}

TEST_F(MainWindow, AVisionClientIsListedWithTheUserWhoLoggedIn)
{
    CQVUserRights& user = *app.GetUserRightsList().AddNew();
    user.SetName("ann");
    user.SetPassword("secret");
    settings.visionV3 = {true, FreePort()};
    Click(*window, "startStop");
    ASSERT_TRUE(app.IsRunning());

    const TcpPeer client = TcpPeer::ConnectTo(settings.visionV3.port);
    CQVBuffer login;
    // The payload is a number and two fields of fixed width, 4 + 50 + 50 = 104 bytes, whatever the
    // length of the name and the password.
    ByteWriter(login).U32(0).FixedText("ann", 50).FixedText("secret", 50);
    // The reply begins with the number 1, lowest byte first. The length 4 is given because the
    // text holds zero bytes and would otherwise end at the first one.
    EXPECT_EQ(CallVision(client, 1001, login).substr(CQVDataVector::kHeadSize, 4), std::string("\1\0\0\0", 4));
    // Enough bytes, there and back, for the rates to show them.
    constexpr uint32_t kInverted = 256 * 1024;
    CQVBuffer invert;
    // Announces 262144 bytes and sends as many. The reply must carry the same number on top of the
    // smallest frame, so traffic goes both ways.
    ByteWriter(invert).U32(kInverted).Zeros(kInverted);
    EXPECT_EQ(CallVision(client, 1000, invert).size(), CQVDataVector::kMinFrameSize + kInverted);

    const auto& clients = Find<QTreeWidget>(*window, "clients");
    EXPECT_TRUE(RunUntil([&] {
        return ReadColumn(clients, 2) == std::to_string(settings.visionV3.port) && ReadColumn(clients, 3) == "ann" &&
               Text("rateIn") != "0,0 b/s" && Text("rateOut") != "0,0 b/s";
    }));
    Screenshot(*window, "main-vision-client");
}

// The same dialog class serves as splash and as about window, chosen by Setup. The splash ignores
// keys and clicks and hides itself once loading is done; the about window closes on a click.
TEST(Splash, StaysUntilTheApplicationHasStartedWhileTheAboutWindowClosesOnAClick)
{
    Screen screen;
    const TempDir folder;
    // Written before the application is built on this folder, so that the about window has a link
    // to show.
    WriteFile(folder.Path("Setup.ini"), "[About]\nLink=www.example.org\n");
    CQVMyApp app(folder.Path("tovuserver"));
    CQVMyAboutDialog splash(app);
    splash.Setup(true);
    splash.show();
    QTest::keyClick(&splash, Qt::Key_Escape);
    QTest::mouseClick(&splash, Qt::LeftButton);
    EXPECT_TRUE(splash.isVisible());
    // Waits for the splash to hide by itself; only then is the result of the loading read.
    EXPECT_TRUE(RunUntil([&] { return !splash.isVisible(); }) && splash.GetLoadResult());
    Screenshot(splash, "splash");

    CQVMyAboutDialog about(app);
    about.Setup(false);
    Screenshot(about, "about");
    QTest::mouseClick(&about, Qt::LeftButton, {}, {300, 276});
    EXPECT_THAT(screen.opened, ElementsAre("http://www.example.org"));
    EXPECT_TRUE(about.isVisible());
    QTest::mouseClick(&about, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    app.Stop();
}

TEST(RunState, FollowsTheBuildAndKeepsTheRescueWarningUntilTheStop)
{
    TRunState state;
    // The rows are steps of one state, so their order matters. A rescue reported while the
    // database is built (99) is not kept, and a refused write shows only while it lasts. A rescue
    // at 100 stays in the sixth row although no longer reported, until the stop.
    for (const auto& [running, progress, rescue, refused, text] :
         {std::tuple{false, 100, false, false, "Arrêté"},
          {true, 99, true, false, "Construction de la base de données... 99%"},
          {true, 100, false, true, "Erreur d'écriture disque"},
          {true, 100, false, false, "Démarré : "},
          {true, 100, true, false, "Erreur d'accès disque"},
          {true, 100, false, false, "Erreur d'accès disque"},
          {false, 100, true, true, "Arrêté"}})
    {
        state.Advance(running, progress, rescue, refused);
        EXPECT_THAT(state.GetText(), StartsWith(text));
    }
}

TEST(StatusLists, ClientsAreMergedByAddressAndUserAndKeepTheirRows)
{
    Screen screen;
    CQVClientList list;
    CQVClientList::TClients clients;
    // Two peers of ann at "a" become one row, and so do the two at "b" without a user.
    CQVClientList::AddPeers(clients, {{0, "a", 1, ""}, {0, "a", 2, "ann"}, {0, "a", 3, "ann"}, {0, "b", 4, ""}, {0, "b", 5, ""}},
                            80);
    // Same address and no user, so this peer joins the first row of "a" although its port differs.
    // That row then shows 554, and there are three rows, not four.
    CQVClientList::AddPeers(clients, {{0, "a", 6, ""}}, 554);
    list.Show(clients);
    EXPECT_EQ(ReadColumn(list, 1) + "|" + ReadColumn(list, 2) + "|" + ReadColumn(list, 3), "a,b,a|554,80,80|,,ann");

    list.setCurrentItem(list.topLevelItem(2));
    // The first entry is ann's, as the expected names show. Her row moves from 2 to 1, below the
    // new one of bob, and must keep the selection.
    list.Show({clients[0], {0, "c", 80, "bob"}});
    EXPECT_EQ(ReadColumn(list, 3), "bob,ann");
    EXPECT_TRUE(list.topLevelItem(1)->isSelected());
}

TEST_F(MainWindow, AStreamThatGivesNothingSaysWhyAndWhenItTriesAgain)
{
    using TStreamState = CQVAppStatus::TStreamState;
    // Each state gets a GUID of its own, as a real stream has.
    const auto make = [](FluxState state, TLinkFault fault, uint32_t retryMs) {
        TStreamState stream;
        stream.streamGUID = CQVObject::NewGUID();
        stream.state = state;
        stream.fault = std::move(fault);
        stream.retryDelayMs = retryMs;
        return stream;
    };
    // The reason stands in brackets, with its detail after a colon and the delay after a comma.
    // Delays are rounded up to whole seconds: 1 ms reads 1 s and 29001 ms reads 30 s, while 0
    // names no attempt. A stream that receives hides a fault left from before.
    const std::tuple<TStreamState, const char*, const char*> cases[]{
        {make(FluxState::Connecting, {}, 0), "Connexion...", "Connection..."},
        {make(FluxState::Connecting, {LinkFault::Refused}, 0), "Connexion... (connexion refusée)",
         "Connection... (connection refused)"},
        {make(FluxState::Disconnected, {LinkFault::NoRoute}, 1), "Déconnecté (aucune route vers l'hôte, nouvel essai dans 1 s)",
         "Disconnected (no route to host, next attempt in 1 s)"},
        {make(FluxState::Disconnected, {LinkFault::Unauthorized, "401 Unauthorized"}, 29'001),
         "Déconnecté (identifiant ou mot de passe refusé : 401 Unauthorized, nouvel essai dans 30 s)",
         "Disconnected (user name or password refused: 401 Unauthorized, next attempt in 30 s)"},
        {make(FluxState::Connecting, {LinkFault::UnsupportedCodec, "H.265"}, 0),
         "Connexion... (codec vidéo non enregistrable : H.265)", "Connection... (video codec that cannot be recorded: H.265)"},
        {make(FluxState::Disconnected, {}, 2000), "Déconnecté (nouvel essai dans 2 s)", "Disconnected (next attempt in 2 s)"},
        {make(FluxState::Connecting, {LinkFault::AwaitingFirstPicture}, 0), "Connexion... (en attente de sa première image)",
         "Connection... (waiting for its first picture)"},
        {make(FluxState::Receiving, {LinkFault::TimedOut}, 0), "Connecté", "Connected"},
    };
    for (const auto& [stream, french, english] : cases)
    {
        CQVStreamList list;
        SetLanguage("FR");
        list.Show({stream});
        EXPECT_EQ(ReadColumn(list, 6), french);
        SetLanguage("EN");
        // The same state is shown again in the same list, so the row that already exists must take
        // the new language.
        list.Show({stream});
        EXPECT_EQ(ReadColumn(list, 6), english);
    }
    SetLanguage("FR");
}

// A microphone whose camera offers no sound, or none that can be recorded, is not connected and says why, not that it waits.
TEST_F(MainWindow, AMicrophoneThatGetsNoSoundItCanTakeSaysWhy)
{
    // One camera sends sound in a format that is not recorded, the other sends none, which gives
    // two different reasons.
    const RtspCamera aac({"--audio", "aac"});
    const RtspCamera silent;
    AddCameraWithMicrophone("Entrée", aac.Port());
    AddCameraWithMicrophone("Parking", silent.Port());
    Click(*window, "startStop");
    const auto states = [&] {
        // Keyed by name, so the checks do not depend on the order of the rows.
        std::map<std::string, std::string> byName;
        const QTreeWidget& list = Find<QTreeWidget>(*window, "devices");
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            byName[FromQString(list.topLevelItem(row)->text(1))] = FromQString(list.topLevelItem(row)->text(6));
        return byName;
    };
    const std::pair<const char*, const char*> microphones[]{{"Entrée micro", "(codec audio non enregistrable : MPEG4-GENERIC, "},
                                                            {"Parking micro", "(aucune piste audio, "}};
    EXPECT_TRUE(RunUntil([&] {
        // Works on a copy: looking up a name that has no row yet adds an empty text, which fails
        // the comparison and lets the wait go on. Both videos must be connected while their
        // microphones are not.
        std::map<std::string, std::string> shown = states();
        return shown["Entrée"] == "Connecté" && shown["Parking"] == "Connecté" &&
               std::ranges::all_of(microphones, [&](const auto& microphone) {
                   return shown[microphone.first].starts_with(std::string("Déconnecté ") + microphone.second +
                                                              "nouvel essai dans ");
               });
    })) << testing::PrintToString(states());
}

// One label per camera, as the configuration's tree gives it: two cameras at one address and port are told apart by their paths.
// A microphone shows the codec of the sound that it got, and "?" before any came when it takes whatever its camera sends.
TEST_F(MainWindow, EachStreamShowsItsOwnPlaceAndTheCodecThatCame)
{
    const RtspCamera camera({"--audio", "pcmu"});
    AddCameraWithMicrophone("Entrée", camera.Port());
    auto& other = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera("Parking", camera.Port()));
    other.SetRequestUrl(1, "/other");
    app.RefreshAll();
    const auto rows = [&] {
        std::map<std::string, std::pair<std::string, std::string>> byName; // the address and the codec
        const QTreeWidget& list = Find<QTreeWidget>(*window, "devices");
        for (int row = 0; row < list.topLevelItemCount(); ++row)
        {
            const QTreeWidgetItem& item = *list.topLevelItem(row);
            byName[FromQString(item.text(1))] = {FromQString(item.text(3)), FromQString(item.text(5))};
        }
        return byName;
    };
    // Two videos and one microphone make three rows. The wait comes before the first lookup, so
    // that the "?" is read from a real row.
    ASSERT_TRUE(RunUntil([&] { return rows().size() == 3; }));
    EXPECT_EQ(rows()["Entrée micro"].second, "?");
    Click(*window, "startStop");
    EXPECT_TRUE(RunUntil([&] { return rows()["Entrée micro"].second == "G.711µ"; })) << testing::PrintToString(rows());
    // The port has a column of its own, so the address holds only the host and the path that tells
    // the two cameras apart.
    EXPECT_EQ(rows()["Entrée"].first, "127.0.0.1/live");
    EXPECT_EQ(rows()["Parking"].first, "127.0.0.1/other");
    Click(*window, "startStop");
    // The codec that came is kept after the stop and does not fall back to "?".
    EXPECT_EQ(rows()["Entrée micro"].second, "G.711µ");
}

// The sound of an intercom call comes on the call's port; a double click still opens the device's web page.
TEST_F(MainWindow, TheSoundOfACallIsListedOnTheCallsPort)
{
    CQVPeriphBasic& door = AddCamera("Porte", 8081);
    CQVSIPBasic& call = *door.GetSIPList().Add(std::make_unique<CQVSIPLinkcom>());
    // Links the call to the door: its rows show the call's port 5070, yet the web page opened
    // below is on the door's 8081.
    call.SetDevice(&door);
    call.SetPort(5070);
    call.CreateAudioIn()->SetName("Porte micro");
    call.CreateSpeaker()->SetName("Porte haut-parleur");
    app.RefreshAll();
    auto& list = Find<QTreeWidget>(*window, "devices");
    // Finds a row by its exact name and gives an empty text when there is none.
    const auto column = [&](std::string_view name, int index) {
        const QList<QTreeWidgetItem*> rows = list.findItems(ToQString(name), Qt::MatchExactly, 1);
        return rows.isEmpty() ? std::string() : FromQString(rows.front()->text(index));
    };
    Click(*window, "startStop");
    ASSERT_TRUE(app.IsRunning());
    // The video, the microphone and the speaker make three rows.
    ASSERT_TRUE(RunUntil([&] { return list.topLevelItemCount() == 3; }));
    EXPECT_EQ(column("Porte micro", 4), "5070");
    EXPECT_EQ(column("Porte haut-parleur", 4), "5070");
    EXPECT_EQ(column("Porte", 4), "8081");
    QTreeWidgetItem* microphone = list.findItems(ToQString("Porte micro"), Qt::MatchExactly, 1).front();
    // Emits the list's own signal instead of moving a mouse, so the row need not be scrolled into
    // view.
    Q_EMIT list.itemDoubleClicked(microphone, 1);
    EXPECT_THAT(screen.opened, ElementsAre("http://127.0.0.1:8081/"));
    Click(*window, "startStop");
}

// A microphone that is set to a codec shows it until sound comes, as the main window's other rows show what they know.
TEST_F(MainWindow, AMicrophoneShowsTheCodecThatItIsSetToBeforeSoundComes)
{
    constexpr PeriphType kDigitus = 0x01120002; // a camera whose model has a microphone
    CQVPeriphBasic& camera = *app.GetDeviceList().AddWithObjects(app.GetDeviceList().CreateByType(kDigitus), true);
    camera.CreateAudio()->SetName("Hall micro");
    camera.ApplySettings();
    app.RefreshAll();
    const std::string codec = camera.GetAudioInSettings().codec;
    // With an empty codec the comparison below would also pass on a blank cell and prove nothing.
    ASSERT_FALSE(codec.empty());
    const auto& list = Find<QTreeWidget>(*window, "devices");
    EXPECT_TRUE(RunUntil([&] {
        const QList<QTreeWidgetItem*> rows = list.findItems(ToQString("Hall micro"), Qt::MatchExactly, 1);
        return !rows.isEmpty() && rows.front()->text(5) == ToQString(codec);
    }));
}

// A reason cut in the middle says nothing, and a tool tip is seen by nobody who only looks: at the window's width the names are
// whole, and the state wraps inside the view.
TEST_F(MainWindow, TheColumnsOfWordsShowThemWholeInsideTheView)
{
    CQVAppStatus::TStreamState stream;
    stream.streamGUID = CQVObject::NewGUID();
    stream.name = "Caméra du parking, niveau -2";
    stream.model = "Caméra HTTP/RTSP";
    stream.address = "192.168.100.200";
    stream.port = 65000;
    stream.codec = "H.265";
    stream.state = FluxState::Connecting;
    stream.fault = {LinkFault::UnsupportedCodec, "H.265"};
    stream.retryDelayMs = 30'000;
    stream.secondState = FluxState::Disconnected;
    // A row that is connected comes first: the others are not as high as it is.
    CQVAppStatus::TStreamState connected = stream;
    // A copy with a GUID and a name of its own, so that the list holds two streams and not one
    // stream twice.
    connected.streamGUID = CQVObject::NewGUID();
    connected.name = "Caméra du parking, niveau -1";
    connected.state = FluxState::Receiving;
    connected.fault = {};
    for (const char* language : {"FR", "DE"})
    {
        SetLanguage(language);
        // The window's own list follows the application, which has no camera, every second.
        CQVStreamList list;
        // Takes the size that the window gives its list, so the columns are measured at their real
        // width.
        list.resize(Find<CQVStreamList>(*window, "devices").size());
        list.Show({connected, stream});
        list.show();
        // Row heights are known only after the layout has run, so they are waited for.
        ASSERT_TRUE(RunUntil([&] { return list.visualItemRect(list.topLevelItem(1)).height() > 0; }));
        Screenshot(list, std::string("main-window-state-") + language);
        // The row is looked up by its name, since the list may sort its rows differently from the
        // order passed in.
        const QTreeWidgetItem& row = *list.topLevelItem(list.topLevelItem(0)->text(1) == ToQString(stream.name) ? 0 : 1);
        EXPECT_EQ(FromQString(row.text(5)), "H.265");
        for (const int column : {1, 2, 5})
            EXPECT_GE(list.header()->sectionSize(column), list.fontMetrics().horizontalAdvance(row.text(column))) << column;
        const int stateLeft = list.header()->sectionViewportPosition(6);
        const int stateWidth = list.header()->sectionSize(6);
        EXPECT_LE(stateLeft + stateWidth, list.viewport()->width()) << language;
        // The width left for words is that of the column less the icon and four margins. The
        // reason is wrapped at this width in a rectangle high enough for any number of lines, and
        // the row must be at least as high as the result.
        const int textWidth = stateWidth - list.iconSize().width() - 4 * list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
        const QRect wrapped = list.fontMetrics().boundingRect(QRect(0, 0, textWidth, 10'000), Qt::TextWordWrap, row.text(6));
        // Makes sure that the text really wraps; on a single line the height check would say
        // nothing about wrapping.
        EXPECT_GT(wrapped.height(), list.fontMetrics().height()) << "the reason is longer than one line";
        EXPECT_GE(list.visualItemRect(&row).height(), wrapped.height()) << language;
    }
    SetLanguage("FR");
}

TEST(StatusLists, TheSecondStreamSaysWhyItReceivesNothing)
{
    Screen screen;
    CQVAppStatus::TStreamState stream;
    stream.streamGUID = CQVObject::NewGUID();
    stream.state = FluxState::Connecting;
    stream.fault = {LinkFault::Unauthorized, "401"};
    stream.secondState = FluxState::Connecting;
    stream.secondFault = {LinkFault::Unauthorized, "401"};
    // Only the second stream has a delay, so only its half names the next attempt: 2000 ms reads 2
    // s. The halves are joined by a slash.
    stream.secondRetryDelayMs = 2000;
    CQVStreamList list;
    list.Show({stream});
    EXPECT_EQ(ReadColumn(list, 6), "Connexion... (identifiant ou mot de passe refusé : 401) / "
                                   "Connexion... (identifiant ou mot de passe refusé : 401, nouvel essai dans 2 s)");
}

TEST(StatusLists, TheStreamsOrderAndSelectionSurviveARefresh)
{
    Screen screen;
    std::vector<CQVAppStatus::TStreamState> streams;
    const auto add = [&](const char* address) {
        streams.emplace_back().streamGUID = CQVObject::NewGUID();
        streams.back().address = address;
    };
    add("10.0.0.1");
    add("9.0.0.1");
    // Only this stream has a web port, so a double click on the other row must open nothing.
    streams[0].port = streams[0].webPort = 8080;
    // A second state adds its half after a slash; the other stream has none and shows a single
    // state.
    streams[0].secondState = FluxState::Connecting;
    CQVStreamList list;
    list.resize(800, 200);
    list.Show(streams);
    list.show();
    EXPECT_EQ(ReadColumn(list, 6), "Déconnecté / Connexion...,Déconnecté");

    // Row 0 comes last, so the clipboard ends up with its GUID, and its row is the one selected
    // when the list changes below.
    for (const int row : {1, 0})
    {
        const QPoint point = list.visualItemRect(list.topLevelItem(row)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, point);
    }
    EXPECT_EQ(FromQString(QApplication::clipboard()->text()), streams[0].streamGUID.ToString());
    EXPECT_THAT(screen.opened, ElementsAre("http://10.0.0.1:8080/"));

    // A point inside the title of the address column; a click there sorts by it.
    const QPoint title(list.header()->sectionViewportPosition(3) + 20, 5);
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(ReadColumn(list, 3), "9.0.0.1,10.0.0.1");
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, title);
    add("192.168.1.9");
    add("192.168.1.10");
    streams.erase(streams.begin() + 1);
    list.Show(streams);
    // The second click on the title turned the order to descending, and the refreshed list keeps
    // it: 10 before 9 in the last number. The first stream moves to row 2 and is still selected.
    EXPECT_EQ(ReadColumn(list, 3), "192.168.1.10,192.168.1.9,10.0.0.1");
    EXPECT_TRUE(list.topLevelItem(2)->isSelected());
}

} // namespace
