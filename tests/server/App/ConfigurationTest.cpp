/*
 * Checks how the command line is read and what of a configuration outlives a stop and a new start:
 * identities, rights, links, passwords, ports and the storage folder. Most tests change the
 * application, go through SaveAndRelaunch, or through Stop and Launch with an edit of the files in
 * between, and then look everything up again from m_app. The later ones damage or remove
 * config.tvx and config.tvx.old to follow the recovered state, which only AcceptConfig ends.
 */
#include "AppFixture.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Network/QVPortManager.h"
#include "Site/QVContact.h"
#include "System/Config/QVTVX.h"
#include "System/IO/Files.h"

#include <filesystem>

using testing::HasSubstr;
using testing::Not;

using Configuration = AppFixture;

TEST(CommandLine, OnlyWholeOptionsCount)
{
    const auto parse = [](const std::vector<std::string>& arguments) { return TCommandLine::Parse(arguments); };

    // One argument may carry several options joined by "&". Inside the quotes "&" and "-uninstall"
    // are letters of the path, so the path stays whole and no maintenance is asked for.
    const TCommandLine joined = parse({"path=\"/a&b/path -uninstall\"&monitor=0&winstartup=1", "-start"});
    EXPECT_EQ(joined.storagePath, "/a&b/path -uninstall");
    EXPECT_EQ(std::tuple(joined.useMonitor, joined.startWithSession, joined.startMode),
              std::tuple(false, true, StartMode::Start));
    EXPECT_FALSE(joined.IsMaintenance());

    EXPECT_EQ(parse({"restart"}).startMode, StartMode::Restart);
    // Each of these only resembles an option: a value other than 0 or 1, a longer word, and a name
    // that merely ends in "path".
    const TCommandLine lookalikes = parse({"winstartup=2", "-updated", "xpath=/a"});
    EXPECT_EQ(lookalikes.startMode, StartMode::None);
    EXPECT_FALSE(lookalikes.IsMaintenance() || lookalikes.storagePath || lookalikes.startWithSession);
    EXPECT_TRUE(parse({"start", "--help"}).help && parse({"-h"}).help);
    EXPECT_FALSE(parse({"--helper", "-help", "path=--help"}).help);
}

TEST_F(Configuration, NewIdentitiesKeepRightsRecipientsAndLinks)
{
    const CQVGUID formerCamera = AddCamera("gate");
    const CQVGUID formerServer = m_app->GetGUID();
    m_app->GetUserRightsList().AddNew()->SetRight(formerCamera, Right::LiveRead, true);
    const CQVGUID formerContact = m_app->GetContactList().AddNew()->GetGUID();
    auto& alert = AddGate<CQVPorteMAILALERT>();
    alert.SetVideo(formerCamera);
    alert.GetContactList() = {{formerContact, true, false}};
    CQVIOBasic* motion = GetMotion(formerCamera)->GetIO(0);
    // Kept as a string of its own, because the link is compared by name once the application has
    // been launched again.
    const std::string linkName = motion->GetFullName();
    m_app->GetAutomate().SetGateInputLink(alert, CQVPorteMAILALERT::kInput, motion);
    AddGate<CQVPorteTELEALERT>().SetVideo(formerCamera);

    m_app->RenewGUIDs();
    SaveAndRelaunch();

    // The former identities find nothing any more, so the objects are taken by their place in the
    // lists. The mail gate was added before the alarm gate and is therefore the first.
    const CQVGUID camera = m_app->GetVideoList().at(0)->GetGUID();
    const CQVGUID contact = (*m_app->GetContactList().begin())->GetGUID();
    EXPECT_TRUE(camera != formerCamera && contact != formerContact && m_app->GetGUID() != formerServer);
    EXPECT_TRUE((*m_app->GetUserRightsList().begin())->HasRight(camera, Right::LiveRead));
    EXPECT_TRUE(GetMotion(camera)->GetStoreAll());

    const auto& gates = m_app->GetAutomate().GetGateList();
    auto& mail = dynamic_cast<CQVPorteMAILALERT&>(**gates.begin());
    EXPECT_EQ(mail.GetVideo(), camera);
    EXPECT_EQ(mail.GetContactList().at(0).guid, contact);
    const CQVIOBasic* link = m_app->GetAutomate().GetGateInputLink(mail, CQVPorteMAILALERT::kInput);
    // A lost link gives an empty name, which fails the comparison instead of ending the test run
    // on a null pointer.
    EXPECT_EQ(link ? link->GetFullName() : "", linkName);
    EXPECT_EQ(dynamic_cast<CQVPorteTELEALERT&>(**std::next(gates.begin())).GetVideo(), camera);
}

TEST_F(Configuration, RightsFollowWhatExists)
{
    const CQVGUID granted = AddCamera("gate");
    const CQVGUID other = AddCamera("yard");
    const CQVGUID gone{7, 7};
    CQVUserRights& user = *m_app->GetUserRightsList().AddNew();
    // Three cases in one loop: a camera that exists, an identity that no object of this test has,
    // and the motion detection of a camera on which the user has no right.
    for (const CQVGUID object : {granted, gone, GetMotion(other)->GetGUID()})
        user.SetRights(object, TRights::All());

    m_app->RefreshAll();

    EXPECT_TRUE(user.HasRight(granted, Right::LiveRead));
    EXPECT_FALSE(user.HasRight(granted, Right::PtzWrite)); // it cannot move
    // This right was never given: it comes from the right on the camera. The reverse does not
    // hold, as the next line shows: a right on the motion detection of "yard" goes, since "yard"
    // itself was not granted.
    EXPECT_TRUE(user.HasRight(GetMotion(granted)->GetGUID(), Right::Consultation));
    EXPECT_FALSE(user.HasAnyRight(gone) || user.HasAnyRight(GetMotion(other)->GetGUID()));
}

TEST_F(Configuration, TheOlderRecordingSettingsAreReadOnceAndDropped)
{
    const CQVGUID camera = AddCamera("gate");
    // The stop comes before the edit, since a stop saves the configuration and would write over
    // the older settings.
    m_app->Stop();
    const std::string directory = m_app->GetDataDirectory();
    {
        CQVTVX tree;
        ASSERT_TRUE(tree.Load(directory, CQVMyApp::kConfigFileName));
        {
            const auto manager = tree.ReplaceBranch("VIDEO_MANAGER");
            const auto video = tree.ReplaceBranch("VIDEO");
            tree.AddGUID("GUID", camera);
            tree.AddInt("STORE", 0);
            tree.AddInt("GLOBAL_STORE_PERIOD", 0);
            tree.AddInt("STORE_PERIOD", 90);
            tree.AddString("STORE_PATH", "/srv/é");
        }
        ASSERT_TRUE(tree.Save());
    }

    Launch();
    EXPECT_FALSE(m_app->FindVideo(camera)->IsStored());
    // The older values as they should arrive: a global period of 0 gives useGlobal false, and
    // STORE_PERIOD 90 gives 90 minutes. STORE 0 is the separate flag checked above.
    const TStoreSettings legacy{.useGlobal = false, .periodMinutes = 90, .sizeMegabytes = 0, .path = "/srv/é"};
    EXPECT_EQ(m_app->FindVideo(camera)->GetStoreSettings(), legacy);
    m_app->FindVideo(camera)->SetStored(true);
    m_app->RefreshAll();
    EXPECT_NE(GetMotion(camera), nullptr); // it records without a restart

    // Had the older settings been read a second time, STORE 0 would switch the recording off
    // again.
    SaveAndRelaunch();
    EXPECT_TRUE(m_app->FindVideo(camera)->IsStored());
}

TEST_F(Configuration, TheServerKeepsItsIdentityRootPasswordAndFirstPort)
{
    const uint16_t formerBase = GetPortManager().GetBasePort();
    const CQVGUID server = m_app->GetGUID();
    m_app->GetRootUser().SetPassword("root-secret");
    GetPortManager().SetBasePort(formerBase + 100);

    m_app->Stop();
    // The port manager is not part of m_app and keeps its value across the launch. With the former
    // base put back, the one that is 100 higher can only come from the file.
    GetPortManager().SetBasePort(formerBase);
    Launch();

    EXPECT_EQ(m_app->GetGUID(), server);
    EXPECT_TRUE(m_app->GetRootUser().HasPassword("root-secret"));
    EXPECT_EQ(GetPortManager().GetBasePort(), formerBase + 100);
    // Put back for the tests that run later in the same process.
    GetPortManager().SetBasePort(formerBase);
}

TEST_F(Configuration, TheSummaryNamesWhatIsConfiguredAndNoPassword)
{
    AddCamera("gate");
    CQVUserRights& user = *m_app->GetUserRightsList().AddNew();
    user.SetName("ann");
    user.SetPassword("user-secret");
    m_app->GetRootUser().SetPassword("root-secret");
    m_app->GetVideoList().at(0)->GetPeriph()->SetCredentials(true, "admin", "camera-secret");

    SaveAndRelaunch();

    EXPECT_TRUE(m_app->GetRootUser().HasPassword("root-secret"));
    const std::string summary = test::ReadFile(JoinPath(m_app->GetDataDirectory(), "config.xml"));
    // The three passwords end in "-secret", so one search covers them all. The root password still
    // works after the launch, so it is kept, but not as plain text.
    EXPECT_THAT(summary, AllOf(HasSubstr("gate"), HasSubstr("ann"), Not(HasSubstr("-secret"))));
    EXPECT_THAT(test::ReadFile(JoinPath(m_app->GetDataDirectory(), "config.tvx")), Not(HasSubstr("-secret")));
}

// A recovered configuration may lack streams that were recorded: it stays recovered through the saves of every later stop, so
// that no start deletes their recordings, until an operator accepts it.
TEST_F(Configuration, ARecoveredConfigurationStaysRecoveredUntilAnOperatorAcceptsIt)
{
    const CQVGUID camera = AddCamera("gate");
    SaveAndRelaunch();
    SaveAndRelaunch(); // both config.tvx and config.tvx.old are whole
    EXPECT_FALSE(m_app->IsConfigRecovered());
    const std::string path = JoinPath(m_app->GetDataDirectory(), CQVMyApp::kConfigFileName);

    // A save cut short between its renames leaves config.tvx.old alone, which may be older than a camera.
    m_app->Stop();
    std::filesystem::remove(path);
    Launch();
    EXPECT_TRUE(m_app->IsConfigRecovered());
    EXPECT_NE(m_app->FindVideo(camera), nullptr);
    // Accepting has to last: the two launches that follow save whole files and must not bring the
    // recovered state back. They also leave a whole config.tvx.old, which the first round below
    // needs.
    m_app->AcceptConfig();
    SaveAndRelaunch();
    SaveAndRelaunch();
    EXPECT_FALSE(m_app->IsConfigRecovered());

    // The order matters. The first round gets the camera back from config.tvx.old, while the
    // second falls back to the defaults, which have no camera, so nothing could be found in a
    // round after it.
    for (const bool previousIsWhole : {true, false})
    {
        SCOPED_TRACE(previousIsWhole ? "the previous file is loaded" : "the defaults apply");
        m_app->Stop();
        test::WriteFile(path, "damaged");
        if (!previousIsWhole)
            test::WriteFile(path + ".old", "damaged too");
        Launch();
        EXPECT_TRUE(m_app->IsConfigRecovered());
        EXPECT_EQ(m_app->FindVideo(camera) != nullptr, previousIsWhole);
        // Two saves make both files whole again, and yet the state stays: it is kept with the
        // configuration and not worked out from the condition of the files.
        SaveAndRelaunch();
        SaveAndRelaunch();
        EXPECT_TRUE(m_app->IsConfigRecovered());

        m_app->AcceptConfig();
        SaveAndRelaunch();
        EXPECT_FALSE(m_app->IsConfigRecovered());
        if (previousIsWhole)
        {
            SaveAndRelaunch(); // .old too is whole again
            EXPECT_NE(m_app->FindVideo(camera), nullptr);
        }
    }
}

// A storage folder given relative on the command line is the one seen from where the command ran, and stays that one at a start
// from elsewhere, as the watchdog's, which starts the server in its program's folder or at the root.
TEST_F(Configuration, ARelativeStorageFolderIsKeptAsTheOneSeenWhereItWasGiven)
{
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string given = m_folder.MakeDirectory("given"), elsewhere = m_folder.MakeDirectory("elsewhere");
    // The working directory belongs to the whole process. It is set before the application is
    // built and started, and put back once the last launch is done.
    std::filesystem::current_path(given);
    m_app->Stop();
    m_app.reset();
    m_app = std::make_unique<CQVMyApp>(m_folder.Path("tovuserver"));
    // Seen from the given folder this is given/records/../recordings, which comes down to
    // given/recordings. The test never creates "records", so the path has to be reduced without
    // that folder.
    const std::vector<std::string> arguments{"path=./records/../recordings"};
    EXPECT_TRUE(m_app->Start(arguments));
    const std::string expected = JoinPath(given, "recordings");
    EXPECT_EQ(m_app->GetSettings().storagePath, expected);
    EXPECT_TRUE(IsDirectory(expected));

    std::filesystem::current_path(elsewhere);
    SaveAndRelaunch();
    std::filesystem::current_path(before);
    EXPECT_EQ(m_app->GetSettings().storagePath, expected);
    // A path saved in its relative form would have led here, since the second launch ran from this
    // folder.
    EXPECT_FALSE(IsDirectory(JoinPath(elsewhere, "recordings")));
}

// With both files damaged, the defaults have no storage folder: the start says where the damaged file went and what to do, and
// that file is there, whole.
TEST_F(Configuration, AStartThatTheDefaultsOfADamagedConfigurationStopSaysWhatToDo)
{
    SaveAndRelaunch();
    m_app->Stop();
    const std::string path = JoinPath(m_app->GetDataDirectory(), CQVMyApp::kConfigFileName);
    test::WriteFile(path, "damaged");
    test::WriteFile(path + ".old", "damaged too");
    Launch();
    ASSERT_TRUE(m_app->IsConfigRecovered());
    // The first round starts from the damaged files, the second from defaults that were saved in
    // between. Both have to name the same rejected file.
    for (int start = 0; start < 2; ++start)
    {
        // The defaults' ports may be taken by other tests; ports are checked before the storage folder.
        TServerSettings& settings = m_app->GetSettings();
        for (TListenerSettings* listener :
             {&settings.http, &settings.rtsp, &settings.realTime, &settings.visionV3, &settings.mobile})
            listener->port = test::FreePort();
        const TServerStart result = m_app->StartServer();
        EXPECT_EQ(result.error, ServerError::Storage);
        const std::string message = result.GetMessage();
        EXPECT_THAT(message, HasSubstr("path="));
        const size_t kept = message.find(path + ".rejected-");
        ASSERT_NE(kept, std::string::npos) << message;
        // The path runs from kept to the closing quote: with kept at 40 and the quote at 90, 50
        // characters are taken. The content is "damaged" and not "damaged too", so it is
        // config.tvx that was put aside and not its .old.
        EXPECT_EQ(test::ReadFile(message.substr(kept, message.find('\'', kept) - kept)), "damaged");
        SaveAndRelaunch(); // the defaults are saved, and the next start says the same
    }
}
