// The start and the end of the application, as opposed to those of the server.
#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "System/Config/Setup.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/Log/QVDebug.h"
#include "System/Text/DateText.h"
#include "System/Text/Text.h"

namespace
{

constexpr int kJournalRecords = 200'000;

// The debug window offers them as filters.
constexpr std::string_view kLogCategories[] = {"protocol.v3",
                                               "protocol.v4",
                                               "protocol.mobile",
                                               "stream",
                                               "tcp.notification",
                                               "asp",
                                               "acic",
                                               "safezone",
                                               "axis",
                                               "canon",
                                               "mail",
                                               "pfig",
                                               "sia",
                                               "immix",
                                               "ticket",
                                               "hikvision",
                                               "quorvane",
                                               "ftp"};

} // namespace

bool CQVMyApp::Start(std::span<const std::string> arguments)
{
    const TCommandLine options = TCommandLine::Parse(arguments);
    if (options.uninstall)
    {
        SetStartWithSession(false, {});
        DeleteDirectoryTree(GetDataDirectory());
        return false;
    }

    ReadDebugSettings();
    for (const std::string_view category : kLogCategories)
        CQVDebug::Instance().AddCategory(category);
    SelectLanguage();

    m_statusText = Translate("Chargement du fichier de log...");
    if (!GetLog().Open(JoinPath(GetDataDirectory(), "system.log"), kJournalRecords))
        QV_ERROR("system", "the event journal cannot be opened");
    std::string started = Translate("Démarrage de l'application") + " v" + GetVersion().ToString();
    if (const std::string options = JoinStrings(arguments, " "); !options.empty())
        started += " \"" + options + "\"";
    Journal(started);

    m_statusText = Translate("Chargement de la configuration...");
    LoadOwnConfig();
    ApplyOptions(options);
    if (options.update)
        return false;

    m_modules->mail.Start();
    m_modules->sms.Start();
    m_statusText = Translate("Application démarrée");
    return true;
}

void CQVMyApp::Stop()
{
    SaveConfig();
    Journal(Translate("Arrêt de l'application"));
    m_modules->rotateLog.Close();
}

void CQVMyApp::SelectLanguage()
{
    CQVDico& dictionary = m_modules->dictionary;
    // Setup.ini that says nothing of the language is no reason to speak another one than without it.
    const std::string code = FindSetupValue("Language", "Default", "Language.ini").value_or(dictionary.GetLanguageCode());
    dictionary.Load();
    dictionary.SetLanguage(code);
}

// A file that cannot be used is set aside, never overwritten, and the one saved before it takes its place. What was recovered may
// lack streams that were recorded, so the recovery is kept with the configuration, through every later save and start, until an
// operator accepts the configuration (AcceptConfig).
void CQVMyApp::LoadOwnConfig()
{
    const std::string& directory = GetDataDirectory();
    const std::string path = JoinPath(directory, kConfigFileName);
    // Without config.tvx the tree is read from config.tvx.old, which a save cut short leaves, and which may be older than a
    // camera.
    const bool fromPrevious = !FileExists(path) && FileExists(path + ".old");
    if (LoadConfigFile(directory, kConfigFileName))
    {
        LoadConfig(false);
        if (fromPrevious && !IsConfigRecovered())
        {
            m_recovery = {FormatDateTime(GetCurrentFileTime(), kDateDigitsMs, kInUtc), path + " (missing)"};
            QV_ERROR("system", "the configuration '%s' is missing; the previous one is loaded", path.c_str());
            Journal(Translate("Configuration illisible, la précédente est utilisée"));
        }
        if (IsConfigRecovered())
            QV_WARNING("system",
                       "the configuration was recovered on %s after '%s' was refused, and no operator has saved it since : "
                       "recordings of streams that it lacks are kept",
                       m_recovery.since.c_str(), m_recovery.refused.c_str());
        return;
    }

    const std::string now = FormatDateTime(GetCurrentFileTime(), kDateDigitsMs, kInUtc);
    const std::string keptAs = path + ".rejected-" + now;
    const bool previousIsGood = CheckConfigFile(directory, std::string(kConfigFileName) + ".old") == ConfigCheck::Valid;
    if (previousIsGood && MoveFileTo(path, keptAs) && LoadConfigFile(directory, kConfigFileName))
    {
        QV_ERROR("system", "the configuration cannot be used and is kept as '%s'; the previous one is loaded", keptAs.c_str());
        Journal(Translate("Configuration illisible, la précédente est utilisée"));
        LoadConfig(false);
        m_recovery = {now, keptAs};
        return;
    }
    // Set aside at once, under a name that the start can give, and never saved over.
    const std::string refused = FileExists(path) ? path : path + ".old";
    const std::string refusedAs = refused + ".rejected-" + now;
    const bool aside = FileExists(refused) && MoveFileTo(refused, refusedAs);
    m_modules->tree.MarkRejected();
    m_recovery = {now, aside ? refusedAs : refused};
    QV_ERROR("system", "the configuration '%s' cannot be used; the defaults apply", m_recovery.refused.c_str());
    Journal(Translate("Configuration illisible, les valeurs par défaut sont utilisées"));
}

void CQVMyApp::ApplyOptions(const TCommandLine& options)
{
    m_startMode = options.startMode;
    // A relative folder is the one that its operator sees from where the command runs; kept as it stands, it would be another
    // at the next start from elsewhere, as the watchdog's.
    if (options.storagePath)
    {
        m_settings.storagePath = AbsolutePath(*options.storagePath);
        MakeDirectoryPath(m_settings.storagePath);
    }
    m_settings.useMonitor = options.useMonitor.value_or(m_settings.useMonitor);
    m_settings.startWithSession = options.startWithSession.value_or(m_settings.startWithSession);
    SetStartWithSession(m_settings.startWithSession, "start");
}
