#include "App/ConfigExport.h"

#include "App/QVMyApp.h"
#include "System/App/QVDico.h"
#include "System/Buffer/QVBuffer.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "platform/File.h"

#include <filesystem>

namespace
{

// A local path: only "/" separates, since a backslash is a letter of a Linux file name.
std::string WithExtension(const std::string& path, std::string_view extension)
{
    const size_t nameStart = path.rfind('/') + 1; // 0 without a folder
    const size_t dot = path.rfind('.');
    const size_t titleEnd = dot == std::string::npos || dot < nameStart ? path.size() : dot;
    return path.substr(0, titleEnd) + "." + std::string(extension);
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return a == b || std::filesystem::equivalent(ToNative(a).Bytes(), ToNative(b).Bytes(), error);
}

bool WriteOwnerOnly(const std::string& path, std::string_view bytes)
{
    return platform::WriteFileAtomically(ToNative(path), bytes, platform::Privacy::OwnerOnly);
}

} // namespace

std::string GetConfigFilePath(CQVMyApp& app)
{
    return JoinPath(app.GetDataDirectory(), CQVMyApp::kConfigFileName);
}

// The time in the name is written as the operator's language writes it in a file name: "_21h22" in French, "_21-22" elsewhere.
std::string ProposeExportName(const CQVMyApp& app)
{
    std::string time = FormatDateTime(GetCurrentFileTime(), kDateShortFileName, kInLocalTime);
    std::replace(time.begin(), time.end(), 'h', GetTypography().hourMinuteSeparator);
    return "config_server_V" + app.GetVersion().ToString() + "_" + time + "." + std::string(kConfigCopyExtension);
}

ConfigCopyResult CopyConfiguration(CQVMyApp& app, const std::string& target, const std::string* report)
{
    const std::string source = GetConfigFilePath(app);
    CQVBuffer bytes;
    if (!bytes.LoadFromFile(source))
        return ConfigCopyResult::SourceMissing;
    if (IsSameFile(target, source) || !WriteOwnerOnly(target, bytes.GetText()))
        return ConfigCopyResult::Failed;

    // Neither companion may take the place of the copy or of the configuration itself.
    const auto isFree = [&](const std::string& path) { return !IsSameFile(path, target) && !IsSameFile(path, source); };
    if (const std::string summary = WithExtension(target, "xml"); isFree(summary))
        app.ExportConfigXml(summary);
    if (const std::string log = WithExtension(target, "log"); report && isFree(log))
        std::ignore = WriteOwnerOnly(log, *report);

    app.AppLog({}, "CONFIG", "EXPORT", {}, Translate("Exportation fichier de configuration"));
    return ConfigCopyResult::Done;
}

std::string_view GetCopyMessage(ConfigCopyResult result)
{
    switch (result)
    {
    case ConfigCopyResult::Done: return "Export du fichier de configuration effectué !";
    case ConfigCopyResult::SourceMissing: return "Fichier de configuration non trouvé !";
    default: return "Erreur en exportation de fichier de configuration !";
    }
}
