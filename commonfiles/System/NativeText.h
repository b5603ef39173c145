// The border between the server's Windows-1252 strings and the system's file names, arguments and environment (UTF-8).
//
// ToNative(FromNative(name)) is always `name`, so a path with Cyrillic or Chinese letters can live in a std::string: each byte
// that has no Windows-1252 form is kept as 0x81 (which that code page leaves unused) and two hexadecimal digits. To show such a
// path, convert it with ToNative first. Only bytes from 0x80 up are written so: an escape can never hide a '/', a '.' or a NUL.
// Pure functions, for any thread.
#pragma once

#include "platform/NativeString.h"

#include <string>
#include <string_view>

platform::NativeString ToNative(std::string_view text);
std::string FromNative(const platform::NativeString& native);

// The one way to join paths: JoinPath(directory, name) puts exactly one '/' between the two.
using platform::JoinPath;
