/*
 * Cuts a URL from left to right: scheme, then authority and path, then login, host and port inside
 * the authority. Parts that are not found keep the defaults of the struct, and the port falls back
 * on a table of schemes.
 */
#include "System/Text/QVUri.h"

#include "System/Text/Format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>

namespace
{

constexpr size_t npos = std::string_view::npos;

std::optional<std::pair<std::string_view, std::string_view>> SplitAtInnerColon(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == 0 || colon == npos)
        return std::nullopt;
    return std::pair(text.substr(0, colon), text.substr(colon + 1));
}

} // namespace

uint16_t GetDefaultPort(std::string_view scheme)
{
    using Default = std::pair<std::string_view, uint16_t>;
    constexpr std::array kDefaults{Default{"http", 80}, Default{"https", 443}, Default{"rtsp", 554}, Default{"ftp", 21}};
    const auto found = std::ranges::find(kDefaults, scheme, &Default::first);
    return found != kDefaults.end() ? found->second : 0;
}

CQVUri::CQVUri(std::string_view url)
{
    // The two bytes after the scheme's colon are taken for "//" unseen, and so are the first two of a text without a scheme.
    const size_t colon = url.find(':');
    const size_t start = std::min(colon == npos ? 2 : colon + 3, url.size());
    // Searching from the start of the authority keeps the slashes of "://" from being taken for
    // the path.
    const size_t slash = std::min(url.find('/', start), url.size());
    if (slash < url.size())
        path = url.substr(slash);
    if (colon == npos)
        return;

    scheme = url.substr(0, colon);
    std::string_view authority = url.substr(start, slash - start);
    if (const size_t at = authority.find('@'); at != npos)
    {
        if (const auto login = SplitAtInnerColon(authority.substr(0, at)))
            std::tie(user, password) = *login;
        // The login is cut off even when it has no inner colon and so sets neither user nor
        // password.
        authority.remove_prefix(at + 1);
    }

    const auto hostAndPort = SplitAtInnerColon(authority);
    host = hostAndPort ? hostAndPort->first : authority;
    port = hostAndPort ? ParseUInt16(hostAndPort->second) : GetDefaultPort(scheme);
}
