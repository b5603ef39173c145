// Where the program and its data lie. Folders end with '/'. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

std::string GetModuleFileName();
std::string GetModuleDirectory();
std::string GetUserAppDataDirectory();   // $XDG_DATA_HOME, else ~/.local/share
std::string GetCommonAppDataDirectory(); // $TOVU_DATA_HOME, else the user's

// The folder of Setup.ini: the application object's when there is one, else the running program's.
std::string GetProgramDirectory();
