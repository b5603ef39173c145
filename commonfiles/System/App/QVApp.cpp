/*
 * Holds the one application object and the free functions through which library code reaches it.
 * Init derives the paths, then publishes the object with SetApp; from then on AuditLog,
 * JournalEvent and CrashCallback forward to its virtual methods, until the destructor withdraws
 * it. The data folder, named after a digest of the installation folder, is also where processes of
 * one installation meet, through a lock file and an activation request. The identity mark passes
 * through the same exchange functions whether it is saved or loaded.
 */
#include "System/App/QVApp.h"

#include "System/App/Directories.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "System/Config/Setup.h"
#include "System/Encoding.h"
#include "System/IO/QVRegistre.h"
#include "System/Log/QVDebug.h"
#include "System/NativeText.h"
#include "System/QVExceptionHandler.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"
#include "System/Text/Text.h"
#include "System/Thread/ThreadPauses.h"
#include "platform/FileSystem.h"

namespace
{

constexpr SettingsArchive::TKey kMark{"APP_TVX_CHECKER", "application"};

// The tree keeps a version packed in a number, and the XML form as text, which nothing reads back. A missing one is 0.0.0.0.
void ExchangeVersion(SettingsArchive& archive, SettingsArchive::TKey key, CQVVersion& version)
{
    if (archive.IsXml())
    {
        std::string text = version.ToString();
        if (!archive.IsLoading())
            archive.Value(key, text);
        return;
    }
    // Starts from zero on loading, so that a missing key does not leave the caller's earlier
    // version in place.
    uint32_t packed = archive.IsLoading() ? 0 : version.GetPacked();
    archive.Value(key, packed);
    version = CQVVersion::FromPacked(packed);
}

void ExchangeIdentity(SettingsArchive& archive, CQVApp::TIdentity& identity)
{
    archive.Value({"APP", "identifier"}, identity.identifier);
    archive.Value({"MARQUE", "brand"}, identity.brand);
    ExchangeVersion(archive, {"VERSION", "version"}, identity.version);
    ExchangeVersion(archive, {"MIN_VERSION_UPDATE", "minimal-version-update"}, identity.minimalVersionUpdate);
}

template <class Form>
void WriteMark(Form& form, CQVApp::TIdentity identity)
{
    SettingsArchive archive(form, SettingsArchive::Direction::Save);
    archive.Section(
        kMark, [&] { ExchangeIdentity(archive, identity); }, SettingsArchive::Placement::Replace);
}
constexpr std::string_view kActivateRequestFile = "activate.request";

CQVDebug::TSettings ReadLogSettings(const CQVIni& ini)
{
    // Each missing key gets its own default: level 0, no file display, but date and thread shown.
    const auto value = [&](std::string_view key, const char* fallback) { return ini.Find("Debug", key).value_or(fallback); };
    return {.level = ParseUInt32(value("Level", "0")),
            .mask = value("Mask", ""),
            .filter = value("Filter", ""),
            .displayFile = ParseInt32(value("DisplayFile", "0")) != 0,
            .displayDate = ParseInt32(value("DisplayDate", "1")) != 0,
            .displayThread = ParseInt32(value("DisplayThread", "1")) != 0};
}

void CrashCallback(CrashCode code, uint32_t detail)
{
    CQVApp* app = GetApp();
    // The dereference below relies on LogAndExit not returning.
    if (!app)
        CQVExceptionHandler::LogAndExit(code, detail);
    app->OnCrash(static_cast<uint32_t>(code), detail);
}

} // namespace

void AuditLog(AuditEvent event, AuditArguments arguments)
{
    if (CQVApp* app = GetApp())
        app->AuditLog(event, arguments);
}

void JournalEvent(std::string_view category, std::string_view subCategory, std::string_view qualifier, std::string_view comment,
                  std::string_view source)
{
    if (CQVApp* app = GetApp())
        app->AppLog(source, category, subCategory, qualifier, comment);
}

CQVApp::CQVApp()
{
    // Registered here rather than with the signal handlers, so that reports which do not come from
    // a signal reach OnCrash too.
    CQVExceptionHandler::SetCallback(CrashCallback);
}

void CQVApp::InstallCrashHooks()
{
    CQVExceptionHandler::SetProcessHandlers();
    CQVExceptionHandler::SetThreadHandlers();
}

CQVApp::~CQVApp()
{
    // An object that never reached Init, or that another has replaced, must not withdraw the
    // current one. The derived part is already destroyed here, so its overrides no longer answer.
    if (GetApp() == this)
        SetApp(nullptr);
    // The logger outlives the application, so it is left as it was found: stopped, and writing no file. A hold-up that the
    // threads told just before they ended is said first.
    if (m_startedLog)
    {
        ThreadPauses::SayUnsettled();
        CQVDebug::Instance().Stop();
        CQVDebug::Instance().SetFileOutput(false, nullptr);
    }
}

// The order matters: the folder comes from the module path, the digest from the folder, and the
// data path from the digest, as base/name/digest. SetApp comes last, so that whoever finds the
// object through GetApp sees these filled in. UseCommonDataDirectory is virtual, but during
// construction it resolves no further than the class whose constructor is running.
void CQVApp::Init(int32_t identifier, std::string_view name, const CQVVersion& version, int32_t brand,
                  std::string_view modulePath)
{
    SetName(name);
    m_identity.identifier = identifier;
    m_identity.brand = brand;
    m_identity.version = version;

    m_modulePath = modulePath.empty() ? GetModuleFileName() : modulePath;
    m_appDirectory = FromNative(platform::ParentDirectory(ToNative(m_modulePath)));
    const std::string base = UseCommonDataDirectory() ? GetCommonAppDataDirectory() : GetUserAppDataDirectory();
    m_dataDirectory = JoinPath(JoinPath(base, name), GetInstallationDigest());
    SetApp(this);
}

std::string CQVApp::GetInstallationDigest() const
{
    // Upper case makes spellings that differ in letter case give one digest. It names both the
    // data folder and the session start entry, so computing it differently would separate an
    // installation from its existing data.
    return MD5Hex(MakeUpperLatin1(m_appDirectory));
}

void CQVApp::SetMinimalVersionUpdate(int major, int minor, int build, int revision)
{
    m_identity.minimalVersionUpdate.Set(major, minor, build, revision);
}

const std::string& CQVApp::GetDataDirectory()
{
    // Runs once, even when it fails: the failure is logged, the path is returned all the same and
    // no later call tries again. SetDataDirectory therefore has to come before the first call, or
    // the new folder is not made.
    std::call_once(m_dataDirectoryMade, [this] {
        if (platform::MakeDirectories(ToNative(m_dataDirectory), platform::Privacy::OwnerOnly))
            return;
        const int error = platform::LastError();
        QV_WARNING("storage", "create directory '%s' failed : %d", m_dataDirectory.c_str(), error);
    });
    return m_dataDirectory;
}

void CQVApp::ReadDebugSettings()
{
    const CQVDebug::TSettings settings = ReadLogSettings(LoadSetupIni("Debug.ini"));
    CQVDebug& debug = CQVDebug::Instance();
    debug.SetFileLocation(GetDataDirectory(), GetName(), GetVersion().ToString());
    debug.SetFileOutput(true, &settings);
    for (const char* category : {"debug", "system", "socket", "http", "rtsp", "storage", "codec"})
        debug.AddCategory(category);
    debug.Start();
    // Tells the destructor that the shared logger is this object's to stop.
    m_startedLog = true;
}

void CQVApp::WriteChecker(CQVTVX& tree) const
{
    // The tree may stand at another node after earlier use, and the mark belongs at the root.
    tree.Root();
    WriteMark(tree, m_identity);
}

void CQVApp::WriteCheckerXml(CQVConfigFile& file) const
{
    WriteMark(file, m_identity);
}

bool CQVApp::ReadChecker(CQVTVX& tree, TIdentity& identity)
{
    tree.Root();
    SettingsArchive archive(tree, SettingsArchive::Direction::Load);
    bool found = false;
    // The callback runs when the section exists, which is how an absent mark is told from one with
    // missing values.
    archive.Section(kMark, [&] {
        found = true;
        ExchangeIdentity(archive, identity);
    });
    return found;
}

bool CQVApp::SetStartWithSession(bool enable, std::string_view arguments)
{
    CQVRegistre run;
    if (!run.Open(CQVRegistre::Key::Run))
        return false;
    // The digest as the entry's name lets several installations each have their own, and lets
    // disabling find the one to delete.
    const std::string name = GetInstallationDigest();
    if (!enable)
        return run.DeleteValue(name);
    // The module path is quoted here, but the arguments are appended as they are, so the caller
    // quotes those that need it.
    return run.WriteString(name, CQVRegistre::QuoteArgument(m_modulePath).append(" ").append(arguments));
}

bool CQVApp::IsAlreadyRunning(std::string_view suffix)
{
    // This object already holds the place. Opening the file again would run into its own lock and
    // report another process.
    if (m_instanceLock)
        return false;

    const std::string path = JoinPath(GetDataDirectory(), ReplaceFileNameChars(suffix, '-') + ".lock");
    const platform::OpenOptions options{.access = platform::Access::ReadWrite,
                                        .creation = platform::Creation::OpenOrCreate,
                                        .privacy = platform::Privacy::OwnerOnly,
                                        .exclusive = true};
    auto lock = std::make_unique<platform::File>();
    // EWOULDBLOCK means that another process holds the lock. Any other failure, such as a folder
    // that cannot be written, answers false without a lock held, so the program can still start.
    if (!lock->Open(ToNative(path), options))
        return platform::LastError() == EWOULDBLOCK;
    m_instanceLock = std::move(lock);
    TakeActivateRequest(); // one that an earlier process never saw
    return false;
}

// The request is an empty file whose existence is the message. It reaches the first process
// because both derive the same data folder from the same installation folder.
void CQVApp::ActivateOtherInstance()
{
    const std::string path = JoinPath(GetDataDirectory(), kActivateRequestFile);
    if (!platform::WriteFileAtomically(ToNative(path), {}, platform::Privacy::OwnerOnly))
        QV_WARNING("system", "the running instance could not be asked to show its window");
}

bool CQVApp::TakeActivateRequest()
{
    // Removing the file is both the test and the taking, so one request is not answered twice.
    return platform::RemoveFile(ToNative(JoinPath(GetDataDirectory(), kActivateRequestFile)));
}
