#include "monitor/commonfiles/Network/Protocols/QVHTTP.h"

#include "monitor/commonfiles/Network/QVSocket.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{

std::optional<size_t> FindHeaderEnd(std::string_view bytes)
{
    for (const std::string_view end : {"\r\n\r\n", "\n\n"})
        if (const size_t found = bytes.find(end); found != bytes.npos)
            return found + end.size();
    return std::nullopt;
}

std::string GetHeaderValue(std::string_view name, std::string_view head)
{
    const auto found = GetParameterValueNoCase(head, name, ": ", "\r\n");
    return found ? found->value : std::string();
}

std::optional<std::string> ReadHTTPHead(CQVTCPSocket& socket, TLogSite site)
{
    const std::string_view bytes = socket.Peek().substr(0, kLongestHTTPHead);
    const auto length = FindHeaderEnd(bytes);
    if (!length && bytes.size() == kLongestHTTPHead)
        socket.Close();
    auto head = length ? socket.Receive(*length) : std::nullopt;
    if (head)
        LogHTTPHead(site, "read http response header", *head);
    return head;
}

std::string MaskAuthorization(std::string_view head)
{
    constexpr std::string_view kName = "authorization:"; // ends "Proxy-Authorization:" too
    const std::string lower = ToLowerLatin1(head);
    std::string masked;
    size_t copied = 0;
    for (size_t found; (found = lower.find(kName, copied)) != lower.npos;)
    {
        masked.append(head.substr(copied, found + kName.size() - copied)).append(" ***");
        copied = std::min(head.find_first_of("\r\n", found), head.size());
    }
    return masked.append(head.substr(copied));
}

void LogHTTPHead(TLogSite site, const char* event, std::string_view head)
{
    LogInfo(site, "%s", event);
    LogDebug(site, "%s", MaskAuthorization(head).c_str());
}

} // namespace Monitor
