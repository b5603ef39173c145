// Text and number helpers of the monitor. Texts are native bytes, normally UTF-8. Every function is re-entrant.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Monitor
{

using TStringArray = std::vector<std::string>;

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

std::string ByteToString(uint32_t value);   // the low 8 bits
std::string UShortToString(uint32_t value); // the low 16 bits
std::string UIntToString(uint32_t value);
std::string IntToString(int32_t value);
std::string Int64ToString(int64_t value);
std::string FloatToString(float value, int decimals = -1); // -1: six decimals

// Leading blanks, a sign, then digits up to the first other character. No digit gives 0; too many give the nearest limit.
int64_t ParseInt64(std::string_view text);
int32_t ParseInt(std::string_view text);

// ASCII letters and the ten accented Latin-1 letters that French needs in both cases.
std::string ToUpperLatin1(std::string_view text);
std::string ToLowerLatin1(std::string_view text);

std::string Latin1ToUTF8(std::string_view text);
std::string EnsureUTF8(std::string_view text); // valid UTF-8 stays as it is; anything else is taken as Latin-1

std::string_view Trim(std::string_view text, std::string_view characters = " ");
std::string_view UpToFirstZero(std::string_view text);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
bool Contains(std::string_view text, std::string_view part);

// The runs of bytes between separators; there are no empty tokens. With no separator given, a zero byte separates.
TStringArray SplitStringRange(std::string_view bytes, std::string_view separators);

// The arguments after the program's name, joined by blanks and trimmed.
std::string JoinArguments(int count, const char* const* arguments);

struct TParameter
{
    std::string value;
    size_t end; // the position of the terminator, or the length of the bytes
};

// What follows the first occurrence of the name, even inside a longer word, less the `skipped` characters before it.
std::optional<TParameter> GetParameterValue(std::string_view bytes, std::string_view name, std::string_view skipped,
                                            std::string_view terminators);
std::optional<TParameter> GetParameterValueNoCase(std::string_view bytes, std::string_view name, std::string_view skipped,
                                                  std::string_view terminators);

std::string RandomText(int count); // letters and digits, from the strong random source

// Hides a text from a casual reader; this is no encryption. docs/monitor-protocols.md tells how to read it back.
std::string ScrambleText(std::string_view text);

} // namespace Monitor
