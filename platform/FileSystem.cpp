#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr size_t kCopyBlockSize = size_t{256} << 10;

FileKind KindOf(mode_t mode)
{
    switch (mode & S_IFMT)
    {
    case S_IFREG: return FileKind::Regular;
    case S_IFDIR: return FileKind::Directory;
    case S_IFLNK: return FileKind::Link;
    default: return FileKind::Other;
    }
}

FileKind KindOf(const NativeString& directory, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return KindOf(DTTOIF(entry.d_type));
    return GetFileInfo(directory / entry.d_name, Links::DoNotFollow).value_or(FileInfo{}).kind;
}

bool IsSameFile(const struct stat& status, const NativeString& path)
{
    struct stat other = {};
    return stat(path.CStr(), &other) == 0 && status.st_dev == other.st_dev && status.st_ino == other.st_ino;
}

bool CopyContent(File& source, File& target)
{
    std::vector<char> block(kCopyBlockSize);
    for (;;)
    {
        const size_t count = source.Read(block.data(), block.size());
        if ((count < block.size() && errno != 0) || !target.WriteAll({block.data(), count}))
            return false;
        if (count < block.size())
            return target.Sync();
    }
}

bool UndoCreation(const NativeString& path)
{
    const int error = errno;
    RemoveFile(path);
    errno = error;
    return false;
}

struct DirectoryCloser
{
    void operator()(DIR* directory) const { closedir(directory); }
};

} // namespace

std::optional<FileInfo> GetFileInfo(const NativeString& path, Links links)
{
    struct stat status = {};
    if (fstatat(AT_FDCWD, path.CStr(), &status, links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return FileInfo{.kind = KindOf(status.st_mode),
                    .size = status.st_size,
                    .modifiedMs = status.st_mtim.tv_sec * 1000 + status.st_mtim.tv_nsec / 1'000'000,
                    .permissions = status.st_mode & ALLPERMS,
                    .owner = status.st_uid,
                    .group = status.st_gid};
}

bool Exists(const NativeString& path)
{
    return GetFileInfo(path).has_value();
}

bool IsDirectory(const NativeString& path)
{
    const auto info = GetFileInfo(path);
    return info && info->kind == FileKind::Directory;
}

bool IsWritable(const NativeString& path)
{
    return access(path.CStr(), W_OK) == 0;
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(const NativeString& directory)
{
    const std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.CStr()));
    if (!listing)
        return std::nullopt;
    std::vector<DirectoryEntry> entries;
    for (errno = 0; const dirent* entry = readdir(listing.get()); errno = 0)
    {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({NativeString(name), KindOf(directory, *entry)});
    }
    if (errno != 0)
        return std::nullopt;
    std::ranges::sort(entries, {}, &DirectoryEntry::name);
    return entries;
}

NativeString ParentDirectory(const NativeString& path)
{
    const std::string& text = path.Bytes();
    const size_t separator = text.rfind('/', text.find_last_not_of('/'));
    if (separator == std::string::npos)
        return NativeString(".");
    const size_t last = text.find_last_not_of('/', separator);
    return NativeString(last == std::string::npos ? "/" : text.substr(0, last + 1));
}

NativeString ResolvePath(const NativeString& path)
{
    std::error_code error;
    auto resolved = std::filesystem::absolute(path.CStr(), error);
    if (!error)
        resolved = std::filesystem::weakly_canonical(resolved, error);
    if (error)
    {
        errno = error.value();
        return {};
    }
    return NativeString((resolved.has_filename() ? resolved : resolved.parent_path()).native());
}

NativeString AbsolutePath(const NativeString& path)
{
    const std::filesystem::path given(path.CStr());
    std::error_code error;
    if (given.empty() || given.is_absolute())
        return path;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    return error ? path : NativeString(absolute.lexically_normal().native());
}

bool MakeDirectory(const NativeString& path, Privacy privacy)
{
    return mkdir(path.CStr(), privacy == Privacy::OwnerOnly ? S_IRWXU : ACCESSPERMS) == 0;
}

bool MakeDirectories(const NativeString& path, Privacy privacy)
{
    const auto make = [&] { return MakeDirectory(path, privacy) || (errno == EEXIST && IsDirectory(path)); };
    if (make())
        return true;
    const NativeString parent = ParentDirectory(path);
    return errno == ENOENT && parent != path && MakeDirectories(parent, privacy) && make();
}

bool SetPermissions(const NativeString& path, uint32_t permissions)
{
    return chmod(path.CStr(), permissions) == 0;
}

bool RemoveFile(const NativeString& path)
{
    return unlink(path.CStr()) == 0;
}

bool RemoveEmptyDirectory(const NativeString& path)
{
    return rmdir(path.CStr()) == 0;
}

bool Rename(const NativeString& source, const NativeString& target, IfExists ifExists)
{
    if (ifExists == IfExists::Fail)
    {
        if (renameat2(AT_FDCWD, source.CStr(), AT_FDCWD, target.CStr(), RENAME_NOREPLACE) == 0)
            return true;
        // Network file systems do not know the flag; there, looking first is the best that can be done.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        if (GetFileInfo(target, Links::DoNotFollow))
        {
            errno = EEXIST;
            return false;
        }
    }
    return rename(source.CStr(), target.CStr()) == 0;
}

bool Move(const NativeString& source, const NativeString& target)
{
    if (Rename(source, target, IfExists::Fail))
        return true;
    if (errno != EXDEV || !Copy(source, target, IfExists::Fail))
        return false;
    SyncDirectory(ParentDirectory(target));
    return RemoveFile(source) || UndoCreation(target);
}

bool Copy(const NativeString& source, const NativeString& target, IfExists ifExists)
{
    File from;
    struct stat status = {};
    if (!from.Open(source) || fstat(from.GetDescriptor(), &status) != 0)
        return false;
    if (IsSameFile(status, target))
    {
        errno = EEXIST;
        return false;
    }
    File to;
    if (!to.Open(target, {.access = Access::Write,
                          .creation = ifExists == IfExists::Fail ? Creation::CreateNew : Creation::CreateOrEmpty,
                          .privacy = (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 ? Privacy::OwnerOnly : Privacy::Shared}))
        return false;
    if (CopyContent(from, to))
        return true;
    const int error = errno;
    const bool isOurs = GetFileInfo(target).value_or(FileInfo{}).kind == FileKind::Regular; // and not a device
    errno = error;
    return isOurs && UndoCreation(target);
}

bool SyncDirectory(const NativeString& directory)
{
    const Descriptor opened(open(directory.CStr(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return opened && fsync(opened.Get()) == 0;
}

} // namespace platform
