// What a program needs of systemd, without linking to it. Any thread.
#pragma once

#include "platform/NativeString.h"

namespace platform
{

// Sends a state such as "READY=1" to $NOTIFY_SOCKET. False, and harmless, when no service manager started this process.
bool NotifyServiceManager(std::string_view state);

// $TOVU_UNIT_DIR, else /etc/systemd/system.
NativeString GetUnitDirectory();

// Whether only root and this process's user can change the file or directory, or swap it through a directory above it.
bool IsSafeFromOtherUsers(const NativeString& path);

} // namespace platform
