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

} // namespace

std::optional<int> CQVAppService::HandleCommandLine(int count, const char* const* arguments)
{
    const std::string option = ToLowerLatin1(JoinArguments(count, arguments));
    if (option.starts_with("-u"))
        return Uninstall();
    if (option.starts_with("-i"))
        return Install();
    return std::nullopt;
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
