/*
 * Converts single-byte text to UTF-8 and back, with an escape for each byte that fits no
 * character. ToNative and FromNative do the work a byte or a character at a time; the Text
 * functions are built on them and treat a few sequences of their own in between. Nothing is kept
 * between calls.
 */
#include "System/NativeText.h"

#include <array>
#include <charconv>
#include <optional>

namespace
{

constexpr unsigned kFirstHighByte = 0x80;
constexpr unsigned char kEscape = 0x81;
constexpr size_t kEscapeSize = 3;

// Bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr std::array<char16_t, 32> kSpecialCodePoints{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Expects a byte from 0x80 up. 0xE9 is its own code point and takes two bytes, C3 A9; 0x80 stands
// for 0x20AC and takes three, E2 82 AC.
std::string HighByteToUtf8(unsigned byte)
{
    const unsigned index = byte - kFirstHighByte;
    const unsigned point = index < kSpecialCodePoints.size() ? kSpecialCodePoints[index] : byte;
    const auto tail = [&](int shift) { return static_cast<char>(0x80 | ((point >> shift) & 0x3F)); };
    if (point < 0x800)
        return {static_cast<char>(0xC0 | point >> 6), tail(0)};
    return {static_cast<char>(0xE0 | point >> 12), tail(6), tail(0)};
}

std::optional<char> ReadEscape(std::string_view text)
{
    if (text.size() < kEscapeSize || static_cast<unsigned char>(text.front()) != kEscape)
        return std::nullopt;
    unsigned byte = 0;
    // When no digits can be read, byte stays 0, and a single digit gives at most 15. Both fall
    // below 0x80, so the 0x81 then counts as an ordinary byte.
    std::from_chars(text.data() + 1, text.data() + kEscapeSize, byte, 16);
    return byte >= kFirstHighByte ? std::optional(static_cast<char>(byte)) : std::nullopt;
}

// Converts what the non-ASCII `bytes` begin with, and answers how many of them that took.
size_t AppendHighCharacter(std::string& text, std::string_view bytes)
{
    for (unsigned byte = kFirstHighByte; byte <= 0xFF; ++byte)
    {
        // 0x81 is left out because a bare one followed by two digits would read as an escape. Its
        // UTF-8 form C2 81 is therefore escaped byte by byte.
        if (const std::string encoded = HighByteToUtf8(byte); byte != kEscape && bytes.starts_with(encoded))
        {
            text += static_cast<char>(byte);
            return encoded.size();
        }
    }
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(bytes.front());
    // The Cyrillic letter D0 9F becomes 0x81 "D0" and then, on the next call, 0x81 "9F". Taking
    // one byte at a time also carries malformed UTF-8 through unchanged.
    text += {static_cast<char>(kEscape), kDigits[byte >> 4], kDigits[byte & 0xF]};
    return 1;
}

} // namespace

platform::NativeString ToNative(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < kFirstHighByte)
            bytes += text[i];
        else if (const auto escaped = ReadEscape(text.substr(i)))
        {
            bytes += *escaped;
            // The loop's own increment takes the third byte.
            i += kEscapeSize - 1;
        }
        else
            bytes += HighByteToUtf8(byte);
    }
    return platform::NativeString(std::move(bytes));
}

std::string FromNative(const platform::NativeString& native)
{
    const std::string_view bytes = native.Bytes();
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        if (static_cast<unsigned char>(bytes[i]) < kFirstHighByte)
            text += bytes[i++];
        else
            i += AppendHighCharacter(text, bytes.substr(i));
    }
    return text;
}

std::string TextToUtf8(std::string_view text)
{
    return ToNative(text).Bytes();
}

// Cuts the input at each pair C2 80 to C2 9F, which becomes one byte, and hands the runs between
// to FromNative. That function alone would turn C2 80 into two escapes, as its own form of byte
// 0x80 is E2 82 AC.
std::string TextFromUtf8(std::string_view utf8)
{
    constexpr unsigned char kC1Lead = 0xC2;
    constexpr unsigned kC1End = 0xA0;
    std::string text;
    text.reserve(utf8.size());
    size_t run = 0;
    for (size_t i = 0; i + 1 < utf8.size(); ++i)
    {
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (static_cast<unsigned char>(utf8[i]) != kC1Lead || next < kFirstHighByte || next >= kC1End)
            continue;
        text += FromNative(platform::NativeString(utf8.substr(run, i - run)));
        text += static_cast<char>(next);
        // Leaves i on the second byte of the pair, which the loop then passes, and starts the next
        // run behind it.
        run = ++i + 1;
    }
    return text + FromNative(platform::NativeString(utf8.substr(run)));
}

std::optional<std::string> TextFromStrictUtf8(std::string_view utf8)
{
    constexpr std::string_view kJavaNul = "\xC0\x80";
    std::string text;
    text.reserve(utf8.size());
    size_t run = 0;
    for (size_t i = 0; i < utf8.size();)
    {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // 0 marks a byte that cannot begin a sequence here: a continuation byte, or a lead from
        // 0xF0 up.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xC0 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
        if (length == 0 || i + length > utf8.size())
            return std::nullopt;
        for (size_t k = 1; k < length; ++k)
        {
            if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80)
                return std::nullopt;
        }
        // Handled apart, since TextFromUtf8 would escape the two bytes. The runs are cut between
        // whole sequences, so no character is split.
        if (utf8.substr(i, length) == kJavaNul)
        {
            text += TextFromUtf8(utf8.substr(run, i - run));
            text += '\0';
            run = i + length;
        }
        i += length;
    }
    return text + TextFromUtf8(utf8.substr(run));
}
