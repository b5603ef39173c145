// Programs that the desktop starts when the user logs in: the files <name>.desktop in the XDG autostart directory.
// A name is one file name. A failure leaves its reason in errno. Any thread: each call stands alone and keeps no state.
#pragma once

#include "platform/NativeString.h"

#include <optional>

namespace platform
{

// Makes any text one word of a command line.
NativeString QuoteAutostartArgument(const NativeString& argument);

[[nodiscard]] bool WriteAutostartEntry(const NativeString& name, const NativeString& commandLine);
std::optional<NativeString> ReadAutostartEntry(const NativeString& name);
bool RemoveAutostartEntry(const NativeString& name);

} // namespace platform
