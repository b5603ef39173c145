// The base of the one application object: its identity, its folders, and the services that any module may ask of it. Library code
// must cope with there being none, as in most tests: the free functions here, AuditLog, Translate and GetSetupValue all do.
// It is made, started and stopped by the main thread. After Init, any thread may call the getters and the virtual services.
#pragma once

#include "System/App/Audit.h"
#include "System/Config/QVVersion.h"
#include "System/QVObject.h"

#include <memory>
#include <mutex>
#include <span>

class CQVConfigFile;
class CQVTime;
class CQVTVX;
namespace platform
{
class File;
}

class CQVApp : public CQVObject
{
public:
    // Who wrote a configuration file.
    struct TIdentity
    {
        int32_t identifier = 0;
        int32_t brand = 0;
        CQVVersion version;
        CQVVersion minimalVersionUpdate;
    };

    ~CQVApp() override;
    CQVApp(const CQVApp&) = delete;
    CQVApp& operator=(const CQVApp&) = delete;

    std::string_view GetClassName() const override { return "CQVApp"; }

    // `arguments` are those of the command line, without the program's name.
    [[nodiscard]] virtual bool Start(std::span<const std::string> arguments) = 0;
    virtual void Stop() = 0;

    virtual bool UseCommonDataDirectory() const { return false; }
    virtual CQVObject* GetModule(std::string_view /*name*/) { return nullptr; }
    virtual void AuditLog(AuditEvent /*event*/, AuditArguments /*arguments*/ = {}) {}

    // One record of the event journal (system.log), which the application keeps; the base keeps none.
    virtual void AppLog(std::string_view /*source*/, std::string_view /*category*/, std::string_view /*subCategory*/,
                        std::string_view /*qualifier*/, std::string_view /*comment*/, const CQVTime* /*endTime*/ = nullptr)
    {
    }

    // `code` is a CrashCode. It may run inside a signal handler: see QVExceptionHandler.h.
    virtual void OnCrash(uint32_t /*code*/, uint32_t /*detail*/) {}

    // The application's name is the object's: GetName.
    int32_t GetIdentifier() const { return m_identity.identifier; }
    int32_t GetBrand() const { return m_identity.brand; }
    const CQVVersion& GetVersion() const { return m_identity.version; }
    const CQVVersion& GetMinimalVersionUpdate() const { return m_identity.minimalVersionUpdate; }
    void SetMinimalVersionUpdate(int major, int minor, int build, int revision);

    // No trailing separator. Each installation folder has a data folder of its own, made (0700) at the first call.
    const std::string& GetModulePath() const { return m_modulePath; }
    const std::string& GetAppDirectory() const { return m_appDirectory; }
    const std::string& GetDataDirectory();

    // Configures the diagnostic log from Setup.ini or Debug.ini, and starts it.
    void ReadDebugSettings();

    void WriteChecker(CQVTVX& tree) const;
    void WriteCheckerXml(CQVConfigFile& file) const;
    // False when the tree bears no mark. A missing identifier or brand keeps the value given; a missing version is 0.0.0.0.
    static bool ReadChecker(CQVTVX& tree, TIdentity& identity);

    // Has this installation started, with these arguments, when the user's desktop session opens.
    bool SetStartWithSession(bool enable, std::string_view arguments);

    // False for the first process of this installation to ask, which then holds the place until this object ends.
    [[nodiscard]] bool IsAlreadyRunning(std::string_view suffix);

    // A later process asks the first to show its window; the first one's window looks for such a request on a timer.
    void ActivateOtherInstance();
    bool TakeActivateRequest();

protected:
    CQVApp();

    // For the derived constructor: from here on GetApp answers this object. `modulePath` is the running program's by default.
    void Init(int32_t identifier, std::string_view name, const CQVVersion& version, int32_t brand,
              std::string_view modulePath = {});

    // Sends faults to OnCrash, as deadlocks always are. For the real program only: it takes over the process's signal handlers.
    static void InstallCrashHooks();

    void SetDataDirectory(std::string_view path) { m_dataDirectory = path; }

private:
    std::string GetInstallationDigest() const;

    TIdentity m_identity;
    std::string m_modulePath;
    std::string m_appDirectory;
    std::string m_dataDirectory;
    std::once_flag m_dataDirectoryMade;
    std::unique_ptr<platform::File> m_instanceLock;
    bool m_startedLog = false;
};

// Hands a record to the application's event journal; does nothing without an application. Any thread may call it.
void JournalEvent(std::string_view category, std::string_view subCategory, std::string_view qualifier, std::string_view comment,
                  std::string_view source = {});

// A named service of the application ("CQVDico", "CQVMail", "CQVSMS"); null when there is none.
template <typename Service>
Service* FindModule(std::string_view name)
{
    CQVApp* app = GetApp();
    return app ? dynamic_cast<Service*>(app->GetModule(name)) : nullptr;
}
