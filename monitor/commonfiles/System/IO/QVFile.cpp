#include "monitor/commonfiles/System/IO/QVFile.h"

#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVLog.h"

#include <fnmatch.h>

namespace Monitor
{
namespace
{

using platform::NativeString;

bool LogFailure(bool succeeded, const char* action, const std::string& path)
{
    if (!succeeded)
        LogWarning("storage", "%s '%s' failed : %d", action, path.c_str(), platform::LastError());
    return succeeded;
}

bool LogOutcome(bool succeeded, const char* action, const std::string& path)
{
    if (succeeded)
        LogDebug("storage", "%s '%s'", action, path.c_str());
    return LogFailure(succeeded, action, path);
}

} // namespace

bool CQVFile::Open(const std::string& path, const platform::OpenOptions& mode)
{
    KeepErrorUnless(m_file.Open(NativeString(path), mode));
    return LogFailure(IsOpen(), "create file", path);
}

size_t CQVFile::Read(std::span<char> bytes)
{
    const size_t count = m_file.Read(bytes.data(), bytes.size());
    KeepErrorUnless(count == bytes.size());
    return count;
}

size_t CQVFile::Write(std::string_view bytes)
{
    const size_t count = m_file.Write(bytes.data(), bytes.size());
    KeepErrorUnless(count == bytes.size());
    return count;
}

bool CQVFile::WriteWhole(std::string_view bytes)
{
    const int64_t size = m_file.GetSize();
    if (Write(bytes) == bytes.size())
        return true;
    if (size >= 0 && !m_file.Truncate(size))
        LogWarning("storage", "a piece of %zu bytes stays at the end of a file : %d", bytes.size(), platform::LastError());
    return false;
}

void CQVFile::Flush()
{
    KeepErrorUnless(m_file.Sync());
}

void CQVFile::KeepErrorUnless(bool succeeded)
{
    if (!succeeded)
        m_lastError = platform::LastError();
}

bool CQVFile::CreateDirectory(const std::string& path)
{
    return LogOutcome(platform::MakeDirectory(NativeString(path)), "create directory", path);
}

bool CQVFile::CreateDirectories(const std::string& path)
{
    const std::string directory = NormalizeDirectoryPath(path);
    for (size_t slash = directory.find('/'); slash != directory.npos; slash = directory.find('/', slash + 1))
        if (const std::string level = directory.substr(0, slash + 1); !IsDirectory(level) && !CreateDirectory(level))
            return false;
    return true;
}

bool CQVFile::Delete(const std::string& path)
{
    return LogOutcome(platform::RemoveFile(NativeString(path)), "delete file", path);
}

bool CQVFile::Replace(const std::string& path, std::string_view bytes)
{
    return LogFailure(platform::WriteFileAtomically(NativeString(path), bytes), "create file", path);
}

CQVFindFile::CQVFindFile(const std::string& directory, const char* pattern)
{
    if (auto entries = platform::ListDirectory(NativeString(directory)))
        m_entries = std::move(*entries);
    std::erase_if(m_entries, [&](const platform::DirectoryEntry& entry) { return fnmatch(pattern, entry.name.CStr(), 0) != 0; });
}

} // namespace Monitor
