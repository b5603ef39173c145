// What the HTTP client and the HTTP server share: finding, reading and logging the head of a message.
#pragma once

#include "monitor/commonfiles/System/QVLog.h"

#include <optional>
#include <string>

namespace Monitor
{

class CQVTCPSocket;

inline constexpr size_t kLongestHTTPHead = 64 << 10;

// The length of the head that begins the bytes, its empty line included; nothing while it is not whole.
std::optional<size_t> FindHeaderEnd(std::string_view bytes);

// What follows the first occurrence of the name, in any case; empty when there is none.
std::string GetHeaderValue(std::string_view name, std::string_view head);

// Takes a whole head off the connection and leaves what follows. Never waits. A head that is too long closes the connection.
std::optional<std::string> ReadHTTPHead(CQVTCPSocket& socket, TLogSite site);

std::string MaskAuthorization(std::string_view head);
void LogHTTPHead(TLogSite site, const char* event, std::string_view head); // never with its credentials

} // namespace Monitor
