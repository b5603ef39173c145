#include "monitor/commonfiles/System/IO/QVPath.h"

#include "monitor/commonfiles/Text/QVText.h"
#include "platform/Disks.h"
#include "platform/Environment.h"

#include <algorithm>

namespace Monitor
{

std::string GetModuleFileName()
{
    return platform::GetProgramPath().Bytes();
}

std::string NormalizeDirectoryPath(std::string_view path)
{
    if (path.empty())
        return {};
    std::string result = std::string(Trim(path)) + '/';
    result.erase(std::unique(result.begin(), result.end(), [](char a, char b) { return a == '/' && b == '/'; }), result.end());
    return result;
}

std::string GetRootPath(std::string_view path)
{
    return path.starts_with('/') ? NormalizeDirectoryPath(platform::GetMountPoint(platform::NativeString(path)).Bytes()) : "";
}

std::string GetDirectoryPart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(path.substr(0, slash)) + '/';
}

std::string GetFileNamePart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == path.npos ? path : path.substr(slash + 1));
}

std::string GetFileExtension(std::string_view path)
{
    const std::string name = GetFileNamePart(path);
    const size_t dot = name.rfind('.');
    return dot == name.npos ? std::string() : name.substr(dot + 1);
}

} // namespace Monitor
