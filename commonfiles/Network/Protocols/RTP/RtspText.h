// Helpers for the texts of RTSP, SDP and SIP. The views look into their argument; any thread may call these.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kSdpContentType = "application/sdp";
inline constexpr std::string_view kTunnelContentType = "application/x-rtsp-tunnelled";

std::string HeaderLine(std::string_view name, std::string_view value); // with its CR LF
size_t GetBodyLength(std::string_view header);                         // 0 without a usable Content-Length

// "<verb> <name>" as information, then the message without its credentials at debug level.
void LogMessage(std::string_view category, const char* verb, const char* name, std::string_view message);

// What follows the first `key`, up to a byte of `stop` or the end of the line. Empty when the key is absent.
std::string_view ValueAfter(std::string_view text, std::string_view key, std::string_view stop = {});

// The application's name, which it gives as user agent, session name and realm.
std::string GetAgentName();
