// The base of the application object: its name, version and directories, the trace settings and the crash hook.
// The program's entry owns the one instance, which must not outlive the registry. After Init, any thread may read it.
#pragma once

#include "monitor/commonfiles/System/QVExceptionHandler.h"
#include "monitor/commonfiles/System/QVObject.h"
#include "monitor/commonfiles/System/QVVersion.h"

#include <mutex>

namespace Monitor
{

class CQVGlobal;

class CQVApp : public CQVObject
{
public:
    explicit CQVApp(CQVGlobal& registry);
    ~CQVApp() override;
    const char* GetClassName() const override { return "CQVApp"; }

    static CQVApp* Get(); // null before Init and after the object has gone

    virtual bool OnStart(const std::string& arguments) = 0;
    virtual void OnStop() = 0;

    const std::string& GetAppName() const { return m_appName; }
    CQVVersion GetVersion() const { return m_version; }
    const std::string& GetModulePath() const { return m_modulePath; }
    const std::string& GetAppDirectory() const { return m_appDirectory; }
    const std::string& GetTempDirectory() const { return m_tempDirectory; }
    std::string GetSetupPath() const { return m_appDirectory + "setup.ini"; }

    // Made by the first call. Each directory in which the program is installed has its own.
    const std::string& GetDataDirectory();

    void ReadDebugSettings(); // switches the trace files on

    virtual bool UseCommonDataDirectory() const { return false; }
    virtual CQVObject* GetModule(std::string_view /*name*/) { return nullptr; }
    virtual void AuditLog() {}
    virtual void OnCrash(CrashCode /*code*/, int32_t /*detail*/) {} // may run inside a signal handler

    static void CrashCallback(CrashCode code, int32_t detail);

protected:
    void Init(std::string_view name, CQVVersion version);

private:
    CQVGlobal& m_registry;
    std::string m_appName;
    CQVVersion m_version;
    std::string m_modulePath;
    std::string m_appDirectory;
    std::string m_userDataDirectory;
    std::string m_commonDataDirectory;
    std::string m_tempDirectory;
    std::once_flag m_dataDirectoryMade;
};

} // namespace Monitor
