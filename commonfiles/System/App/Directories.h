// Where the program and its data lie. Folders end with '/'. Any thread may call these.
#pragma once

#include <string>

std::string GetModuleFileName();
std::string GetModuleDirectory();

// The server runs unprivileged, so both are $TOVU_DATA_HOME, else $XDG_DATA_HOME, else ~/.local/share.
std::string GetUserAppDataDirectory();
std::string GetCommonAppDataDirectory();

// The folder of Setup.ini: the application object's when there is one, else the running program's.
std::string GetProgramDirectory();
