// Numbers to and from text, and printf-style formatting. Nothing here follows the locale; any thread may call it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string FormatV(const char* format, va_list arguments);

std::string FormatUInt8(uint8_t value);
std::string FormatUInt16(uint16_t value);
std::string FormatUInt32(uint32_t value);
std::string FormatInt32(int32_t value);
std::string FormatUInt64(uint64_t value);
std::string FormatInt64(int64_t value);
std::string FormatHex(uint32_t value);                   // lower case, no prefix, no leading zeros
std::string FormatFloat(float value, int decimals = -1); // six decimals with -1

// 1536 with the unit "o" and one decimal gives "1.5 Ko".
std::string FormatByteSize(float value, std::string_view unit, uint8_t decimals);

// These read the leading number as the C library does: white space, a sign, then digits. No digit gives 0, and a number beyond
// 64 bits the nearest limit. The narrower ones keep the low bits.
uint64_t ParseUInt64(std::string_view text);
int64_t ParseInt64(std::string_view text);
uint32_t ParseUInt32(std::string_view text);
uint16_t ParseUInt16(std::string_view text);
uint8_t ParseUInt8(std::string_view text);
int32_t ParseInt32(std::string_view text);
float ParseFloat(std::string_view text);

// "a.b.c.d" as a << 24 | b << 16 | c << 8 | d. Each part keeps its low 8 bits; from the first unreadable one on, they are 0.
uint32_t ParseDottedQuad(std::string_view text);
std::string FormatDottedQuad(uint32_t value);
