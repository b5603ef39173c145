#include "monitor/App/QVAppService.h"

#include "monitor/commonfiles/System/QVService.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "platform/ServiceManager.h"
#include "platform/Signals.h"
#include "platform/Socket.h"

#include <cstdio>
#include <cstdlib>

namespace Monitor
{
namespace
{

// The programs that the monitor restarts inherit whatever this says, so it holds no sandboxing.
constexpr const char* kUnitFormat = R"([Unit]
Description=%1$s
StartLimitIntervalSec=0

[Service]
Type=notify
ExecStart="%2$s"
Restart=on-failure
RestartSec=60
RuntimeDirectory=%1$s
StateDirectory=%1$s
# The programs that the monitor has restarted must outlive it.
KillMode=process

[Install]
WantedBy=multi-user.target
)";

constexpr const char* kUsage = R"(usage: %1$s [-i | -u | --help | --version]
  (none)       run in the foreground, as the service does, until SIGTERM or SIGINT
  -i           install %1$s.service, enable it and start it
  -u           stop the service, disable it and delete its unit
  -h, --help   print this and exit
  --version    print the version and exit
)";

// "-i", "-inst" and "-install" all ask for the installation, and "-info" for nothing.
bool Abbreviates(std::string_view option, std::string_view word)
{
    return option.size() >= 2 && word.starts_with(option);
}

} // namespace

// The first word decides, in any case; what follows it is not looked at. Anything unknown is refused before the service has
// made a folder, opened a port or written a file.
std::optional<int> CQVAppService::HandleCommandLine(int count, const char* const* arguments)
{
    const std::string text = ToLowerLatin1(JoinArguments(count, arguments));
    if (text.empty())
        return std::nullopt;
    const std::string_view option = std::string_view(text).substr(0, text.find(' '));
    if (Abbreviates(option, "-uninstall"))
        return Uninstall();
    if (Abbreviates(option, "-install"))
        return Install();
    if (option == "-h" || option == "--help")
        return PrintUsage(stdout, EXIT_SUCCESS);
    if (option == "--version")
    {
        std::printf("%s %s\n", GetAppName().c_str(), GetVersion().ToString().c_str());
        return EXIT_SUCCESS;
    }
    std::fprintf(stderr, "%s: unknown option %s\n", GetAppName().c_str(), std::string(option).c_str());
    return PrintUsage(stderr, kExitUnknownOption);
}

int CQVAppService::PrintUsage(std::FILE* stream, int exitCode) const
{
    std::fprintf(stream, kUsage, GetAppName().c_str());
    return exitCode;
}

int CQVAppService::ServiceMain(int count, const char* const* arguments)
{
    platform::CatchStopSignals();
    platform::RaiseDescriptorLimit();
    const bool started = OnStart(JoinArguments(count, arguments));
    if (started)
    {
        platform::NotifyServiceManager("READY=1");
        platform::WaitReadable(platform::GetStopDescriptor(), platform::kWaitForever);
        platform::NotifyServiceManager("STOPPING=1");
    }
    OnStop();
    return started ? EXIT_SUCCESS : EXIT_FAILURE;
}

int CQVAppService::Install()
{
    // The service runs as root, and takes its program and its settings from there.
    for (const std::string& path : {GetAppDirectory(), GetModulePath()})
        if (!platform::IsSafeFromOtherUsers(platform::NativeString(path)))
            return Fail("not installed, because a user other than root can change " + path);
    if (GetModulePath().find_first_of("\"'\\\r\n") != std::string::npos)
        return Fail("not installed, because systemd takes no quote, backslash or line break in a program's path");

    CQVService service(GetAppName());
    return service.Install(GetUnitText()) && service.Start() ? EXIT_SUCCESS : Fail(service.GetError());
}

int CQVAppService::Uninstall()
{
    CQVService service(GetAppName());
    return !service.IsInstalled() || (service.Stop() && service.Remove()) ? EXIT_SUCCESS : Fail(service.GetError());
}

int CQVAppService::Fail(const std::string& reason) const
{
    std::fprintf(stderr, "%s: %s\n", GetAppName().c_str(), reason.c_str());
    return EXIT_FAILURE;
}

std::string CQVAppService::GetUnitText() const
{
    return FormatString(kUnitFormat, GetAppName().c_str(), ReplaceAll(GetModulePath(), "%", "%%").c_str());
}

} // namespace Monitor
