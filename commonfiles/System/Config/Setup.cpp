#include "System/Config/Setup.h"

#include "System/App/Directories.h"

CQVIni LoadSetupIni(std::string_view fallbackFile)
{
    const std::string directory = GetProgramDirectory();
    CQVIni ini;
    if (!ini.Load(directory, "Setup.ini") && !fallbackFile.empty())
        ini.Load(directory, fallbackFile);
    return ini;
}

std::string GetSetupValue(std::string_view section, std::string_view key, std::string_view fallback)
{
    return LoadSetupIni().Find(section, key).value_or(std::string(fallback));
}

std::optional<std::string> FindSetupValue(std::string_view section, std::string_view key, std::string_view fallbackFile)
{
    if (std::optional<std::string> value = LoadSetupIni().Find(section, key))
        return value;
    CQVIni fallback;
    return fallback.Load(GetProgramDirectory(), fallbackFile) ? fallback.Find(section, key) : std::nullopt;
}

bool IsAdvancedConfigurationShown()
{
    return GetSetupValue("Configuration", "ShowAdvanced", "0") == "1";
}
