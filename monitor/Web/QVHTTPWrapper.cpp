#include "monitor/Web/QVHTTPWrapper.h"

#include "monitor/Observer/QVObserver.h"
#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVApp.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{
namespace
{

// The documents and the journal hold UTF-8, which a browser takes for Windows-1252 unless it is told.
constexpr const char* kJSON = "application/json; charset=utf-8";
constexpr const char* kJournal = "text/html; charset=utf-8";
constexpr int kFarthestLinkDays = 364;
constexpr int kFarthestDay = 100'000; // keeps the date within a FileTime

int32_t GetNumber(std::string_view target, std::string_view name)
{
    const auto parameter = GetParameterValue(target, name, "=: ", "?&\r\n");
    return parameter ? ParseInt(parameter->value) : 0;
}

constexpr size_t kScanPieceSize = 64 << 10;

// Where `pattern` first begins in the range [from, until) of the file, which is read a piece at a time.
std::optional<int64_t> FindInFile(const platform::File& file, std::string_view pattern, int64_t from, int64_t until)
{
    std::string window;
    for (int64_t at = from; at < until;)
    {
        const size_t kept = window.size();
        window.resize(kept + static_cast<size_t>(std::min<int64_t>(until - at, kScanPieceSize)));
        const size_t read = file.ReadAt(at, window.data() + kept, window.size() - kept);
        if (read == 0)
            return std::nullopt;
        window.resize(kept + read);
        if (const size_t found = window.find(pattern); found != window.npos)
            return at - static_cast<int64_t>(kept) + static_cast<int64_t>(found);
        at += static_cast<int64_t>(read);
        window.erase(0, window.size() - std::min(window.size(), pattern.size() - 1));
    }
    return std::nullopt;
}

std::string NameOfDay(int32_t daysFromToday)
{
    return DayFileName(GetSystemFileTime() + daysFromToday * kFileTimeDay);
}

// The journal of a day, opened as a page shows it: a regular file of the folder, not a link in its place.
bool OpenDay(platform::File& file, const std::string& folder, int32_t days)
{
    return days >= -kFarthestDay && days <= kFarthestDay &&
           file.OpenBeneath(platform::NativeString(folder), platform::NativeString(NameOfDay(days))) && file.GetSize() >= 0;
}

// The nearest day whose page can be shown, going back (-1) or forward (1); today's always can.
std::optional<int32_t> FindOtherDay(const std::string& folder, int32_t days, int direction)
{
    for (int distance = 1; distance <= kFarthestLinkDays; ++distance)
    {
        const int32_t other = days + direction * distance;
        if (platform::File file; other == 0 || (CQVFile::Exists(folder + NameOfDay(other)) && OpenDay(file, folder, other)))
            return other;
    }
    return std::nullopt;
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
    if (request.method != HTTPMethod::Get) // the server answers the preflight of an allowed origin, and closes on any other
        return HTTPAnswer::NotMine;
    if (const auto page = GetPage(request.target))
    {
        const THTTPPiece pieces[] = {
            {.bytes = page->before},
            {.file = page->file.IsOpen() ? &page->file : nullptr, .offset = page->offset, .length = page->length},
            {.bytes = page->after}};
        connection.SendPieces(page->contentType, pieces);
    }
    else
        connection.SendHeader(404);
    return HTTPAnswer::Close;
}

std::optional<CQVHTTPWrapper::TPage> CQVHTTPWrapper::GetPage(const std::string& target) const
{
    if (target.starts_with("/main.json"))
        return TPage{.contentType = kJSON, .before = m_observer.GetMainJSON()};
    if (target.starts_with("/applications.json"))
        return TPage{.contentType = kJSON, .before = m_observer.GetApplicationsJSON(0)};
    if (target.starts_with("/application.json"))
        return TPage{.contentType = kJSON, .before = m_observer.GetApplicationsJSON(GetNumber(target, "processid"))};
    if (target.starts_with("/log"))
        return GetJournalPage(GetNumber(target, "days"));
    return GetStaticFile(target == "/" ? "/index.html" : target);
}

// The table of the day's file lies between its "<body>" and its "</body>", which the file of a day that is not over lacks, and
// ends at a zero byte. Only its bounds are looked for here; its bytes go out as they are read.
std::optional<CQVHTTPWrapper::TPage> CQVHTTPWrapper::GetJournalPage(int32_t days) const
{
    const std::string& folder = m_application.GetDataDirectory();
    TPage page{.contentType = kJournal};
    // Today has a page before its first line is written, empty until then.
    const bool opened = OpenDay(page.file, folder, days);
    if (!opened && (days != 0 || CQVFile::Exists(folder + NameOfDay(days))))
        return std::nullopt;
    const int64_t size = opened ? page.file.GetSize() : 0;
    constexpr std::string_view kBody = "<body>";
    const auto body = FindInFile(page.file, kBody, 0, size);
    page.offset = body ? *body + static_cast<int64_t>(kBody.size()) : 0;
    int64_t end = FindInFile(page.file, "</body>", page.offset, size).value_or(size);
    end = FindInFile(page.file, std::string_view("", 1), page.offset, end).value_or(end);
    page.length = end - page.offset;
    const bool closesTable = !opened || FindInFile(page.file, "</table", page.offset, end).has_value();

    std::string links = "<center>\r\n";
    if (const auto previous = FindOtherDay(folder, days, -1))
        links += "<a href=\"/log?days=" + IntToString(*previous) + "\">Prev</a>\r\n";
    if (const auto next = FindOtherDay(folder, days, 1))
        links += "<a href=\"/log?days=" + IntToString(*next) + "\r\n\">Next</a>\r\n";
    links += "</center>\r\n";
    page.before = "<!DOCTYPE html>\r\n<html>\r\n<body>\r\n" + links + "<br/>\r\n";
    page.after = (closesTable ? "" : "</table>") + std::string("<br/>\r\n") + links + "</body>\r\n</html>\r\n";
    return page;
}

std::optional<CQVHTTPWrapper::TPage> CQVHTTPWrapper::GetStaticFile(const std::string& target) const
{
    const std::string folder = m_application.GetAppDirectory() + "www";
    const auto path = StaysInsideWebFolder(target) ? FindFileRecursive(folder, GetDirectoryPart(target), GetFileNamePart(target))
                                                   : std::nullopt;
    if (!path)
        return std::nullopt;
    TPage page{.contentType = GetMIMEType(*path)};
    if (!page.file.OpenBeneath(platform::NativeString(folder), platform::NativeString(*path)))
        return std::nullopt;
    page.length = page.file.GetSize();
    return page.length < 0 ? std::nullopt : std::optional(std::move(page));
}

} // namespace Monitor
