// Setup.ini, beside the program: what belongs to the operator or must be known before the configuration is loaded.
// docs/settings.md lists every key. The file is read anew at each call, from any thread, with or without an application object.
#pragma once

#include "System/Config/QVIni.h"

// Setup.ini, or `fallbackFile` of the same folder when Setup.ini cannot be read; empty with neither.
CQVIni LoadSetupIni(std::string_view fallbackFile = {});

std::string GetSetupValue(std::string_view section, std::string_view key, std::string_view fallback = {});

// The key of Setup.ini, or of `fallbackFile` of the same folder when Setup.ini has none, whether it is missing or silent on it.
std::optional<std::string> FindSetupValue(std::string_view section, std::string_view key, std::string_view fallbackFile);

// [Configuration] ShowAdvanced=1 shows the advanced sections in the configuration dialog's general view.
bool IsAdvancedConfigurationShown();
