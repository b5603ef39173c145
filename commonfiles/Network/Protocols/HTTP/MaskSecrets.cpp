#include "Network/Protocols/HTTP/HTTPMessage.h"

#include "System/Text/Text.h"

#include <algorithm>
#include <array>

namespace
{

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kMask = "***";
constexpr std::array<std::string_view, 12> kSecretNameParts{
    "authorization", "pass", "pwd", "psw", "secret", "token", "cookie", "apikey", "api_key", "keyid", "api_id", "credential"};
// The last four carry a camera's new password: ACTi, Canon twice, Sony.
constexpr std::array<std::string_view, 8> kSecretNames{"auth",         "key",  "pw",   "mdp",
                                                       "account_root", "aa01", "aa02", "administrator"};

struct Range
{
    size_t begin = 0;
    size_t end = 0;
};

bool IsNameCharacter(char c)
{
    return IsAsciiLetterOrDigit(c) || Contains("_-.[]", {&c, 1});
}

bool IsSecretName(std::string_view name)
{
    const std::string lower = MakeLowerLatin1(name);
    return std::ranges::count(kSecretNames, lower) > 0 ||
           std::ranges::any_of(kSecretNameParts, [&](std::string_view part) { return Contains(lower, part); });
}

Range UpToAnyOf(std::string_view text, size_t begin, std::string_view ends)
{
    return {begin, std::min(text.find_first_of(ends, begin), text.size())};
}

Range FindQuotedValue(std::string_view text, size_t quote)
{
    size_t end = quote + 1;
    while (end < text.size() && text[end] != text[quote])
        end += text[end] == '\\' ? 2 : 1;
    return {quote + 1, std::min(end, text.size())};
}

bool OpensElement(std::string_view text, size_t nameBegin)
{
    while (nameBegin > 0 && (text[nameBegin - 1] == ':' || IsNameCharacter(text[nameBegin - 1])))
        --nameBegin;
    return nameBegin > 0 && text[nameBegin - 1] == '<';
}

Range FindElementContent(std::string_view text, size_t nameEnd)
{
    const size_t tagEnd = text.find('>', nameEnd);
    if (tagEnd == npos || text[tagEnd - 1] == '/')
        return {};
    const bool isCData = text.substr(tagEnd + 1).starts_with("<![CDATA[");
    return isCData ? Range{tagEnd + 1, std::min(text.find("</", tagEnd), text.size())} : UpToAnyOf(text, tagEnd + 1, "<");
}

// The value that belongs to a name, in any of these forms: <name>value<   name=value&   "name": "value"   Name: value
Range FindValue(std::string_view text, Range name)
{
    if (OpensElement(text, name.begin))
        return FindElementContent(text, name.end);

    const size_t separator = text.find_first_not_of("\"' ", name.end);
    if (separator == npos || (text[separator] != '=' && text[separator] != ':'))
        return {};
    const size_t start = text.find_first_not_of(' ', separator + 1);
    if (start == npos)
        return {};
    if (text[start] == '"' || text[start] == '\'')
        return FindQuotedValue(text, start);
    if (text[separator] == ':')
        return UpToAnyOf(text, start, "\r\n");

    // Some devices want passwords unescaped, so a blank ends the value only in front of the protocol's version.
    Range value = UpToAnyOf(text, separator + 1, "&\r\n");
    for (std::string_view version : {" HTTP/", " RTSP/"})
        value.end = std::min(value.end, text.substr(0, value.end).find(version, value.begin));
    return value;
}

// The password of "scheme://user:password@host".
Range FindUrlPassword(std::string_view text, size_t schemeEnd)
{
    if (!text.substr(schemeEnd).starts_with("://"))
        return {};
    const std::string_view upToPath = text.substr(0, UpToAnyOf(text, schemeEnd + 3, "/ \r\n<\"").end);
    const size_t colon = upToPath.find(':', schemeEnd + 3);
    const size_t at = colon == npos ? npos : upToPath.substr(colon).rfind('@');
    return at == npos ? Range{} : Range{colon + 1, colon + at};
}

} // namespace

std::string MaskSecrets(std::string_view message)
{
    constexpr size_t kLongestDump = 16 * 1024;
    const std::string_view text = UpToNul(message.substr(0, kLongestDump));
    std::string masked;
    size_t copied = 0;
    for (size_t at = 0; at < text.size();)
    {
        Range name{at, at};
        while (name.end < text.size() && IsNameCharacter(text[name.end]))
            ++name.end;
        const bool isSecret = name.end > at && IsSecretName(text.substr(at, name.end - at));
        const Range secret = isSecret ? FindValue(text, name) : FindUrlPassword(text, name.end);
        if (secret.end > secret.begin)
        {
            masked.append(text.substr(copied, secret.begin - copied)).append(kMask);
            copied = secret.end;
        }
        at = std::max(name.end + 1, copied);
    }
    return masked.append(text.substr(copied));
}
