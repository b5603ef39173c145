// Import, installation, export and reset of the whole configuration.
#include "App/ConfigExport.h"
#include "App/QVMyApp.h"
#include "Dialogs/QVDialPassword.h"
#include "Network/QVPortManager.h"
#include "Pages/Server/QVPropPageAvancee.h"
#include "System/App/QVDico.h"
#include "System/Buffer/QVBuffer.h"
#include "System/IO/Files.h"
#include "System/NativeText.h"
#include "System/Text/PathText.h"
#include "Toolkit/Prompts.h"
#include "platform/File.h"

namespace
{

// A configuration holds passwords. The target is at every moment either the old file or the new one.
bool WritePrivateFile(const std::string& path, const CQVBuffer& bytes)
{
    return platform::WriteFileAtomically(ToNative(path), bytes.GetText(), Privacy::OwnerOnly);
}

std::string_view GetRefusal(ConfigCheck check)
{
    switch (check)
    {
    case ConfigCheck::OtherApplication:
    case ConfigCheck::OtherBrand:
        return "Ce fichier de configuration est celui d'une autre application.\nImpossible d'effectuer l'importation.";
    case ConfigCheck::OtherVersion:
        return "Ce fichier de configuration est incompatible avec cette version de l'application.\n"
               "Impossible d'effectuer l'importation.";
    default: return "Format de fichier invalide !\nImpossible d'effectuer l'importation.";
    }
}

// The source is read first, because it may be the configuration file or its backup. The model is emptied last, so that a failure
// loses not even the changes that were never saved.
bool ReplaceConfiguration(CQVMyApp& app, const std::string& source, bool renewGUIDs)
{
    const std::string path = GetConfigFilePath(app);
    const bool hasFormer = FileExists(path);
    CQVBuffer chosen;
    CQVBuffer former;
    if (!chosen.LoadFromFile(source) || (hasFormer && !(former.LoadFromFile(path) && WritePrivateFile(path + ".old", former))) ||
        !WritePrivateFile(path, chosen))
        return false;

    if (!app.LoadConfigFile(app.GetDataDirectory(), CQVMyApp::kConfigFileName))
    {
        hasFormer ? WritePrivateFile(path, former) : RemoveFile(path);
        return false;
    }
    app.SetDefaults();
    app.LoadConfig(renewGUIDs);
    app.AcceptConfig(); // what the operator chose, whatever it says of a recovery elsewhere
    return true;
}

} // namespace

void CQVPropPageAvancee::ImportConfiguration(bool install)
{
    const std::optional<std::string> path = BrowseForFileToOpen(this, kConfigCopyExtension);
    if (!path)
        return;

    CQVMyApp& app = GetApplication();
    std::string rootPassword;
    const ConfigCheck check = app.CheckConfigFile(GetDirectoryPart(*path), GetFileNamePart(*path), &rootPassword);
    if (check != ConfigCheck::Valid)
    {
        Refuse(GetRefusal(check));
        return;
    }
    if (!CQVDialPassword::Ask(this, rootPassword))
        return;
    // Both take the whole other site as it is, so they ask first, as a reset does.
    if (!AskQuestion(this, install ? "Attention, l'installation remplace toute la configuration : périphériques, alertes, "
                                     "utilisateurs, stockage.\nÊtes-vous sûr de vouloir continuer ?"
                                   : "Attention, l'importation remplace toute la configuration : périphériques, alertes, "
                                     "utilisateurs, stockage.\nÊtes-vous sûr de vouloir continuer ?"))
        return;
    if (!ReplaceConfiguration(app, *path, install))
    {
        Refuse(GetRefusal(ConfigCheck::Unreadable));
        return;
    }

    app.AppLog({}, "CONFIG", "IMPORT", {},
               Translate(install ? "Installation fichier de configuration" : "Importation fichier de configuration"));
    ShowMessage(this, install ? "Installation effectuée !" : "Importation effectuée !", MessageKind::Information);
    GetHost().RebuildTree();
}

void CQVPropPageAvancee::OnExport()
{
    CQVMyApp& app = GetApplication();
    const bool saved = app.SaveConfig();
    if (!FileExists(GetConfigFilePath(app)))
        return ShowMessage(this, GetCopyMessage(ConfigCopyResult::SourceMissing));
    if (!saved)
        return ShowMessage(this, GetCopyMessage(ConfigCopyResult::Failed));

    const std::optional<std::string> path = BrowseForFileToSave(this, kConfigCopyExtension, ProposeExportName(app));
    if (!path)
        return;
    const ConfigCopyResult result = CopyConfiguration(app, *path);
    ShowMessage(this, GetCopyMessage(result), result == ConfigCopyResult::Done ? MessageKind::Information : MessageKind::Warning);
}

void CQVPropPageAvancee::OnReset()
{
    if (!AskQuestion(this, "Attention, vous vous apprêtez à effacer toute votre configuration.\n"
                           "Êtes-vous sûr de vouloir continuer ?"))
        return;
    GetPortManager().SetBasePort(CQVPortManager::kDefaultBasePort);
    GetApplication().SetDefaults();
    GetHost().RebuildTree();
}
