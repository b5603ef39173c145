// The entry of every test program: keeps the tests away from the user's own folders and display.
#include "support/Places.h"

#include <csignal>
#include <cstdlib>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    const test::TempDir home;
    for (const char* variable : {"TOVU_DATA_HOME", "TOVU_RUN_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        setenv(variable, home.MakeDirectory(variable).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::signal(SIGPIPE, SIG_IGN);

    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
