// The entry of every test program: keeps the tests away from the user's own folders and display.
#include "support/Places.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    // A test program that a test runs again (to watch it crash, or in a network of its own) keeps its folders within those of
    // the first run, so that they go with them however the second run ends.
    const char* outer = std::getenv("TOVU_TEST_HOME");
    const test::TempDir home(outer ? outer : std::filesystem::temp_directory_path().string());
    setenv("TOVU_TEST_HOME", home.Path().c_str(), 1);
    for (const char* variable : {"TOVU_DATA_HOME", "TOVU_RUN_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        setenv(variable, home.MakeDirectory(variable).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::signal(SIGPIPE, SIG_IGN);

    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
