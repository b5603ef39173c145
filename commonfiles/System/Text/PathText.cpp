/*
 * Cleans paths and cuts them into directory, file name, title and extension by looking for the
 * last separator. The title is taken from the result of the file name function, so both treat a
 * path without a separator alike. Native text conversion is needed only where the platform is
 * asked for a mount point.
 */
#include "System/Text/PathText.h"

#include "System/NativeText.h"
#include "System/Text/Text.h"
#include "platform/Disks.h"

#include <algorithm>

namespace
{

constexpr std::string_view kSeparators = "/\\";

} // namespace

std::string NormalizeDirectoryPath(std::string_view path)
{
    path = Trim(path, " ");
    // Splitting drops the leading separators, so the root is put back first: "\a//b" gives
    // "/a/b/".
    std::string result = path.find_first_of(kSeparators) == 0 ? "/" : "";
    for (const std::string& name : SplitString(path, kSeparators))
        result.append(name).append("/");
    return result;
}

std::string ReplaceFileNameChars(std::string_view text, char replacement)
{
    // With '.' as the replacement, these two names would come out unchanged, so '_' takes its
    // place.
    if (text == "." || text == "..")
        return std::string(text.size(), replacement == '.' ? '_' : replacement);

    constexpr std::string_view kForbidden = "/\\:*\"<>|?";
    std::string name(text);
    std::ranges::replace_if(
        name, [&](char c) { return c == '\0' || kForbidden.find(c) != std::string_view::npos; }, replacement);
    return name;
}

std::string GetPathRoot(std::string_view path)
{
    return JoinPath(FromNative(platform::GetMountPoint(ToNative(path))), "");
}

std::string GetDirectoryPart(std::string_view path)
{
    const size_t separator = path.find_last_of(kSeparators);
    return separator == std::string_view::npos ? std::string(path) + '/' : std::string(path.substr(0, separator + 1));
}

std::string GetFileNamePart(std::string_view path)
{
    const size_t separator = path.find_last_of(kSeparators);
    return separator == std::string_view::npos ? std::string() : std::string(path.substr(separator + 1));
}

// A dot in a folder's name, as in ".local", starts no extension.
std::string GetFileTitlePart(std::string_view path)
{
    const std::string name = GetFileNamePart(path);
    // Only the last dot cuts: "a.tar.gz" gives "a.tar". Without a dot, rfind answers npos and the
    // whole name stays.
    return name.substr(0, name.rfind('.'));
}

std::string GetExtensionPart(std::string_view path)
{
    // Whichever comes last decides: in "/a.b/c" that is a separator, so there is no extension.
    const size_t last = path.find_last_of("./\\");
    return last != std::string_view::npos && path[last] == '.' ? std::string(path.substr(last + 1)) : std::string();
}
