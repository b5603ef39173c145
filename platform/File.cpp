#include "platform/File.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{

constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kSharedMode = 0666;

int OpenFlags(const OpenOptions& options)
{
    constexpr std::array kAccessFlags{O_RDONLY, O_WRONLY, O_RDWR};
    int flags = O_CLOEXEC | O_NOCTTY | kAccessFlags[static_cast<size_t>(options.access)];
    if (options.creation != Creation::OpenExisting)
        flags |= O_CREAT;
    if (options.creation == Creation::CreateNew)
        flags |= O_EXCL;
    if (options.creation == Creation::CreateOrEmpty && !options.exclusive)
        flags |= O_TRUNC;
    if (options.append)
        flags |= O_APPEND;
    if (options.writeThrough)
        flags |= O_DSYNC;
    if (!options.followLink)
        flags |= O_NOFOLLOW;
    if (options.regularOnly)
        flags |= O_NONBLOCK; // opening a FIFO would wait for its writer
    return flags;
}

bool Fail(int error)
{
    errno = error;
    return false;
}

bool IsRefusedDraft(int error)
{
    return error == EACCES || error == EPERM;
}

// `step` moves some bytes from the given count onwards.
template <typename Step>
size_t Transfer(size_t size, Step step)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t count = RetryOnSignal([&] { return step(done); });
        if (count == 0)
            errno = 0;
        if (count <= 0)
            break;
        done += static_cast<size_t>(count);
    }
    return done;
}

} // namespace

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

bool File::Open(const NativeString& path, const OpenOptions& options)
{
    Close();
    const mode_t mode = options.privacy == Privacy::OwnerOnly ? kOwnerOnlyMode : kSharedMode;
    Descriptor file(RetryOnSignal([&] { return open(path.CStr(), OpenFlags(options), mode); }));
    struct stat status = {};
    if (!file || fstat(file.Get(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
        return Fail(EISDIR);
    if (options.regularOnly &&
        (!S_ISREG(status.st_mode) || fcntl(file.Get(), F_SETFL, fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK) != 0))
        return Fail(EINVAL);
    if (options.exclusive && flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    if (options.exclusive && options.creation == Creation::CreateOrEmpty && ftruncate(file.Get(), 0) != 0)
        return false;
    // Some file systems have no permissions; the file is still worth writing there.
    if (options.privacy == Privacy::OwnerOnly && S_ISREG(status.st_mode) && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fchmod(file.Get(), kOwnerOnlyMode);
    m_descriptor = std::move(file);
    m_identity = Identity{status.st_dev, status.st_ino};
    return true;
}

bool File::OpenBeneath(const NativeString& directory, const NativeString& relativePath)
{
    Close();
    Descriptor current(open(directory.CStr(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const auto& name : std::filesystem::path(relativePath.CStr()).relative_path())
    {
        if (!current)
            return false;
        if (name == "..")
            return Fail(EACCES);
        current.Reset(openat(current.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    struct stat status = {};
    if (!current || fstat(current.Get(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        return Fail(EACCES);
    m_descriptor = std::move(current);
    m_identity = Identity{status.st_dev, status.st_ino};
    return true;
}

size_t File::Read(void* data, size_t size)
{
    return Transfer(size, [&](size_t done) { return read(GetDescriptor(), static_cast<char*>(data) + done, size - done); });
}

size_t File::ReadAt(int64_t offset, void* data, size_t size) const
{
    return Transfer(
        size, [&](size_t done) { return pread(GetDescriptor(), static_cast<char*>(data) + done, size - done, offset + done); });
}

size_t File::Write(const void* data, size_t size)
{
    return Transfer(size,
                    [&](size_t done) { return write(GetDescriptor(), static_cast<const char*>(data) + done, size - done); });
}

size_t File::WriteAt(int64_t offset, const void* data, size_t size)
{
    return Transfer(size, [&](size_t done) {
        return pwrite(GetDescriptor(), static_cast<const char*>(data) + done, size - done, offset + done);
    });
}

// The vectors of a usual batch lie on the stack; only a longer list of pieces takes memory for them.
size_t File::WriteAt(int64_t offset, std::span<const std::span<const uint8_t>> pieces)
{
    constexpr size_t kVectorsOnStack = 64;
    std::array<iovec, kVectorsOnStack> onStack;
    std::vector<iovec> onHeap(pieces.size() > kVectorsOnStack ? pieces.size() : 0);
    const std::span<iovec> room = onHeap.empty() ? std::span<iovec>(onStack) : std::span<iovec>(onHeap);
    size_t used = 0;
    size_t size = 0;
    for (const std::span<const uint8_t> piece : pieces)
    {
        if (!piece.empty())
            room[used++] = {const_cast<uint8_t*>(piece.data()), piece.size()};
        size += piece.size();
    }
    const std::span<iovec> vectors = room.first(used);
    // A short write leaves the vectors to start where it stopped.
    size_t first = 0;
    return Transfer(size, [&](size_t done) {
        const int count = static_cast<int>(std::min<size_t>(vectors.size() - first, IOV_MAX));
        const ssize_t written = pwritev(GetDescriptor(), &vectors[first], count, offset + static_cast<int64_t>(done));
        for (auto left = static_cast<size_t>(std::max<ssize_t>(written, 0)); left > 0;)
        {
            iovec& vector = vectors[first];
            const size_t taken = std::min(left, vector.iov_len);
            vector.iov_base = static_cast<uint8_t*>(vector.iov_base) + taken;
            vector.iov_len -= taken;
            left -= taken;
            first += vector.iov_len == 0 ? 1 : 0;
        }
        return written;
    });
}

// The size that the system reports is not used: the files of /proc have none.
std::optional<std::string> File::ReadToEnd(size_t maxSize)
{
    std::string content;
    std::array<char, 16384> block;
    for (;;)
    {
        const size_t count = Read(block.data(), block.size());
        if (count < block.size() && errno != 0)
            return std::nullopt;
        if (count > maxSize - content.size())
        {
            errno = EFBIG;
            return std::nullopt;
        }
        content.append(block.data(), count);
        if (count < block.size())
            return content;
    }
}

int64_t File::GetSize() const
{
    struct stat status = {};
    return fstat(GetDescriptor(), &status) == 0 ? status.st_size : -1;
}

std::optional<File::Identity> File::GetIdentity() const
{
    if (!IsOpen())
        return std::nullopt;
    if (m_identity)
        return m_identity;
    struct stat own = {};
    if (fstat(GetDescriptor(), &own) != 0)
        return std::nullopt;
    return Identity{own.st_dev, own.st_ino};
}

// A path that names the file's own inode is one of its links, so the count of links need not be asked.
bool File::IsLinkedAt(const NativeString& path) const
{
    const std::optional<Identity> own = GetIdentity();
    struct stat named = {};
    return own && stat(path.CStr(), &named) == 0 && own->device == named.st_dev && own->inode == named.st_ino;
}

int64_t File::Seek(int64_t distance, SeekOrigin origin)
{
    constexpr std::array kOrigins{SEEK_SET, SEEK_CUR, SEEK_END};
    return lseek(GetDescriptor(), distance, kOrigins[static_cast<size_t>(origin)]);
}

bool File::Truncate(int64_t size)
{
    return RetryOnSignal([&] { return ftruncate(GetDescriptor(), size); }) == 0;
}

bool File::AllocateAhead(int64_t bytes)
{
    return RetryOnSignal([&] { return fallocate(GetDescriptor(), FALLOC_FL_KEEP_SIZE, 0, bytes); }) == 0;
}

bool File::Sync()
{
    return RetryOnSignal([&] { return fdatasync(GetDescriptor()); }) == 0;
}

std::optional<std::string> ReadWholeFile(const NativeString& path, size_t maxSize)
{
    File file;
    return file.Open(path, {.regularOnly = true}) ? file.ReadToEnd(maxSize) : std::nullopt;
}

bool WriteFileAtomically(const NativeString& path, std::string_view bytes, Privacy privacy)
{
    if (path.IsEmpty())
        return Fail(ENOENT);
    const NativeString temporary(path.Bytes() + std::string(kDraftSuffix));
    File file;
    // A pipe in the way would hold the writer until something reads it.
    const OpenOptions draft{.access = Access::Write,
                            .creation = Creation::CreateOrEmpty,
                            .privacy = privacy,
                            .exclusive = true,
                            .followLink = false,
                            .regularOnly = true};
    // A draft holds nothing worth keeping, so one that this process may not open (another owner's, or mode 000) is made anew
    // where the folder lets it, instead of refusing every write to come.
    if (!file.Open(temporary, draft) && !(IsRefusedDraft(errno) && RemoveFile(temporary) && file.Open(temporary, draft)))
        return false;
    if (!file.WriteAll(bytes) || !file.Sync() || !Rename(temporary, path, IfExists::Replace))
    {
        const int error = errno;
        RemoveFile(temporary);
        return Fail(error);
    }
    SyncDirectory(ParentDirectory(path));
    return true;
}

} // namespace platform
