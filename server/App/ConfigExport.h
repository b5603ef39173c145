// The copy of the configuration file that the operator keeps elsewhere, with a summary for people to read and, from the
// installation wizard, the report of what it did. The copy holds scrambled passwords, so every file written is the owner's only.
// Window thread, while the server is stopped.
#pragma once

#include <string>
#include <string_view>

class CQVMyApp;

inline constexpr std::string_view kConfigCopyExtension = "tvx"; // the save dialog's default suffix

enum class ConfigCopyResult
{
    Done,
    SourceMissing, // "Fichier de configuration non trouvé !"
    Failed         // "Erreur en exportation de fichier de configuration !"; also for a target that is the source itself
};

std::string GetConfigFilePath(CQVMyApp& app);

// "config_server_V1.2.3.4_140325_09h41.tvx", with the time as the operator's language writes it in a file name.
std::string ProposeExportName(const CQVMyApp& app);

// Writes the configuration file to `target`, then its summary to the same folder and title with ".xml" and, when `report` is
// given, the report to ".log"; a summary or report that cannot be written is skipped. Journals the export when the copy is done.
[[nodiscard]] ConfigCopyResult CopyConfiguration(CQVMyApp& app, const std::string& target, const std::string* report = nullptr);

// The message that tells the operator the result, untranslated.
std::string_view GetCopyMessage(ConfigCopyResult result);
