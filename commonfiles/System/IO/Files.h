// Files and directories by their Windows-1252 paths. Every change is logged under "storage": a success as debug, a failure as a
// warning with its errno. Any thread may call these. Paths are joined with JoinPath.
#pragma once

#include "System/NativeText.h"
#include "platform/File.h"

using platform::Privacy;

bool IsDirectory(std::string_view path);
bool FileExists(std::string_view path); // a directory counts

bool MakeDirectory(std::string_view path, Privacy privacy = Privacy::Shared);

// A relative path from the working directory, links not followed (platform::AbsolutePath).
std::string AbsolutePath(std::string_view path);

// Makes every missing level. True for an empty path.
bool MakeDirectoryPath(std::string_view path, Privacy privacy = Privacy::Shared);

// Of an empty directory.
bool DeleteDirectory(std::string_view path);

// Ends at the first entry that cannot be deleted, and when the calling thread is asked to stop. It pauses after each file, to
// leave the disk to the recordings. Links are deleted and never followed; an empty path and the root are refused.
bool DeleteDirectoryTree(std::string_view path);

bool RemoveFile(std::string_view path);

// Fails when the target exists.
bool MoveFileTo(std::string_view source, std::string_view target);

// Within one disk: at every moment, and after a power cut, the target is either the old file or the new one.
bool ReplaceFile(std::string_view source, std::string_view target);

bool CopyFileTo(std::string_view source, std::string_view target, bool failIfExists);

// Finds out by writing a small file.
bool IsDirectoryWritable(std::string_view directory);
// The same, with the errno of what failed; 0 when the directory took the file.
int TestDirectoryWrite(std::string_view directory);
