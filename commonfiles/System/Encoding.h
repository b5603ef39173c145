// Bytes to text and back, and digests. Pure functions, for any thread.
#pragma once

#include "System/Buffer/QVBuffer.h"

#include <array>
#include <optional>
#include <string>

std::string HexEncode(ByteSpan bytes); // upper case

// An odd last character is ignored, and a character that is no digit counts as 255.
CQVBuffer HexDecode(std::string_view text);

// ISO-8859-1, not Windows-1252: the bytes 0x80 to 0x9F stand for the code points of the same number. The server's own text
// goes to and from UTF-8 through TextToUtf8 and TextFromUtf8 (NativeText.h), which keep "€", "œ" and "…".
std::string Latin1ToUtf8(std::string_view text);
std::string Utf8ToLatin1(std::string_view text); // '?' for a character without an 8-bit form, and for a broken sequence
// The server's own code page. Each character that Windows-1252 lacks, and each broken sequence, becomes one '?'.
std::string Utf8ToWindows1252(std::string_view text);
std::optional<char> CodePointToWindows1252(uint32_t code);

std::string Base64Encode(ByteSpan bytes);                     // one line, padded
std::optional<CQVBuffer> Base64Decode(std::string_view text); // white space is skipped and the padding is optional

std::string MD5Hex(ByteSpan bytes); // lower case
std::array<uint8_t, 20> SHA1Digest(ByteSpan bytes);

inline std::string Base64Encode(std::string_view text)
{
    return Base64Encode(AsBytes(text));
}

inline std::string MD5Hex(std::string_view text)
{
    return MD5Hex(AsBytes(text));
}
