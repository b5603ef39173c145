// Paths as texts. In the monitor a directory's path ends with '/', so that a name can simply be added to it.
#pragma once

#include <string>
#include <string_view>

namespace Monitor
{

std::string GetModuleFileName(); // the running program

// No doubled '/', no blanks at the ends, one '/' at the end. An empty path stays empty.
std::string NormalizeDirectoryPath(std::string_view path);

std::string GetRootPath(std::string_view path);      // its mount point, as a directory; asks the file system
std::string GetDirectoryPart(std::string_view path); // up to the last '/'; a path without one is taken as a directory
std::string GetFileNamePart(std::string_view path);
std::string GetFileExtension(std::string_view path); // without the dot

} // namespace Monitor
