// Who and where this process is. Directories are given without a trailing '/', and none is created. Any thread may call these.
#pragma once

#include "platform/NativeString.h"

#include <cstdint>
#include <optional>

namespace platform
{

// Nothing when the variable is unset or empty.
std::optional<NativeString> GetEnvironment(const char* name);

NativeString GetProgramPath();
NativeString GetProgramDirectory();
uint32_t GetProcessId();
uint32_t GetUserId();
NativeString GetUserName();
NativeString GetHostName();

// "Linux 6.1.0-18-amd64"
NativeString GetSystemVersion();

// Whether an X11 or Wayland display is named.
bool HasDisplay();

NativeString GetHomeDirectory();
NativeString GetTemporaryDirectory();

// $TOVU_DATA_HOME, else $XDG_DATA_HOME, else ~/.local/share.
NativeString GetUserDataDirectory();

// $TOVU_DATA_HOME, else /var/lib.
NativeString GetServiceDataDirectory();

// $XDG_CONFIG_HOME, else ~/.config.
NativeString GetUserConfigDirectory();

// Where the pipes are: $TOVU_RUN_DIR, else /run/tovumonitor.
NativeString GetRunDirectory();

} // namespace platform
