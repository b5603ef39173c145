// Case, trimming, splitting, searching and escaping of Windows-1252 texts. Any thread may call these.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

constexpr bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiLetterOrDigit(char c)
{
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// These know a to z and ten French letters: à â æ ç è é ê î ô û. Every other letter keeps its case.
char ToUpperLatin1Char(char c);
char ToLowerLatin1Char(char c);
std::string MakeUpperLatin1(std::string_view text);
std::string MakeLowerLatin1(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
size_t FindNoCase(std::string_view text, std::string_view sought, size_t start = 0); // npos when absent

inline bool Contains(std::string_view text, std::string_view sought)
{
    return text.find(sought) != std::string_view::npos;
}

// The results look into `text`.
std::string_view Trim(std::string_view text, std::string_view characters = kWhiteSpace);
std::string_view TrimLeft(std::string_view text, std::string_view characters = kWhiteSpace);
std::string_view TrimRight(std::string_view text, std::string_view characters = kWhiteSpace);
std::string_view UpToNul(std::string_view text);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string JoinStrings(std::span<const std::string> parts, std::string_view separator);

// Cuts at every byte of `separators`; there are no empty entries.
std::vector<std::string> SplitString(std::string_view text, std::string_view separators, size_t start = 0);
std::vector<std::string> SplitStringRange(std::string_view text, std::string_view separators, size_t start, size_t end);

// The extractors empty `value`, then answer the offset at which the copy stopped, or -1 when `start` is negative or the key
// does not occur from there on; so one result can be the next call's start.

// After the key, passes over the bytes of `skip`, then copies up to the first byte of `stop`.
int ExtractValueAfterKey(std::string_view data, std::string_view key, std::string& value, int start, std::string_view skip,
                         std::string_view stop);
int ExtractValueAfterKeyNoCase(std::string_view data, std::string_view key, std::string& value, int start, std::string_view skip,
                               std::string_view stop);

// Copies what follows `open` up to `close`, or up to the end of the data less a beginning of `close` that it ends with.
int ExtractTextBetween(std::string_view data, std::string_view open, std::string_view close, std::string& value, int start = 0);

inline constexpr auto& ExtractValueAfterKeyInString = ExtractValueAfterKey;
inline int ExtractTextBetweenInString(std::string_view text, std::string_view open, std::string_view close, std::string& value,
                                      int start = 0)
{
    return ExtractTextBetween(text, open, close, value, start);
}

// Replaces every byte that is neither printable ASCII, CR, LF nor a common French or German letter or sign.
void SanitizeText(std::span<char> text, char replacement);

// & < > as entities, for the content of an XML or HTML element; the attribute form does both kinds of quote as well.
std::string EscapeXmlText(std::string_view text);
std::string EscapeXmlAttribute(std::string_view text);

// Hides a stored text from a casual reader; it is no cipher. The result is 1 + 2n letters from 'A' to 'P', and differs from one
// call to the next.
std::string ScrambleText(std::string_view text);
std::string UnscrambleText(std::string_view letters);
