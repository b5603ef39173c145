// A URL split into its parts. Nothing is percent-decoded. A plain value. It has no thread of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 80, 443, 554 and 21 for "http", "https", "rtsp" and "ftp"; otherwise 0.
uint16_t GetDefaultPort(std::string_view scheme);

struct CQVUri
{
    CQVUri() = default;
    explicit CQVUri(std::string_view url);
    void Parse(std::string_view url) { *this = CQVUri(url); }

    std::string scheme;
    std::string host;
    uint16_t port = 0; // the scheme's default when the URL names none
    std::string user;  // both empty unless the URL has "user:password@"
    std::string password;
    std::string path = "/"; // with its leading '/' and its query
};
