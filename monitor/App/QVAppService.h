// The shell between the application and whoever runs it: "-i" and "-u" install and remove the systemd service, "--help" and
// "--version" print, and with no option it runs in the foreground, under systemd or not, until SIGTERM or SIGINT. It runs on
// the main thread.
#pragma once

#include "monitor/commonfiles/System/QVApp.h"

#include <cstdio>
#include <optional>

namespace Monitor
{

class CQVAppService : public CQVApp
{
public:
    using CQVApp::CQVApp;

    // A command line that holds an unknown option ends with the usage on standard error and this code; "--help" with 0.
    static constexpr int kExitUnknownOption = -1;

    // Both answer the program's exit code; the first, nothing when the command line holds no option.
    std::optional<int> HandleCommandLine(int count, const char* const* arguments);
    int ServiceMain(int count, const char* const* arguments);

private:
    int Install();
    int Uninstall();
    int Fail(const std::string& reason) const;
    int PrintUsage(std::FILE* stream, int exitCode) const;
    std::string GetUnitText() const;
};

} // namespace Monitor
