/*
 * Small text helpers for building header lines, finding values in them, and logging messages with
 * their secrets masked.
 */
#include "Network/Protocols/RTP/RtspText.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "System/App/QVApp.h"
#include "System/Log.h"

#include <algorithm>

std::string HeaderLine(std::string_view name, std::string_view value)
{
    return std::string(name).append(": ").append(value).append("\r\n");
}

size_t GetBodyLength(std::string_view header)
{
    return ParseContentLength(FindHeaderValue(header, "Content-Length")).value_or(0);
}

void LogMessage(std::string_view category, const char* verb, const char* name, std::string_view message)
{
    QV_INFO(category, "%s%s%s", verb, *name ? " " : "", name);
    QV_DEBUG(category, "%s", MaskSecrets(message).c_str());
}

std::string_view ValueAfter(std::string_view text, std::string_view key, std::string_view stop)
{
    const size_t position = text.find(key);
    if (position == std::string_view::npos)
        return {};
    text.remove_prefix(position + key.size());
    // Whichever comes first ends the value: "port=5;x" with key "port=" and stop ";" gives "5".
    // Where neither is found, both are npos and the rest of the text is returned.
    return text.substr(0, std::min(text.find_first_of("\r\n"), text.find_first_of(stop)));
}

std::string GetAgentName()
{
    // The fixed name serves while there is no application object.
    return GetApp() ? GetApp()->GetName() : "tovu";
}
