// Names in the file system: what they are, listing, making, moving and deleting them. A failure leaves its reason in errno.
// Any thread may call these.
#pragma once

#include "platform/File.h"

#include <vector>

namespace platform
{

enum class FileKind
{
    Regular,
    Directory,
    Link,
    Other
};

enum class Links
{
    Follow,
    DoNotFollow
};

enum class IfExists
{
    Fail,
    Replace
};

struct FileInfo
{
    FileKind kind = FileKind::Other;
    int64_t size = 0;
    int64_t modifiedMs = 0; // since 1970 UTC
    uint32_t permissions = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
};

struct DirectoryEntry
{
    NativeString name;
    FileKind kind = FileKind::Other; // of the entry itself: a link is a link
};

std::optional<FileInfo> GetFileInfo(const NativeString& path, Links links = Links::Follow);
bool Exists(const NativeString& path);
bool IsDirectory(const NativeString& path);

// Whether this process may write to it.
bool IsWritable(const NativeString& path);

// Sorted by name, without "." and "..".
std::optional<std::vector<DirectoryEntry>> ListDirectory(const NativeString& directory);

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", "a" gives ".".
NativeString ParentDirectory(const NativeString& path);

// Absolute, with the links and dots resolved as far as the path exists; empty on failure.
NativeString ResolvePath(const NativeString& path);

// A relative path from the working directory, on the text alone: links are not followed; an absolute or empty one as it stands,
// and so is a relative one when the working directory cannot be had.
NativeString AbsolutePath(const NativeString& path);

bool MakeDirectory(const NativeString& path, Privacy privacy = Privacy::Shared);

// Makes every missing level; true when the directory is there afterwards.
bool MakeDirectories(const NativeString& path, Privacy privacy = Privacy::Shared);

bool SetPermissions(const NativeString& path, uint32_t permissions);
bool RemoveFile(const NativeString& path);
bool RemoveEmptyDirectory(const NativeString& path);

// Atomic, and so within one file system only (EXDEV).
bool Rename(const NativeString& source, const NativeString& target, IfExists ifExists);

// Renames, or across file systems copies and then deletes. Never replaces.
bool Move(const NativeString& source, const NativeString& target);

// The copy is synced and as private as its source. A copy that fails half-way is deleted.
bool Copy(const NativeString& source, const NativeString& target, IfExists ifExists);

// Makes the directory's new, renamed and deleted names survive a power cut.
bool SyncDirectory(const NativeString& directory);

} // namespace platform
