#include "platform/Pipe.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"

#include <array>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace platform
{
namespace
{

constexpr uint32_t kRunDirectoryPermissions = 0755;
constexpr uint32_t kPipePermissions = 0666;
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kStagingSuffix = ".new";

bool CheckName(const NativeString& name)
{
    const std::string_view text = name.CStr();
    const bool valid = !text.empty() && text != "." && text != ".." && text.find('/') == text.npos &&
                       !text.ends_with(kLockSuffix) && !text.ends_with(kStagingSuffix);
    if (!valid)
        errno = EINVAL;
    return valid;
}

// A blocking connect of a Unix socket waits this long for a place in the listener's queue, and then fails with EAGAIN.
bool SetSendTimeout(int socket, TimeoutMs timeoutMs)
{
    const timeval timeout{.tv_sec = static_cast<time_t>(timeoutMs / 1000),
                          .tv_usec = static_cast<suseconds_t>(timeoutMs % 1000 * 1000)};
    return setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0;
}

// Makes a socket and binds or connects it. An address holds only 107 bytes, so a deep directory is named by a descriptor.
// With a wait, the socket blocks for the attach alone, so that the kernel wakes it as soon as the listener's queue has a place.
Descriptor OpenSocket(const NativeString& name, int (*attach)(int, const sockaddr*, socklen_t), TimeoutMs waitMs = 0)
{
    sockaddr_un address{.sun_family = AF_UNIX};
    NativeString path = GetRunDirectory() / name;
    Descriptor directory;
    if (path.Bytes().size() >= sizeof address.sun_path)
    {
        directory.Reset(open(GetRunDirectory().CStr(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!directory)
            return {};
        path = NativeString("/proc/self/fd/" + std::to_string(directory.Get())) / name;
    }
    if (path.Bytes().size() >= sizeof address.sun_path)
    {
        errno = ENAMETOOLONG;
        return {};
    }
    path.Bytes().copy(address.sun_path, sizeof address.sun_path);

    Descriptor result(socket(AF_UNIX, SOCK_STREAM | (waitMs > 0 ? 0 : SOCK_NONBLOCK) | SOCK_CLOEXEC, 0));
    if (result && waitMs > 0 && !SetSendTimeout(result.Get(), waitMs))
        result.Reset();
    if (result && attach(result.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        result.Reset();
    if (result && waitMs > 0 &&
        (!SetSendTimeout(result.Get(), 0) || fcntl(result.Get(), F_SETFL, fcntl(result.Get(), F_GETFL) | O_NONBLOCK) != 0))
        result.Reset();
    return result;
}

bool MakeRunDirectory()
{
    const NativeString directory = GetRunDirectory();
    return IsDirectory(directory) || (MakeDirectories(directory) && SetPermissions(directory, kRunDirectoryPermissions));
}

NativeString LockPath(const NativeString& pipePath)
{
    return NativeString(pipePath.Bytes() + std::string(kLockSuffix));
}

// A listener deletes its lock file as it leaves, so a lock on a file that has lost its name means nothing.
bool TakeLock(File& lock, const NativeString& path)
{
    const OpenOptions options{.access = Access::Write,
                              .creation = Creation::OpenOrCreate,
                              .privacy = Privacy::OwnerOnly,
                              .exclusive = true,
                              .followLink = false};
    while (lock.Open(path, options))
    {
        struct stat status = {};
        if (fstat(lock.GetDescriptor(), &status) != 0 || status.st_nlink > 0)
            return true;
    }
    if (errno == EWOULDBLOCK)
        errno = EADDRINUSE;
    return false;
}

std::optional<std::vector<uint32_t>> GetPeerGroups(int connection)
{
    socklen_t size = 0;
    if (getsockopt(connection, SOL_SOCKET, SO_PEERGROUPS, nullptr, &size) != 0 && errno != ERANGE)
        return std::nullopt;
    std::vector<uint32_t> groups(size / sizeof(gid_t));
    if (size > 0 && getsockopt(connection, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0)
        return std::nullopt;
    return groups;
}

} // namespace

Descriptor ConnectPipe(const NativeString& name, TimeoutMs waitMs)
{
    return CheckName(name) ? OpenSocket(name, connect, waitMs) : Descriptor();
}

std::optional<PipePeer> GetPipePeer(int connection)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    auto groups = GetPeerGroups(connection);
    if (!groups)
        return std::nullopt;
    return PipePeer{static_cast<uint32_t>(credentials.pid), {credentials.uid, credentials.gid, std::move(*groups)}};
}

void ShutDownPipe(int connection)
{
    shutdown(connection, SHUT_RDWR);
}

bool WaitForPipeClose(int connection, TimeoutMs timeoutMs, int interrupt)
{
    std::array items{PollItem{.descriptor = connection, .wantRead = false, .wantPeerClose = true}, PollItem{interrupt}};
    Poll(items, timeoutMs);
    return items.front().IsReady();
}

bool PipeListener::Listen(const NativeString& name)
{
    Close();
    const NativeString path = GetRunDirectory() / name;
    if (!CheckName(name) || !MakeRunDirectory() || !TakeLock(m_lock, LockPath(path)))
        return false;
    m_path = path;
    // The socket is made ready under a name of its own and then renamed over the pipe's, so that a client finds either no
    // pipe, which it waits for, or one that it may use: never one that it may not open yet, or that does not listen.
    const NativeString staging(name.Bytes() + std::string(kStagingSuffix));
    const NativeString stagingPath = GetRunDirectory() / staging;
    RemoveFile(stagingPath);
    m_socket = OpenSocket(staging, bind);
    if (m_socket && SetPermissions(stagingPath, kPipePermissions) && listen(m_socket.Get(), SOMAXCONN) == 0 &&
        Rename(stagingPath, m_path, IfExists::Replace))
        return true;
    const int error = errno;
    RemoveFile(stagingPath);
    Close();
    errno = error;
    return false;
}

void PipeListener::Close()
{
    if (!m_lock.IsOpen())
        return;
    m_socket.Reset();
    RemoveFile(m_path);
    RemoveFile(LockPath(m_path));
    m_lock.Close();
}

Descriptor PipeListener::Accept(TimeoutMs timeoutMs, int interrupt)
{
    if (!IsListening() || WaitReadable(m_socket.Get(), timeoutMs, interrupt) != WaitResult::Ready)
        return {};
    return Descriptor(RetryOnSignal([&] { return accept4(m_socket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }));
}

} // namespace platform
