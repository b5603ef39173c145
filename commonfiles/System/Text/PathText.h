// The parts of a path, as text: only GetPathRoot looks at the disk. The separator is '/'; a backslash, which remote clients and
// imported configurations use, counts as one too. Pure functions, for any thread.
#pragma once

#include <string>
#include <string_view>

// Without surrounding blanks, with single separators, ending in exactly one '/'. An empty path stays empty.
std::string NormalizeDirectoryPath(std::string_view path);

// Makes a text usable as one file name: / \ : * " < > | ? and NUL are replaced, and so are the dots of "." and "..".
std::string ReplaceFileNameChars(std::string_view text, char replacement);

// The mount point that holds the path, or will hold it, ending in '/'. Empty for an empty path.
std::string GetPathRoot(std::string_view path);

std::string GetDirectoryPart(std::string_view path); // "/a/b.txt" gives "/a/"; "a" gives "a/"
std::string GetFileNamePart(std::string_view path);  // "/a/b.txt" gives "b.txt"; empty without a separator
std::string GetFileTitlePart(std::string_view path); // "/a/b.txt" gives "b"; empty without a separator
std::string GetExtensionPart(std::string_view path); // "/a/b.txt" gives "txt"
