#include "monitor/Web/QVHTTPWrapper.h"

#include "monitor/Observer/QVObserver.h"
#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVApp.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{
namespace
{

constexpr const char* kJSON = "application/json";
constexpr int kFarthestLinkDays = 364;
constexpr int kFarthestDay = 100'000; // keeps the date within a FileTime

int32_t GetNumber(std::string_view target, std::string_view name)
{
    const auto parameter = GetParameterValue(target, name, "=: ", "?&\r\n");
    return parameter ? ParseInt(parameter->value) : 0;
}

std::optional<std::string> ReadBeneath(const std::string& folder, const std::string& relativePath)
{
    platform::File file;
    if (!file.OpenBeneath(platform::NativeString(folder), platform::NativeString(relativePath)))
        return std::nullopt;
    return file.ReadToEnd(platform::kDefaultMaxFileSize);
}

std::string NameOfDay(int32_t daysFromToday)
{
    return DayFileName(GetSystemFileTime() + daysFromToday * kFileTimeDay);
}

// The nearest day with a file, going back (-1) or forward (1).
std::optional<int32_t> FindOtherDay(const std::string& folder, int32_t days, int direction)
{
    for (int distance = 1; distance <= kFarthestLinkDays; ++distance)
        if (const int32_t other = days + direction * distance; CQVFile::Exists(folder + NameOfDay(other)))
            return other;
    return std::nullopt;
}

// The file of a day that is not over has no footer.
std::string CutJournalTable(std::string_view file)
{
    constexpr std::string_view kBody = "<body>";
    if (const size_t body = file.find(kBody); body != file.npos)
        file.remove_prefix(body + kBody.size());
    file = UpToFirstZero(file.substr(0, file.find("</body>")));
    return std::string(file) + (Contains(file, "</table") ? "" : "</table>");
}

bool StaysInsideWebFolder(const std::string& target)
{
    return target.starts_with('/') && !Contains(target + '/', "/../") && !Contains(target, "\\");
}

// The path, from `folder`, of the first file with this name at or below `directory`.
std::optional<std::string> FindFileRecursive(const std::string& folder, const std::string& directory, const std::string& name)
{
    for (const auto& entry : CQVFindFile(folder + directory, "[!.]*"))
    {
        const std::string path = directory + entry.name.Bytes();
        if (entry.kind == platform::FileKind::Regular && entry.name.Bytes() == name)
            return path;
        if (entry.kind == platform::FileKind::Directory)
            if (auto found = FindFileRecursive(folder, path + '/', name))
                return found;
    }
    return std::nullopt;
}

} // namespace

HTTPAnswer CQVHTTPWrapper::OnRequest(CQVHTTPSocket& connection, const THTTPRequest& request)
{
    if (request.method != HTTPMethod::Get)
        return HTTPAnswer::Close;
    if (const auto page = GetPage(request.target))
        connection.SendText(page->contentType, page->content);
    else
        connection.SendHeader(404);
    return HTTPAnswer::Close;
}

std::optional<CQVHTTPWrapper::TPage> CQVHTTPWrapper::GetPage(const std::string& target) const
{
    if (target.starts_with("/main.json"))
        return TPage{kJSON, m_observer.GetMainJSON()};
    if (target.starts_with("/applications.json"))
        return TPage{kJSON, m_observer.GetApplicationsJSON(0)};
    if (target.starts_with("/application.json"))
        return TPage{kJSON, m_observer.GetApplicationsJSON(GetNumber(target, "processid"))};
    if (target.starts_with("/log"))
        return GetJournalPage(GetNumber(target, "days"));
    return GetStaticFile(target == "/" ? "/index.html" : target);
}

std::optional<CQVHTTPWrapper::TPage> CQVHTTPWrapper::GetJournalPage(int32_t days) const
{
    const std::string& folder = m_application.GetDataDirectory();
    const auto file = days >= -kFarthestDay && days <= kFarthestDay ? ReadBeneath(folder, NameOfDay(days)) : std::nullopt;
    if (!file)
        return std::nullopt;

    std::string links = "<center>\r\n";
    if (const auto previous = FindOtherDay(folder, days, -1))
        links += "<a href=\"/log?days=" + IntToString(*previous) + "\">Prev</a>\r\n";
    if (const auto next = FindOtherDay(folder, days, 1))
        links += "<a href=\"/log?days=" + IntToString(*next) + "\r\n\">Next</a>\r\n";
    links += "</center>\r\n";
    return TPage{"text/html", "<!DOCTYPE html>\r\n<html>\r\n<body>\r\n" + links + "<br/>\r\n" + CutJournalTable(*file) +
                                  "<br/>\r\n" + links + "</body>\r\n</html>\r\n"};
}

std::optional<CQVHTTPWrapper::TPage> CQVHTTPWrapper::GetStaticFile(const std::string& target) const
{
    const std::string folder = m_application.GetAppDirectory() + "www";
    const auto path = StaysInsideWebFolder(target) ? FindFileRecursive(folder, GetDirectoryPart(target), GetFileNamePart(target))
                                                   : std::nullopt;
    auto content = path ? ReadBeneath(folder, *path) : std::nullopt;
    return content ? std::optional(TPage{GetMIMEType(*path), std::move(*content)}) : std::nullopt;
}

} // namespace Monitor
