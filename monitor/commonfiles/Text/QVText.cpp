#include "monitor/commonfiles/Text/QVText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <random>

namespace Monitor
{
namespace
{

constexpr std::string_view kLowerLetters = "abcdefghijklmnopqrstuvwxyz\xE0\xE2\xE6\xE7\xE8\xE9\xEA\xEE\xF4\xFB";
constexpr std::string_view kUpperLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC0\xC2\xC6\xC7\xC8\xC9\xCA\xCE\xD4\xDB";

constexpr char kScrambleHighBase = 'a';
constexpr char kScrambleLowBase = 'k';
constexpr unsigned kScrambleStep = 7;
constexpr unsigned kScrambleModulus = 251;

std::string MapLetters(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result(text);
    for (char& c : result)
        if (const size_t index = from.find(c); index != from.npos)
            c = to[index];
    return result;
}

// The length of the UTF-8 sequence that begins the text; 0 when it is malformed, overlong, a surrogate or out of range.
size_t SequenceLength(std::string_view text)
{
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80)
        return 1;
    const size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > text.size())
        return 0;
    uint32_t code = lead & (0xFF >> (length + 1));
    for (const char c : text.substr(1, length - 1))
    {
        if ((c & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (c & 0x3F);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= kSmallest[length] && code <= 0x10FFFF && !surrogate ? length : 0;
}

std::optional<TParameter> ValueAfter(std::string_view bytes, size_t found, std::string_view name, std::string_view skipped,
                                     std::string_view terminators)
{
    if (name.empty() || found == bytes.npos)
        return std::nullopt;
    const size_t begin = std::min(bytes.find_first_not_of(skipped, found + name.size()), bytes.size());
    const size_t end = std::min(bytes.find_first_of(terminators, begin), bytes.size());
    return TParameter{std::string(bytes.substr(begin, end - begin)), end};
}

uint32_t RandomNumber()
{
    thread_local std::random_device source("/dev/urandom");
    return source();
}

} // namespace

std::string FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatStringV(format, arguments);
    va_end(arguments);
    return text;
}

std::string FormatStringV(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    std::string text(std::max(std::vsnprintf(nullptr, 0, format, copy), 0), '\0');
    va_end(copy);
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string ByteToString(uint32_t value)
{
    return std::to_string(value & 0xFF);
}

std::string UShortToString(uint32_t value)
{
    return std::to_string(value & 0xFFFF);
}

std::string UIntToString(uint32_t value)
{
    return std::to_string(value);
}

std::string IntToString(int32_t value)
{
    return std::to_string(value);
}

std::string Int64ToString(int64_t value)
{
    return std::to_string(value);
}

std::string FloatToString(float value, int decimals)
{
    return FormatString("%.*f", decimals < 0 ? 6 : decimals, static_cast<double>(value));
}

int64_t ParseInt64(std::string_view text)
{
    text = Trim(text, " \t");
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    int64_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc::result_out_of_range)
        return text.starts_with('-') ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return value;
}

int32_t ParseInt(std::string_view text)
{
    return static_cast<int32_t>(std::clamp<int64_t>(ParseInt64(text), INT32_MIN, INT32_MAX));
}

std::string ToUpperLatin1(std::string_view text)
{
    return MapLetters(text, kLowerLetters, kUpperLetters);
}

std::string ToLowerLatin1(std::string_view text)
{
    return MapLetters(text, kUpperLetters, kLowerLetters);
}

std::string Latin1ToUTF8(std::string_view text)
{
    std::string result;
    for (const char c : text)
    {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80)
            result += c;
        else
            result += {static_cast<char>(0xC0 | byte >> 6), static_cast<char>(0x80 | (byte & 0x3F))};
    }
    return result;
}

std::string EnsureUTF8(std::string_view text)
{
    for (std::string_view rest = text; !rest.empty();)
    {
        const size_t length = SequenceLength(rest);
        if (length == 0)
            return Latin1ToUTF8(text);
        rest.remove_prefix(length);
    }
    return std::string(text);
}

std::string_view Trim(std::string_view text, std::string_view characters)
{
    const size_t begin = text.find_first_not_of(characters);
    return begin == text.npos ? std::string_view() : text.substr(begin, text.find_last_not_of(characters) + 1 - begin);
}

std::string_view UpToFirstZero(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    for (size_t found; !from.empty() && (found = text.find(from)) != text.npos; text.remove_prefix(found + from.size()))
        result.append(text.substr(0, found)).append(to);
    return result.append(text);
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != text.npos;
}

TStringArray SplitStringRange(std::string_view bytes, std::string_view separators)
{
    if (separators.empty())
        separators = std::string_view("\0", 1);
    TStringArray tokens;
    for (size_t begin = bytes.find_first_not_of(separators); begin != bytes.npos;)
    {
        const size_t end = bytes.find_first_of(separators, begin);
        tokens.emplace_back(bytes.substr(begin, end - begin));
        begin = bytes.find_first_not_of(separators, end);
    }
    return tokens;
}

std::string JoinArguments(int count, const char* const* arguments)
{
    std::string text;
    for (int i = 1; i < count; ++i)
        text.append(arguments[i]).push_back(' ');
    return std::string(Trim(text));
}

std::optional<TParameter> GetParameterValue(std::string_view bytes, std::string_view name, std::string_view skipped,
                                            std::string_view terminators)
{
    return ValueAfter(bytes, bytes.find(name), name, skipped, terminators);
}

std::optional<TParameter> GetParameterValueNoCase(std::string_view bytes, std::string_view name, std::string_view skipped,
                                                  std::string_view terminators)
{
    return ValueAfter(bytes, ToLowerLatin1(bytes).find(ToLowerLatin1(name)), name, skipped, terminators);
}

std::string RandomText(int count)
{
    constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    std::string text(std::max(count, 0), ' ');
    for (char& c : text)
        c = kAlphabet[RandomNumber() % kAlphabet.size()];
    return text;
}

std::string ScrambleText(std::string_view text)
{
    std::string result;
    const auto append = [&](unsigned byte) {
        result += {static_cast<char>(kScrambleHighBase + (byte >> 4)), static_cast<char>(kScrambleLowBase + (byte & 0xF))};
    };
    unsigned key = 1 + RandomNumber() % (kScrambleModulus - 1);
    append(key);
    for (const char c : text)
    {
        append(static_cast<uint8_t>(c) ^ key);
        key = (key + kScrambleStep) % kScrambleModulus;
    }
    return result;
}

} // namespace Monitor
