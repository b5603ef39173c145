#include "platform/Environment.h"

#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <array>
#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform
{
namespace
{

std::optional<NativeString> GetAccountField(char* passwd::*field)
{
    std::array<char, 16384> storage;
    passwd account{};
    passwd* found = nullptr;
    getpwuid_r(geteuid(), &account, storage.data(), storage.size(), &found);
    return found ? std::optional(NativeString(account.*field)) : std::nullopt;
}

std::optional<NativeString> GetDirectoryVariable(const char* name)
{
    const auto value = GetEnvironment(name);
    if (!value)
        return std::nullopt;
    const size_t last = value->Bytes().find_last_not_of('/');
    return NativeString(value->Bytes().substr(0, last == std::string::npos ? 1 : last + 1));
}

utsname GetSystemNames()
{
    utsname names{};
    uname(&names);
    return names;
}

} // namespace

std::optional<NativeString> GetEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::optional(NativeString(value)) : std::nullopt;
}

NativeString GetProgramPath()
{
    return GetProcessProgram(GetProcessId()).value_or(NativeString());
}

NativeString GetProgramDirectory()
{
    return ParentDirectory(GetProgramPath());
}

uint32_t GetProcessId()
{
    return static_cast<uint32_t>(getpid());
}

uint32_t GetUserId()
{
    return geteuid();
}

NativeString GetUserName()
{
    return GetAccountField(&passwd::pw_name).value_or(NativeString(std::to_string(GetUserId())));
}

NativeString GetHostName()
{
    return NativeString(GetSystemNames().nodename);
}

NativeString GetSystemVersion()
{
    const utsname names = GetSystemNames();
    return NativeString(std::string(names.sysname) + ' ' + names.release);
}

bool HasDisplay()
{
    return GetEnvironment("DISPLAY") || GetEnvironment("WAYLAND_DISPLAY");
}

NativeString GetHomeDirectory()
{
    if (const auto home = GetDirectoryVariable("HOME"))
        return *home;
    return GetAccountField(&passwd::pw_dir).value_or(NativeString("/"));
}

NativeString GetTemporaryDirectory()
{
    return GetDirectoryVariable("TMPDIR").value_or(NativeString("/tmp"));
}

NativeString GetUserDataDirectory()
{
    if (const auto chosen = GetDirectoryVariable("TOVU_DATA_HOME"))
        return *chosen;
    return GetDirectoryVariable("XDG_DATA_HOME").value_or(GetHomeDirectory() / ".local/share");
}

NativeString GetServiceDataDirectory()
{
    return GetDirectoryVariable("TOVU_DATA_HOME").value_or(NativeString("/var/lib"));
}

NativeString GetUserConfigDirectory()
{
    return GetDirectoryVariable("XDG_CONFIG_HOME").value_or(GetHomeDirectory() / ".config");
}

NativeString GetRunDirectory()
{
    return GetDirectoryVariable("TOVU_RUN_DIR").value_or(NativeString("/run/tovumonitor"));
}

} // namespace platform
