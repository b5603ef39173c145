/*
 * Works on texts byte by byte, each letter being one Windows-1252 byte. Case-blind comparison,
 * prefix test and search share one letter comparison, so they agree on what counts as equal. The
 * extractors combine a finder, which locates the end of the key, with a copying step that reports
 * where it stopped. Trimming and cutting at NUL answer views, which must not outlive the text they
 * were given; replacing, joining, splitting and escaping build new strings.
 */
#include "System/Text/Text.h"

#include "System/Random.h"

#include <algorithm>
#include <cstdint>

namespace
{

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kSmallFrenchLetters = "àâæçèéêîôû";
constexpr std::string_view kCapitalFrenchLetters = "ÀÂÆÇÈÉÊÎÔÛ";
// The same distance of 32 holds for the accented letters listed above: 'É' is 0xC9 and 'é' is
// 0xE9.
constexpr int kCaseDistance = 'a' - 'A';
constexpr char kFirstScrambleLetter = 'A';

bool IsAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Letters outside the two lists, such as 'ñ' and 'Ñ', match only themselves.
bool SameLetter(char a, char b)
{
    return a == b || ToLowerLatin1Char(a) == ToLowerLatin1Char(b);
}

std::string MapBytes(std::string_view text, char (*map)(char))
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), map);
    return result;
}

size_t FindExact(std::string_view text, std::string_view sought, size_t start)
{
    return text.find(sought, start);
}

using Finder = size_t (*)(std::string_view, std::string_view, size_t);

// Answers the offset just after the key, or npos for a negative start, an empty key or no match.
// The sign is tested before the cast, which would turn -1 into a huge offset.
size_t FindEndOfKey(Finder find, std::string_view data, std::string_view key, int start)
{
    const size_t found = start < 0 || key.empty() ? npos : find(data, key, static_cast<size_t>(start));
    return found == npos ? npos : found + key.size();
}

int CopyValue(std::string_view data, size_t afterKey, std::string& value, std::string_view skip, std::string_view stop)
{
    if (afterKey == npos)
    {
        value.clear();
        return -1;
    }
    // Both searches answer npos when they run off the end, and the limit turns that into the
    // data's size. With data "a= 5;b", key "a=", skip " " and stop ";", the key ends at 2, the
    // copy runs from 3 to 4, and the result is 4.
    const size_t begin = std::min(data.find_first_not_of(skip, afterKey), data.size());
    const size_t end = std::min(data.find_first_of(stop, begin), data.size());
    value = data.substr(begin, end - begin);
    return static_cast<int>(end);
}

// The length of the longest beginning of `marker` with which `text` ends.
size_t CutMarkerLength(std::string_view text, std::string_view marker)
{
    // Ends at the latest when the marker is empty, since every text ends with an empty one. For
    // "abc</" and "</b>" it stops at "</" and gives 2.
    while (!text.ends_with(marker))
        marker.remove_suffix(1);
    return marker.size();
}

} // namespace

char ToUpperLatin1Char(char c)
{
    const bool small = IsAscii(c) ? c >= 'a' && c <= 'z' : kSmallFrenchLetters.find(c) != npos;
    return small ? static_cast<char>(c - kCaseDistance) : c;
}

char ToLowerLatin1Char(char c)
{
    const bool capital = IsAscii(c) ? c >= 'A' && c <= 'Z' : kCapitalFrenchLetters.find(c) != npos;
    return capital ? static_cast<char>(c + kCaseDistance) : c;
}

std::string MakeUpperLatin1(std::string_view text)
{
    return MapBytes(text, ToUpperLatin1Char);
}

std::string MakeLowerLatin1(std::string_view text)
{
    return MapBytes(text, ToLowerLatin1Char);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, SameLetter);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // A text shorter than the prefix leaves a shorter piece, which compares as unequal.
    return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

size_t FindNoCase(std::string_view text, std::string_view sought, size_t start)
{
    if (start > text.size())
        return npos;
    const auto found = std::search(text.begin() + start, text.end(), sought.begin(), sought.end(), SameLetter);
    // An empty text is found right at the start offset, even at the very end, where the iterator
    // alone would look like a failure.
    return found == text.end() && !sought.empty() ? npos : static_cast<size_t>(found - text.begin());
}

std::string_view Trim(std::string_view text, std::string_view characters)
{
    return TrimRight(TrimLeft(text, characters), characters);
}

std::string_view TrimLeft(std::string_view text, std::string_view characters)
{
    // When every byte is to be trimmed, npos becomes the size and the result is empty instead of
    // substr throwing.
    return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

std::string_view TrimRight(std::string_view text, std::string_view characters)
{
    const size_t last = text.find_last_not_of(characters);
    return text.substr(0, last == npos ? 0 : last + 1);
}

std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    result.reserve(text.size());
    // An empty `from` would match at 0 forever, so it leaves the text as it is. Inserted text is
    // not searched again: replacing "a" by "aa" in "aa" gives "aaaa" and stops.
    for (size_t found; !from.empty() && (found = text.find(from)) != npos;)
    {
        result.append(text.substr(0, found)).append(to);
        text.remove_prefix(found + from.size());
    }
    result.append(text);
    return result;
}

std::string JoinStrings(std::span<const std::string> parts, std::string_view separator)
{
    std::string result;
    for (const std::string& part : parts)
    {
        // Compares addresses rather than testing for an empty result, so that an empty first part
        // still gets its separator: "" and "a" give ",a".
        if (&part != parts.data())
            result += separator;
        result += part;
    }
    return result;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separators, size_t start)
{
    std::vector<std::string> entries;
    while ((start = text.find_first_not_of(separators, start)) != npos)
    {
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        entries.emplace_back(text.substr(start, end - start));
        // Points at the separator just met, or at the end of the text; the next search passes over
        // it and any that follow.
        start = end;
    }
    return entries;
}

std::vector<std::string> SplitStringRange(std::string_view text, std::string_view separators, size_t start, size_t end)
{
    // Cutting only the tail keeps `start` valid as an offset into the whole text. An entry that
    // crosses `end` is cut short there.
    return SplitString(text.substr(0, end), separators, start);
}

int ExtractValueAfterKey(std::string_view data, std::string_view key, std::string& value, int start, std::string_view skip,
                         std::string_view stop)
{
    return CopyValue(data, FindEndOfKey(FindExact, data, key, start), value, skip, stop);
}

int ExtractValueAfterKeyNoCase(std::string_view data, std::string_view key, std::string& value, int start, std::string_view skip,
                               std::string_view stop)
{
    return CopyValue(data, FindEndOfKey(FindNoCase, data, key, start), value, skip, stop);
}

int ExtractTextBetween(std::string_view data, std::string_view open, std::string_view close, std::string& value, int start)
{
    const size_t begin = FindEndOfKey(FindExact, data, open, start);
    if (begin == npos)
    {
        value.clear();
        return -1;
    }
    const std::string_view rest = data.substr(begin);
    size_t length = rest.find(close);
    // No complete close marker: the piece of one at the end is left out of the value. "<b>abc</"
    // between "<b>" and "</b>" gives "abc" and the offset 6, where that piece begins.
    if (length == npos)
        length = rest.size() - CutMarkerLength(rest, close);
    value = rest.substr(0, length);
    return static_cast<int>(begin + length);
}

void SanitizeText(std::span<char> text, char replacement)
{
    constexpr std::string_view kAlsoKept = "\r\n¤°µÀÁÂÄÆÇÈÉÊËÌÍÎÏÒÓÔÖÙÚÛÜàáâäæçèéêëìíîïòóôöùúûü";
    // Where char is signed, bytes from 0x80 up are negative and fall under the first test; where
    // it is unsigned, under the second. Either way the list decides on them. A tab is replaced.
    std::ranges::replace_if(
        text, [&](char c) { return (c < ' ' || c > '~') && kAlsoKept.find(c) == npos; }, replacement);
}

std::string EscapeXmlText(std::string_view text)
{
    // The ampersand goes first; otherwise the one in "&lt;" would be escaped again, to "&amp;lt;".
    return ReplaceAll(ReplaceAll(ReplaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

std::string EscapeXmlAttribute(std::string_view text)
{
    // The quotes come after the ampersands for the same reason.
    return ReplaceAll(ReplaceAll(EscapeXmlText(text), "\"", "&quot;"), "'", "&#39;");
}

std::string ScrambleText(std::string_view text)
{
    const uint32_t key = Random32() & 0x0F;
    const auto letter = [](uint32_t position) { return static_cast<char>(kFirstScrambleLetter + (position & 0x0F)); };

    // The first letter carries the key, which the way back needs. With key 3, 'A' (0x41) becomes
    // "DHC": 3 is 'D', 4 ^ 3 = 7 is 'H', and 1 ^ 3 = 2 is 'C'.
    std::string letters(1, letter(key));
    for (const char c : text)
    {
        const auto byte = static_cast<uint8_t>(c);
        letters += letter((byte >> 4) ^ key);
        letters += letter(byte ^ key);
    }
    return letters;
}

std::string UnscrambleText(std::string_view letters)
{
    const auto position = [&](size_t index) { return (letters[index] - kFirstScrambleLetter) & 0x0F; };

    std::string text;
    // Takes letters in pairs after the key and undoes the XOR with it: "DHC" gives 4 and 1, so
    // 0x41. An empty input never reads the key, and an unpaired last letter is dropped.
    for (size_t i = 1; i + 1 < letters.size(); i += 2)
        text += static_cast<char>((position(i) ^ position(0)) << 4 | (position(i + 1) ^ position(0)));
    return text;
}
