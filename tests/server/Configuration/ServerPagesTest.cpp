/*
 * Tests the network and settings pages of the configuration dialog: ports, passwords, start
 * options, and the export, import, reset and installation of a whole configuration.
 * ServerPagesTest adds helpers that queue a path, an answer or a password before the click that
 * will ask for it. Leaving a page by selecting another node, or closing the dialog, is what checks
 * and stores its fields, so the tests type first, then move on, then read the messages and the
 * settings. Some go further and look at the file on disk or connect to the running server.
 */
#include "DialogFixture.h"
#include "Network/QVPortManager.h"
#include "support/TcpPeer.h"

#include <filesystem>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace
{

class ServerPagesTest : public DialogFixture
{
protected:
    std::string ConfigPath() { return m_app.GetDataDirectory() + "/config.tvx"; }
    // Looked up afresh at each call, because an import or installation replaces the video list.
    CQVGUID CameraGUID() const { return m_app.GetVideoList().at(0)->GetGUID(); }

    // Old messages are dropped before the click, so those found afterwards come from this action
    // alone. Answers are left to the caller: with none queued, a question is answered "Non".
    void UseFile(std::string_view button, const std::string& path)
    {
        Select("Paramétrage");
        m_screen.TakeMessages();
        m_screen.paths = {path};
        Click(button);
    }

    // Types the password that the file asks for, and answers "Oui" to the question that follows it.
    void Import(const std::string& path, const std::string& password)
    {
        m_screen.answers = {true};
        // The handler is set before the click because the prompt opens while the click is being
        // handled.
        test::OnNextDialog([password](QWidget& prompt) {
            test::Type(prompt, "password", password);
            test::Click(prompt, "ok");
        });
        UseFile("import", path);
    }
};

// Leaving the page must store either the whole of it or nothing. A good mobile port is typed next
// to each bad value, and must not slip through.
TEST_F(ServerPagesTest, ARefusedPortKeepsThePageAndWritesNothing)
{
    // A copy, not a reference, so that later changes to the settings cannot alter what they are
    // compared with.
    const TServerSettings before = m_app.GetSettings();
    // Holds its port for the whole test, as a foreign program would.
    const test::TcpListener otherProgram;
    const std::string fresh = std::to_string(test::FreePort());
    // Each row breaks one rule. 65616 is 65536 + 80 and would pass as port 80 if it were cut to 16
    // bits. The fresh port is free, but is also typed as the mobile port, so the two clash. In the
    // row with base 0 the HTTP port is the present one, so the base alone is at fault.
    const struct
    {
        std::string http;
        std::string base;
        std::string message;
    } cases[] = {{"", "20000", "Le numéro de port HTTP doit être compris entre 1 et 65535."},
                 {"65616", "20000", "Le numéro de port HTTP doit être compris entre 1 et 65535."},
                 {std::to_string(before.realTime.port), "20000", "Le numéro de port HTTP est déjà utilisé."},
                 {std::to_string(before.http.port), "0", "Le numéro de port dynamique doit être compris entre 1 et 65535."},
                 {fresh, "20000", "Les ports doivent être différents."},
                 {std::to_string(otherProgram.Port()), "20000",
                  "Le numéro de port HTTP saisi est déjà utilisé par une autre application."}};
    Open();
    Select("Réseau");
    Type("mobilePort", fresh);
    for (const auto& [http, base, message] : cases)
    {
        Type("httpPort", http);
        Type("basePort", base);
        Select("Paramétrage");
        EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(message));
        EXPECT_EQ(Selected(), "Réseau");
        EXPECT_EQ(m_app.GetSettings().mobile.port, before.mobile.port);
    }
    // Worked out by the page from the base port 20000 left by the last row.
    EXPECT_EQ(test::TextOf(*m_dialog, "lastPort"), "20098");

    const uint16_t http = test::FreePort();
    Type("httpPort", std::to_string(http));
    // Switches the real-time listener off; its port number must survive that, as checked below.
    Click("visionActive");
    Click("close");
    EXPECT_THAT(m_screen.messages, IsEmpty());
    EXPECT_EQ(GetPortManager().GetBasePort(), 20000);
    EXPECT_FALSE(m_app.GetSettings().realTime.active);
    EXPECT_EQ(m_app.GetSettings().realTime.port, before.realTime.port);
    ASSERT_TRUE(m_app.StartServer().Succeeded());
    // The typed port is proved by a real connection. Any HTTP status will do, since the reply is
    // compared only up to its version.
    const test::TcpPeer client = test::TcpPeer::ConnectTo(http);
    client.Send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_THAT(client.ReceiveHeader(), testing::StartsWith("HTTP/1."));
}

TEST_F(ServerPagesTest, TheHiddenListenerAppearsWhenItIsTheCause)
{
    const test::TcpListener otherProgram;
    // Set directly in the settings, because the page hides this port's field when it opens.
    m_app.GetSettings().visionV3 = {true, otherProgram.Port()};
    Open();
    Select("Réseau");
    EXPECT_FALSE(IsShown("visionV3Port"));
    Click("close");
    // Closing was refused. Without the field in sight, the operator could not tell which port is
    // in the way.
    EXPECT_TRUE(IsShown("visionV3Port"));
}

TEST_F(ServerPagesTest, ThePasswordMustBeConfirmedAndEachChangeIsAnnounced)
{
    Open();
    Select("Paramétrage");
    Type("title", "Depot");
    Type("password", "one");
    Select("Système");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("La confirmation du mot de passe est invalide."));
    // The title was valid, yet it is held back together with the unconfirmed password.
    EXPECT_EQ(m_app.GetSettings().title, "");

    // The order matters: none to "one" is a definition, "one" to "two" a change, and "two" to
    // empty a removal.
    for (const auto& [password, word] : {std::pair{"one", "défini"}, {"two", "modifié"}, {"", "supprimé"}})
    {
        Type("password", password);
        Type("confirmation", password);
        Select("Système");
        EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr(word)));
        EXPECT_EQ(m_app.GetRootUser().GetPassword(), password);
        Select("Paramétrage");
    }
    // Typed before the refusal and not since: the page kept it and stored it with the first
    // accepted password.
    EXPECT_EQ(m_app.GetSettings().title, "Depot");

    const std::string autostart = std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart";
    const auto countEntries = [&] { return std::distance(std::filesystem::directory_iterator(autostart), {}); };
    const auto entries = countEntries();
    Click("startWithSession");
    Click("saveMemory");
    Select("Système");
    // The option was on at the start, so the click takes away one autostart entry.
    EXPECT_EQ(countEntries(), entries - 1);
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr("redémarrer")));
}

// An import brings back the same GUIDs; an installation gives new ones, and the users' rights have
// to follow them.
TEST_F(ServerPagesTest, AnImportKeepsTheIdentitiesAndAnInstallationRenewsThem)
{
    const CQVGUID camera = AddCamera("door").GetVideoList(0)->GetHead()->GetGUID();
    AddUser("ann").SetRight(camera, Right::LiveRead, true);
    const std::string file = m_folder.Path("site.tvx");
    Open();
    UseFile("export", file);
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(file).permissions(), perms::owner_read | perms::owner_write);
    // Besides the chosen site.tvx, the export leaves a site.xml in which the camera's name can be
    // read.
    EXPECT_THAT(test::ReadFile(m_folder.Path("site.xml")), HasSubstr("door"));

    m_screen.answers = {true};
    Click("reset");
    EXPECT_THAT(m_app.GetVideoList(), IsEmpty());
    EXPECT_TRUE(Tree().findItems(ToQString("ann"), Qt::MatchRecursive).isEmpty());

    UseFile("import", file); // "Non" to the question leaves everything
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr("l'importation remplace toute la configuration")));
    EXPECT_THAT(m_app.GetVideoList(), IsEmpty());
    // The second source is the application's own configuration file, the very one that an import
    // replaces.
    for (const std::string& source : {file, ConfigPath()})
    {
        m_screen.answers = {true};
        UseFile("import", source);
        EXPECT_THAT(m_screen.messages, ElementsAre(HasSubstr("l'importation remplace"), "Importation effectuée !"));
        EXPECT_EQ(CameraGUID(), camera);
    }
    UseFile("install", file); // "Non" to the question leaves everything
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr("l'installation remplace toute la configuration")));
    EXPECT_EQ(CameraGUID(), camera);
    m_screen.answers = {true};
    UseFile("install", file);
    EXPECT_NE(CameraGUID(), camera);
    // The right was given for the old GUID. Finding it under the new one shows that rights are
    // carried over to the renewed identities.
    EXPECT_TRUE(m_app.GetUserRightsList().FindByName("ann")->HasRight(CameraGUID(), Right::LiveRead));
    EXPECT_EQ(Journal().front(), "Installation fichier de configuration");
}

TEST_F(ServerPagesTest, AFailedImportChangesNothing)
{
    const std::string file = m_folder.Path("site.tvx");
    m_app.GetRootUser().SetPassword("secret");
    Open();
    UseFile("export", file);
    // Taken before the unsaved user is added, so disk and memory differ and each can be checked
    // for being untouched.
    const std::string onDisk = test::ReadFile(ConfigPath());
    AddUser("unsaved");
    // The ASSERT leaves only this lambda, and keeps back() from being called on an empty list.
    const auto expectRefusal = [&](const char* text) {
        ASSERT_FALSE(m_screen.messages.empty());
        EXPECT_THAT(m_screen.messages.back(), HasSubstr(text));
        EXPECT_THAT(m_screen.messages, testing::Not(testing::Contains("Importation effectuée !")));
        EXPECT_EQ(test::ReadFile(ConfigPath()), onDisk);
        EXPECT_TRUE(m_app.GetUserRightsList().FindByName("unsaved"));
    };

    test::WriteFile(m_folder.Path("cut.tvx"), onDisk.substr(0, onDisk.size() / 2));
    UseFile("import", m_folder.Path("cut.tvx"));
    expectRefusal("Format de fichier invalide");
    Import(file, "guess");
    expectRefusal("Le mot de passe est invalide");

    std::filesystem::remove(ConfigPath() + ".old");
    // A folder with something in it now stands where the backup goes, so the import fails even
    // with the right password. The remove before it clears a backup file of that name, under which
    // no folder could be made.
    std::filesystem::create_directories(ConfigPath() + ".old/in the way of the backup");
    Import(file, "secret");
    expectRefusal("Impossible d'effectuer l'importation");

    std::filesystem::remove_all(ConfigPath() + ".old");
    // The same file and password succeed once the obstacle is gone, and the unsaved user
    // disappears with the replaced configuration.
    Import(file, "secret");
    EXPECT_FALSE(m_app.GetUserRightsList().FindByName("unsaved"));
}

TEST_F(ServerPagesTest, BothPagesAreTranslated)
{
    AddCamera("door");
    AddUser("ann");
    for (const auto& [language, network, settings] : {std::tuple{"FR", "Réseau", "Paramétrage"}, {"EN", "Network", "Settings"}})
    {
        // Chosen before Open, so that the pages are built in this language.
        test::SetLanguage(language);
        Open();
        Select(network);
        test::Screenshot(*m_dialog, std::string("network-") + language);
        Select(settings);
        test::Screenshot(*m_dialog, std::string("settings-") + language);
        EXPECT_THAT(test::FindUntranslatedTexts(*m_dialog), IsEmpty());
    }
}

} // namespace
