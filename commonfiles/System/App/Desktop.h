// The user's desktop. Any thread may call this.
#pragma once

#include <string_view>

// Has the desktop open a file, a folder or a web address, and does not wait for it. True when the opener could be started.
// To run a program, see platform/Process.h.
bool ShellOpen(std::string_view target);

// Whether the desktop names a program for folders, such as a file manager. A machine without one answers false.
bool CanOpenFolders();
