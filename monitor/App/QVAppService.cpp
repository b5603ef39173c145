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

bool IsOption(std::string_view word)
{
    return Abbreviates(word, "-uninstall") || Abbreviates(word, "-install") || word == "-h" || word == "--help" ||
           word == "--version";
}

// The words after the first, which must all be options; the first that is none.
std::optional<std::string_view> FindUnknownWord(std::string_view text)
{
    size_t start = text.find(' ');
    while (start != std::string_view::npos)
    {
        const size_t end = text.find(' ', start + 1);
        const std::string_view word = text.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        if (!word.empty() && !IsOption(word))
            return word;
        start = end;
    }
    return std::nullopt;
}

} // namespace

// The first word decides, in any case; the options that follow it are not acted on. Anything unknown, first or not, is refused
// before the service has made a folder, opened a port or written a file, and before anything is installed or removed.
std::optional<int> CQVAppService::HandleCommandLine(int count, const char* const* arguments)
{
    const std::string text = ToLowerLatin1(JoinArguments(count, arguments));
    if (text.empty())
        return std::nullopt;
    std::string_view option = std::string_view(text).substr(0, text.find(' '));
    if (const std::optional<std::string_view> unknown = FindUnknownWord(text); unknown && IsOption(option))
        option = *unknown;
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

    // A failed installation leaves nothing behind that it made: the unit would start at the next boot. One that replaced a
    // unit puts it back as it was.
    CQVService service(GetAppName());
    const bool wasInstalled = service.IsInstalled();
    const std::optional<std::string> previous = wasInstalled ? service.ReadUnit() : std::nullopt;
    if (wasInstalled && !previous)
        return Fail("not installed, because " + service.GetUnitPath() + " cannot be read");
    if (service.Install(GetUnitText()) && service.Start())
        return EXIT_SUCCESS;
    const std::string error = service.GetError();
    if (previous)
        service.Restore(*previous);
    else
        service.Discard();
    return Fail(error);
}

int CQVAppService::Uninstall()
{
    CQVService service(GetAppName());
    if (!service.IsInstalled())
        return Fail("not installed: there is no " + service.GetUnitPath());
    return service.Stop() && service.Remove() ? EXIT_SUCCESS : Fail(service.GetError());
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
