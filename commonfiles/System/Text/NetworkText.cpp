/*
 * Takes URLs apart, percent-encodes text, and converts or compares IPv4 netmasks and addresses by
 * way of the dotted-quad functions of Format.h. The functions share no state. The two netmask
 * functions are inverses, and the parsing one relies on the formatting one to check its input.
 */
#include "System/Text/NetworkText.h"

#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <bit>

bool SplitUrl(std::string_view url, std::string& scheme, std::string& host, std::string& port, std::string& path)
{
    constexpr std::string_view kSchemeEnd = "://";
    const size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == std::string_view::npos)
        return false;

    const std::string rest(url.substr(schemeEnd + kSchemeEnd.size())); // a copy: `url` may look into an output
    scheme = url.substr(0, schemeEnd);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return true;

    const std::string_view authority = std::string_view(rest).substr(0, slash);
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos)
        port = authority.substr(colon + 1);
    path = rest.substr(slash);
    return true;
}

std::string UrlEncode(std::string_view text)
{
    std::string encoded;
    for (const char c : text)
    {
        // The cast keeps a byte from 0x80 up from being sign-extended: 0xE9 gives "%e9", not
        // "%ffffffe9".
        if (IsAsciiLetterOrDigit(c))
            encoded += c;
        else
            encoded += Format("%%%02x", static_cast<unsigned char>(c));
    }
    return encoded;
}

std::string PrefixLengthToNetmask(int length)
{
    if (length < 0 || length > 32)
        return {};
    return FormatDottedQuad(length == 0 ? 0 : ~uint32_t{0} << (32 - length));
}

int NetmaskToPrefixLength(std::string_view netmask)
{
    const int length = std::countl_one(ParseDottedQuad(netmask));
    return PrefixLengthToNetmask(length) == netmask ? length : -1;
}

bool IsIPAddressGreater(std::string_view first, std::string_view second)
{
    return ParseDottedQuad(first) > ParseDottedQuad(second);
}
