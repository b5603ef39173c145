// URLs, IPv4 addresses and netmasks as texts. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

// False without "://". The host, port and path are only set when a '/' follows the host, and the port only when there is one,
// so that the caller's defaults survive. The path keeps its leading '/'.
bool SplitUrl(std::string_view url, std::string& scheme, std::string& host, std::string& port, std::string& path);

// Everything but ASCII letters and digits becomes "%xx", in lower case.
std::string UrlEncode(std::string_view text);

std::string PrefixLengthToNetmask(int length);       // empty outside 0 to 32
int NetmaskToPrefixLength(std::string_view netmask); // -1 when the text is not exactly a netmask

// Numeric order of dotted addresses.
bool IsIPAddressGreater(std::string_view first, std::string_view second);
