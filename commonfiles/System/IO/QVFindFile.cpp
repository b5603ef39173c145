#include "System/IO/QVFindFile.h"

#include "System/NativeText.h"
#include "System/Text/Text.h"
#include "platform/FileSystem.h"

namespace
{

bool MatchesWildcards(std::string_view name, std::string_view pattern)
{
    size_t afterStar = std::string_view::npos;
    size_t starEnd = 0; // where, in the name, the last '*' stops for now
    size_t p = 0;
    for (size_t n = 0; n < name.size();)
    {
        if (p < pattern.size() && pattern[p] == '*')
        {
            afterStar = ++p;
            starEnd = n;
        }
        else if (p < pattern.size() && (pattern[p] == '?' || ToLowerLatin1Char(pattern[p]) == ToLowerLatin1Char(name[n])))
        {
            ++p;
            ++n;
        }
        else if (afterStar != std::string_view::npos)
        {
            p = afterStar;
            n = ++starEnd;
        }
        else
            return false;
    }
    return pattern.find_first_not_of('*', p) == std::string_view::npos;
}

} // namespace

bool MatchesFilePattern(std::string_view name, std::string_view pattern)
{
    constexpr std::string_view kAnyExtension = ".*";
    return MatchesWildcards(name, pattern) ||
           (pattern.ends_with(kAnyExtension) && MatchesWildcards(name, pattern.substr(0, pattern.size() - kAnyExtension.size())));
}

std::vector<FoundFile> FindFiles(std::string_view directory, std::string_view namePattern)
{
    std::vector<FoundFile> found;
    const auto entries = platform::ListDirectory(ToNative(directory));
    if (!entries)
        return found;
    for (const auto& [nativeName, kind] : *entries)
    {
        if (std::string name = FromNative(nativeName); MatchesFilePattern(name, namePattern))
            found.push_back({std::move(name), kind == platform::FileKind::Directory, kind == platform::FileKind::Link});
    }
    return found;
}

bool CQVFindFile::FindFirst(std::string_view pattern, CQVFindFile& finder)
{
    const size_t nameStart = pattern.rfind('/') + 1;
    const std::string_view namePattern = pattern.substr(nameStart);
    finder.m_directory = nameStart == 0 ? "." : pattern.substr(0, nameStart);
    finder.m_entries = FindFiles(finder.m_directory, namePattern);
    finder.m_next = 0;
    if (platform::IsDirectory(ToNative(finder.m_directory)))
    {
        for (const char* dots : {"..", "."})
        {
            if (MatchesFilePattern(dots, namePattern))
                finder.m_entries.insert(finder.m_entries.begin(), {.name = dots, .isDirectory = true});
        }
    }
    return finder.FindNext();
}

bool CQVFindFile::FindNext()
{
    if (m_next >= m_entries.size())
        return false;
    m_current = std::move(m_entries[m_next++]);
    return true;
}

bool CQVFindFile::HasAttribute(uint32_t bits) const
{
    const std::string& name = m_current.name;
    const bool isHidden = name.starts_with('.') && name != "." && name != "..";
    return ((bits & kDirectory) && m_current.isDirectory) || ((bits & kHidden) && isHidden) ||
           ((bits & kReadOnly) && IsReadOnly());
}

bool CQVFindFile::IsReadOnly() const
{
    constexpr uint32_t kWritePermissions = 0222;
    const auto info = platform::GetFileInfo(ToNative(JoinPath(m_directory, m_current.name)));
    return info && (info->permissions & kWritePermissions) == 0;
}
