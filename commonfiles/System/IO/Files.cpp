#include "System/IO/Files.h"

#include "System/IO/QVFile.h"
#include "System/IO/QVFindFile.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/PathText.h"
#include "System/Thread/QVThread.h"
#include "platform/FileSystem.h"

#include <cerrno>

namespace
{

constexpr uint32_t kPauseAfterDeletionMs = 10;
constexpr size_t kProbeNameLength = 32;

bool LogChange(bool succeeded, const char* action, std::string_view path)
{
    const int error = platform::LastError();
    if (succeeded)
        QV_DEBUG("storage", "%s '%.*s'", action, QV_TEXT(path));
    else
        QV_WARNING("storage", "%s '%.*s' failed : %d", action, QV_TEXT(path), error);
    errno = error;
    return succeeded;
}

bool LogChange(bool succeeded, const char* action, std::string_view source, std::string_view target)
{
    return LogChange(succeeded, action, std::string(source).append("' to '").append(target));
}

// The names come from the disk and are used as they are: normalising them would turn a backslash in a name into a separator.
bool DeleteTree(const std::string& directory)
{
    for (const FoundFile& entry : FindFiles(directory))
    {
        const std::string path = JoinPath(directory, entry.name);
        if (!(entry.isDirectory ? DeleteTree(path) : RemoveFile(path)))
            break;
        if (!entry.isDirectory && !CQVThread::Sleep(kPauseAfterDeletionMs))
            return false;
    }
    return DeleteDirectory(directory);
}

} // namespace

bool IsDirectory(std::string_view path)
{
    return platform::IsDirectory(ToNative(path));
}

bool FileExists(std::string_view path)
{
    return platform::Exists(ToNative(path));
}

bool MakeDirectory(std::string_view path, Privacy privacy)
{
    return LogChange(platform::MakeDirectory(ToNative(path), privacy), "create directory", path);
}

std::string AbsolutePath(std::string_view path)
{
    return FromNative(platform::AbsolutePath(ToNative(path)));
}

bool MakeDirectoryPath(std::string_view path, Privacy privacy)
{
    const std::string directory = NormalizeDirectoryPath(path);
    for (size_t end = directory.find('/'); end != std::string::npos; end = directory.find('/', end + 1))
    {
        // Another thread may make the same level between our look and our attempt.
        const std::string_view level(directory.data(), end + 1);
        if (IsDirectory(level) || MakeDirectory(level, privacy))
            continue;
        const int error = platform::LastError(); // what the caller is told, not what the look after it met
        if (!IsDirectory(level))
        {
            errno = error;
            return false;
        }
    }
    return true;
}

bool DeleteDirectory(std::string_view path)
{
    return LogChange(platform::RemoveEmptyDirectory(ToNative(path)), "delete directory", path);
}

bool DeleteDirectoryTree(std::string_view path)
{
    // Not normalised either: "a " and "a\..\b" are names of their own, and must not be taken for other directories.
    const std::string directory(path.substr(0, path.find_last_not_of('/') + 1));
    const std::string_view name = std::string_view(directory).substr(directory.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
    {
        errno = EINVAL;
        return LogChange(false, "delete directory", path);
    }
    const auto info = platform::GetFileInfo(ToNative(directory), platform::Links::DoNotFollow);
    return info && info->kind == platform::FileKind::Link ? RemoveFile(directory) : DeleteTree(directory);
}

bool RemoveFile(std::string_view path)
{
    return LogChange(platform::RemoveFile(ToNative(path)), "delete file", path);
}

bool MoveFileTo(std::string_view source, std::string_view target)
{
    return LogChange(platform::Move(ToNative(source), ToNative(target)), "move file", source, target);
}

bool ReplaceFile(std::string_view source, std::string_view target)
{
    const bool renamed = platform::Rename(ToNative(source), ToNative(target), platform::IfExists::Replace);
    if (renamed)
        platform::SyncDirectory(platform::ParentDirectory(ToNative(target)));
    return LogChange(renamed, "move file", source, target);
}

bool CopyFileTo(std::string_view source, std::string_view target, bool failIfExists)
{
    const auto ifExists = failIfExists ? platform::IfExists::Fail : platform::IfExists::Replace;
    return LogChange(platform::Copy(ToNative(source), ToNative(target), ifExists), "copy file", source, target);
}

bool IsDirectoryWritable(std::string_view directory)
{
    return TestDirectoryWrite(directory) == 0;
}

int TestDirectoryWrite(std::string_view directory)
{
    const std::string probePath = NormalizeDirectoryPath(directory) + RandomString(kProbeNameLength);
    CQVFile probe;
    if (!probe.Open(probePath, CQVFile::kWrite | CQVFile::kCreate))
        return probe.GetLastError() != 0 ? probe.GetLastError() : EIO;
    const bool written = probe.WriteString("test") > 0;
    const int error = written ? 0 : probe.GetLastError();
    probe.Close();
    RemoveFile(probePath);
    return written || error != 0 ? error : EIO;
}
