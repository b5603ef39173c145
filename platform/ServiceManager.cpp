#include "platform/ServiceManager.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace platform
{
namespace
{

// In a sticky directory others may add names, but not replace ours.
bool IsSafeLevel(const NativeString& path, bool stickyIsEnough)
{
    struct stat status = {};
    if (stat(path.CStr(), &status) != 0 || (status.st_uid != 0 && status.st_uid != GetUserId()))
        return false;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (stickyIsEnough && (status.st_mode & S_ISVTX) != 0);
}

} // namespace

bool NotifyServiceManager(std::string_view state)
{
    const std::string name = GetEnvironment("NOTIFY_SOCKET").value_or(NativeString()).Bytes();
    sockaddr_un address{.sun_family = AF_UNIX};
    if (name.empty() || name.size() >= sizeof address.sun_path)
        return false;
    name.copy(address.sun_path, name.size());
    if (name.starts_with('@')) // an abstract name
        address.sun_path[0] = '\0';

    const Descriptor sender(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    return sendto(sender.Get(), state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), size) >= 0;
}

NativeString GetUnitDirectory()
{
    return GetEnvironment("TOVU_UNIT_DIR").value_or(NativeString("/etc/systemd/system"));
}

bool IsSafeFromOtherUsers(const NativeString& path)
{
    NativeString level = ResolvePath(path);
    bool safe = IsSafeLevel(level, false);
    while (safe && level.Bytes() != "/")
    {
        level = ParentDirectory(level);
        safe = IsSafeLevel(level, true);
    }
    return safe;
}

} // namespace platform
