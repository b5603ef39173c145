/*
 * Runs application objects against real files, log output and child processes to check what
 * belongs to one installation: data directory, running instance, autostart entry and log. The
 * program path given to Init tells installations apart, so tests compare objects built on
 * different directories. TOVU_DATA_HOME and XDG_CONFIG_HOME must be set beforehand, since expected
 * paths start from them. Inner blocks end an object's life on purpose: destruction frees the
 * instance and detaches the global services, and the checks after the block depend on it.
 */
#include "System/App/QVApp.h"

#include "System/App/Desktop.h"
#include "System/Config/QVTVX.h"
#include "System/Log.h"
#include "System/QVExceptionHandler.h"
#include "support/App/TestApp.h"
#include "support/Child.h"
#include "support/LogCapture.h"

namespace
{

namespace fs = std::filesystem;
using testing::HasSubstr;

class Installation : public CQVApp
{
public:
    explicit Installation(const std::string& directory) { Init(23, "tovu basic", {4, 12, 0, 0}, 0, directory + "/tovuserver"); }
    bool Start(std::span<const std::string>) override { return true; }
    void Stop() override {}
};

std::string Md5(std::string_view text)
{
    // md5sum prints 32 hex digits followed by a file name, which substr cuts off.
    return test::RunProgram({"md5sum"}, text).output.substr(0, 32);
}

TEST(App, EachInstallationHasAPrivateDataDirectory)
{
    Installation app("/opt/Vidéo");
    // The directory is hashed in capitals, accented letters included (é becomes É), so the
    // expected name must be built from the capitalised path.
    const std::string expected = std::getenv("TOVU_DATA_HOME") + ("/tovu basic/" + Md5("/OPT/VIDÉO"));
    // Construction alone creates nothing; the directory is there once GetDataDirectory has been
    // called.
    EXPECT_FALSE(fs::exists(expected));
    EXPECT_EQ(app.GetDataDirectory(), expected);
    EXPECT_EQ(fs::status(expected).permissions(), fs::perms::owner_all);
}

TEST(App, RefusesASecondInstanceOfTheSameInstallationOnly)
{
    // Constructed before first but asks after it: the place goes to the first caller of
    // IsAlreadyRunning, not to the oldest object.
    Installation second("/opt/a");
    {
        Installation first("/opt/a");
        EXPECT_FALSE(first.IsAlreadyRunning("id"));
        EXPECT_FALSE(first.IsAlreadyRunning("id"));
        EXPECT_FALSE(Installation("/opt/b").IsAlreadyRunning("id"));
        EXPECT_TRUE(second.IsAlreadyRunning("id"));

        second.ActivateOtherInstance();
        // Taking the request clears it, so one activation is reported once.
        EXPECT_TRUE(first.TakeActivateRequest());
        EXPECT_FALSE(first.TakeActivateRequest());
    }
    EXPECT_FALSE(second.IsAlreadyRunning("id"));
}

TEST(App, EachInstallationHasItsOwnAutostartEntry)
{
    const auto entry = [](const char* directory) {
        return test::ReadFile(std::getenv("XDG_CONFIG_HOME") + ("/autostart/" + Md5(directory) + ".desktop"));
    };
    Installation first("/opt/my video");
    Installation second("/opt/b");
    ASSERT_TRUE(first.SetStartWithSession(true, "start") && second.SetStartWithSession(true, "start"));
    EXPECT_TRUE(second.SetStartWithSession(false, ""));
    // The path holds a space, hence the quotes; the argument stays outside them.
    EXPECT_THAT(entry("/OPT/MY VIDEO"), HasSubstr("Exec=\"/opt/my video/tovuserver\" start\n"));
    EXPECT_EQ(entry("/OPT/B"), "");
}

TEST(App, MarksATreeOnce)
{
    test::TestApp app;
    CQVTVX tree;
    // 99 is a marker: a failed read must leave the caller's identity untouched.
    CQVApp::TIdentity identity{.identifier = 99};
    EXPECT_FALSE(CQVApp::ReadChecker(tree, identity));
    EXPECT_EQ(identity.identifier, 99);

    app.WriteChecker(tree);
    tree.AddBranch("CONFIG");
    app.SetMinimalVersionUpdate(4, 11, 1, 2);
    app.WriteChecker(tree);
    ASSERT_TRUE(CQVApp::ReadChecker(tree, identity));
    EXPECT_EQ(identity.identifier, 23);
    EXPECT_EQ(identity.version.ToString(), "4.12.0.0");
    ASSERT_TRUE(tree.FindBranch("APP_TVX_CHECKER"));
    // The four numbers are packed one per byte, the last two in reverse: 4, 11, 1, 2 gives 04 0B
    // 02 01.
    EXPECT_EQ(tree.GetIntOr("MIN_VERSION_UPDATE", 0), 0x040B0201);
}

TEST(App, ServicesReachTheObjectOnlyWhileItLives)
{
    {
        const test::TestApp app;
        // Texts and numbers keep the argument's position: the null text and the number both leave
        // an empty text, and -5 lands at index 2.
        AuditLog(AuditEvent::UserWriteIO, {std::string("bob"), static_cast<const char*>(nullptr), -5});
        CQVExceptionHandler::Report(CrashCode::Deadlock, 0);
        ASSERT_EQ(app.GetAudits().size(), 1u);
        EXPECT_THAT(app.GetAudits()[0].texts, testing::ElementsAre("bob", "", ""));
        EXPECT_EQ(app.GetAudits()[0].numbers[2], -5);
        EXPECT_THAT(app.GetCrashCodes(), testing::ElementsAre(12));
    }
    {
        const Installation other("/opt/a");
    }
    EXPECT_EQ(GetApp(), nullptr);
    AuditLog(AuditEvent::SystemStopped);
    EXPECT_EQ(Translate("Oui"), "Oui");
}

TEST(App, StartsTheLogWithTheOperatorsSettings)
{
    const test::TempDir program;
    // Both filters must pass: level 2 admits info but not debug, and the mask drops rtsp even for
    // an error.
    test::WriteFile(program.Path("Debug.ini"), "[Debug]\nLevel=2\nMask=http\n");
    std::string dataDirectory;
    {
        Installation app(program.Path());
        app.ReadDebugSettings();
        // Copied out because app is destroyed before the log is read.
        dataDirectory = app.GetDataDirectory();
        QV_INFO("http", "wanted");
        QV_DEBUG("http", "too detailed");
        QV_ERROR("rtsp", "masked");
    }
    const fs::path file = *fs::directory_iterator(dataDirectory);
    EXPECT_THAT(file.string(), testing::EndsWith("tovu basic V4.12.0.0.htm"));
    EXPECT_THAT(test::ReadFile(file),
                testing::AllOf(HasSubstr("wanted"), Not(HasSubstr("too detailed")), Not(HasSubstr("masked"))));

    // The application's file output went with it: the next to start the log gets only what it asks for.
    const test::LogCapture log(LogLevel::Error);
    EXPECT_FALSE(logging::IsWanted(LogLevel::Warning));
}

TEST(Desktop, HandsTheTargetToTheOpenerAsOneHarmlessArgument)
{
    const test::TempDir folder;
    test::WriteFile(folder.Path("xdg-open"), "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out\"\n");
    fs::permissions(folder.Path("xdg-open"), fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", folder.Path().c_str(), 1);
    EXPECT_TRUE(ShellOpen("--help; é $HOME"));
    setenv("PATH", path.c_str(), 1);
    // The opener runs as another process, so its output is polled. The "./" in front keeps
    // "--help" from being read as an option, and the unexpanded $HOME shows that no shell parsed
    // the text.
    EXPECT_TRUE(test::WaitUntil([&] { return test::ReadFile(folder.Path("xdg-open.out")) == "./--help; \xC3\xA9 $HOME|"; }));
}

} // namespace
