#include "Network/LinkFault.h"

#include "System/Text/Text.h"

#include <cerrno>

namespace
{

constexpr std::string_view kUnauthorized = "401";
constexpr size_t kLongestStatus = 80; // the words come from the peer

} // namespace

LinkFault ClassifyConnectError(int error)
{
    switch (error)
    {
    case ECONNREFUSED: return LinkFault::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return LinkFault::NoRoute;
    case ETIMEDOUT: return LinkFault::TimedOut;
    default: return LinkFault::None;
    }
}

TLinkFault ClassifyStatusLine(std::string_view reply)
{
    const std::string_view line = reply.substr(0, reply.find_first_of("\r\n"));
    const size_t space = line.find(' ');
    if (!(line.starts_with("RTSP/") || line.starts_with("HTTP/")) || space == std::string_view::npos)
        return {};
    const std::string status(Trim(line.substr(space + 1)).substr(0, kLongestStatus));
    if (status.size() < 3 || status.starts_with('2'))
        return {};
    return {status.starts_with(kUnauthorized) ? LinkFault::Unauthorized : LinkFault::Refusal, status};
}
