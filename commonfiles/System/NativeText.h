// The border between the server's Windows-1252 strings and the system's file names, arguments and environment (UTF-8).
//
// ToNative(FromNative(name)) is always `name`, so a path with Cyrillic or Chinese letters can live in a std::string: each byte
// that has no Windows-1252 form is kept as 0x81 (which that code page leaves unused) and two hexadecimal digits. To show such a
// path, convert it with ToNative first. Only bytes from 0x80 up are written so: an escape can never hide a '/', a '.' or a NUL.
// Pure functions, for any thread.
#pragma once

#include "platform/NativeString.h"

#include <optional>
#include <string>
#include <string_view>

platform::NativeString ToNative(std::string_view text);
std::string FromNative(const platform::NativeString& native);

// The same conversion wherever a file or a peer takes the server's text as UTF-8 (config.xml, an export's description, the
// stream list, the mobile protocol's strings), so that a name with letters beyond the code page goes out as it came in.
// Reading also takes each control character U+0080 to U+009F as the byte of that number: that is what a writer that took the
// server's text for ISO-8859-1 made of "€", "œ" or "…", so that its files read back as they were meant.
std::string TextToUtf8(std::string_view text);
std::string TextFromUtf8(std::string_view utf8);
// For a peer that writes as Java does: nothing when a sequence is cut short, begins with a continuation byte or is longer than
// three bytes, and 0xC0 0x80 is a NUL.
std::optional<std::string> TextFromStrictUtf8(std::string_view utf8);

// The one way to join paths: JoinPath(directory, name) puts exactly one '/' between the two.
using platform::JoinPath;
