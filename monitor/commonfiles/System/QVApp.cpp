/*
 * Gives the program its identity, its directories and its one global pointer. The constructor
 * installs the crash handlers, and Init later works out the paths and publishes the object. Until
 * then Get() returns null, so CrashCallback does nothing. ReadDebugSettings needs the paths and so
 * comes after Init.
 */
#include "monitor/commonfiles/System/QVApp.h"

#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVDebug.h"
#include "monitor/commonfiles/System/QVGlobal.h"
#include "monitor/commonfiles/Text/QVIni.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Utils/Buffer/QVDigest.h"
#include "platform/Environment.h"
#include "platform/Signals.h"

namespace Monitor
{
namespace
{

std::atomic<CQVApp*> g_application;

// A missing file, a failed load or a missing section leaves the defaults: level 0, with date and
// thread shown. A missing numeric key keeps its own default.
CQVDebug::TSettings LoadDebugSettings(const std::string& path)
{
    CQVDebug::TSettings settings;
    CQVIni ini;
    if (!CQVFile::Exists(path) || !ini.Load(path) || !ini.SelectSection("Debug"))
        return settings;
    const auto number = [&](const char* key, int32_t otherwise) {
        const auto text = ini.GetValue(key);
        return text ? ParseInt(*text) : otherwise;
    };
    settings.Level = number("Level", settings.Level);
    settings.Mask = ini.GetValue("Mask").value_or("");
    settings.Filter = ini.GetValue("Filter").value_or("");
    settings.DisplayFile = number("DisplayFile", settings.DisplayFile) != 0;
    settings.DisplayDate = number("DisplayDate", settings.DisplayDate) != 0;
    settings.DisplayThread = number("DisplayThread", settings.DisplayThread) != 0;
    return settings;
}

} // namespace

CQVApp::CQVApp(CQVGlobal& registry) : m_registry(registry)
{
    CQVExceptionHandler::SetProcessHandlers(CrashCallback);
}

CQVApp::~CQVApp()
{
    g_application = nullptr;
}

CQVApp* CQVApp::Get()
{
    return g_application;
}

void CQVApp::Init(std::string_view name, CQVVersion version)
{
    m_appName = name;
    m_version = version;
    m_modulePath = GetModuleFileName();
    m_appDirectory = GetDirectoryPart(m_modulePath);

    // "My App" gives "/MyApp/" plus the digest of the install directory. Upper-casing first makes
    // spellings that differ only in case share one digest.
    const std::string own = '/' + ReplaceAll(name, " ", "") + '/' + MD5Hex(ToUpperLatin1(m_appDirectory));
    m_userDataDirectory = NormalizeDirectoryPath(platform::GetUserDataDirectory().Bytes() + own);
    m_commonDataDirectory = NormalizeDirectoryPath(platform::GetServiceDataDirectory().Bytes() + own);
    m_tempDirectory = NormalizeDirectoryPath(platform::GetTemporaryDirectory().Bytes());
    platform::IgnoreWriteSignals();
    // Last, so that whoever gets the pointer finds the name and paths already filled in.
    g_application = this;
}

const std::string& CQVApp::GetDataDirectory()
{
    // The virtual is asked at every call, but the flag lets one directory be made. An override
    // must therefore keep giving the same answer.
    const std::string& directory = UseCommonDataDirectory() ? m_commonDataDirectory : m_userDataDirectory;
    std::call_once(m_dataDirectoryMade, CQVFile::CreateDirectories, directory);
    return directory;
}

void CQVApp::ReadDebugSettings()
{
    m_registry.GetDebug().SetFileOutput(LoadDebugSettings(GetSetupPath()), GetDataDirectory() + "debug/",
                                        m_appName + " V" + m_version.ToString());
}

void CQVApp::CrashCallback(CrashCode code, int32_t detail)
{
    if (CQVApp* const application = Get())
        application->OnCrash(code, detail);
}

} // namespace Monitor
