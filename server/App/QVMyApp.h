// The server's application object and composition root: it owns every module, wires them to each other, loads and saves their
// settings, and starts and stops them. It needs no widget. Its operations are spread by topic over the QVMyApp*.cpp files.
//
// main() makes the one instance. The settings and the lists belong to the main thread (and to the splash window's while Start
// runs), and change only while the server is stopped, so the modules' threads read them without a lock. Any thread may call
// GetModule, Request, AuditLog, AppLog, IsRunning and GetStatusText.
#pragma once

#include "App/CommandLine.h"
#include "App/ServerSettings.h"
#include "App/ServerStart.h"
#include "System/App/QVApp.h"
#include "System/Containers/QVAtomic.h"

#include <atomic>
#include <vector>

class CQVAppStatus;
class CQVAppUpdater;
class CQVAutomate;
class CQVBubbleExportManager;
class CQVBubbleFilterAnalyseBasic;
class CQVBubbleFilterStore;
class CQVFluxBasic;
class CQVBubbleStoreManager;
class CQVFilterLogServer;
class CQVHTTPNotifyClient;
class CQVListAlarm;
class CQVListBubbleFilterAnalyse;
class CQVListCalendar;
class CQVListContact;
class CQVListFTPAlert;
class CQVListIOBasic;
class CQVListPeriphBasic;
class CQVListPlaque;
class CQVListTicketCaisse;
class CQVListUserRights;
class CQVLog;
class CQVMyHTTPServer;
class CQVMobileServeur;
class CQVVisionServeur;
class CQVRealTimeServer;
class CQVRTSPServer;
class CQVTCPNotifyClient;
class CQVTCPNotifyServer;
class CQVTime;
class CQVUserRights;
class CQVVideoManager;
class CQVAudioBasic;
class CQVAudioSpeakerBasic;
class CQVModuleIOBasic;
class CQVPeriphBasic;
class CQVVideoBasic;
struct RT_COLLECTOR;
struct TAppModules;

enum class ConfigCheck
{
    Valid,
    Unreadable, // or it bears no application's mark
    OtherApplication,
    OtherBrand,
    OtherVersion
};

class CQVMyApp : public CQVApp
{
public:
    static constexpr std::string_view kConfigFileName = "config.tvx";

    // `modulePath` is the running program's by default; its folder decides which data folder is used.
    explicit CQVMyApp(std::string_view modulePath = {});
    ~CQVMyApp() override;

    std::string_view GetClassName() const override { return "CQVMyApp"; }
    bool UseCommonDataDirectory() const override { return true; }
    using CQVApp::InstallCrashHooks;

    // The application: language, journal, configuration and options. False when the process must end without a window.
    [[nodiscard]] bool Start(std::span<const std::string> arguments) override;
    void Stop() override; // saves the configuration
    std::string GetStatusText() const { return m_statusText; }
    StartMode GetAutoStartMode() const { return m_startMode; }

    // The server: everything that records, analyses, alerts and serves. A start that fails leaves it stopped.
    [[nodiscard]] TServerStart StartServer(const TServerProgress& progress = {});
    void StopServer(const TServerProgress& progress = {});
    bool IsRunning() const { return m_running; }

    // The configuration, while the server is stopped.
    void SetDefaults(); // empties every list too
    ConfigCheck CheckConfigFile(std::string_view directory, std::string_view name, std::string* rootPassword = nullptr) const;
    [[nodiscard]] bool LoadConfigFile(std::string_view directory, std::string_view name); // into the tree, for LoadConfig
    void LoadConfig(bool renewGUIDs);
    bool SaveConfig();
    // The operator's own act, from the windows or an import: the configuration in force is theirs, so the recordings of streams
    // that it lacks are no longer kept for a recovery's sake, from the next save on.
    void AcceptConfig();
    // The configuration in force was recovered from a damaged file, at this start or an earlier one, and no operator has accepted
    // it since: it may lack streams whose recordings are on the disk.
    bool IsConfigRecovered() const { return !m_recovery.since.empty(); }
    bool ExportConfigXml(std::string_view path) const; // a summary for people to read
    void RenewGUIDs();

    // After any change to the configuration: rebuild the derived lists, the links between modules, the stores and what clients
    // may address. The full one also checks tours, the automaton's links and the rights. They do nothing while the server runs.
    void RefreshLists();
    void RefreshAll();

    // Services for the modules.
    CQVObject* GetModule(std::string_view name) override;
    bool Request(std::string_view name, void* parameters) override;
    void AuditLog(AuditEvent event, AuditArguments arguments = {}) override;
    void OnCrash(uint32_t code, uint32_t detail) override;
    void AppLog(std::string_view source, std::string_view category, std::string_view subCategory, std::string_view qualifier,
                std::string_view comment, const CQVTime* endTime = nullptr) override;

    // What is configured.
    TServerSettings& GetSettings() { return m_settings; }
    const TServerSettings& GetSettings() const { return m_settings; }
    CQVUserRights& GetRootUser() const; // its password guards the windows; no client can log in as root
    CQVListPeriphBasic& GetDeviceList() const;
    int GetDeviceCount() const; // a video server counts as its channels
    CQVListUserRights& GetUserRightsList() const;
    CQVListCalendar& GetCalendarList() const;
    CQVListContact& GetContactList() const;
    CQVListPlaque& GetPlaqueList() const;
    CQVListTicketCaisse& GetTicketCaisseList() const;
    CQVListBubbleFilterAnalyse& GetAnalyseFilterList() const;
    CQVListAlarm& GetAlarmList() const;
    CQVListFTPAlert& GetFTPAlertList() const;
    CQVTCPNotifyServer& GetTCPNotifyServer() const;
    CQVTCPNotifyClient& GetTCPNotifyClient() const;
    CQVHTTPNotifyClient& GetHTTPNotifyClient() const;
    CQVAutomate& GetAutomate() const;

    // What a refresh derives from it; valid until the next change.
    const std::vector<CQVPeriphBasic*>& GetUnitList() const { return m_units; }  // each device, followed by its channels
    const std::vector<CQVVideoBasic*>& GetVideoList() const { return m_videos; } // the first streams
    const std::vector<CQVAudioBasic*>& GetAudioList() const { return m_audioInputs; }
    const std::vector<CQVAudioSpeakerBasic*>& GetAudioSpeakerList() const { return m_audioOutputs; }
    const std::vector<CQVModuleIOBasic*>& GetModuleIOList() const { return m_ioModules; }
    CQVVideoBasic* FindVideo(CQVGUID guid) const;
    CQVAudioBasic* FindAudio(CQVGUID guid) const;
    const CQVListIOBasic& GetInputPoints() const;
    const CQVListIOBasic& GetOutputPoints() const;
    const CQVListIOBasic& GetAllIOPoints() const;
    std::vector<RT_COLLECTOR> GetCollectorList() const;

    // What does the work.
    CQVVideoManager& GetVideoManager() const;
    CQVBubbleStoreManager& GetStoreManager() const;
    CQVBubbleExportManager& GetExportManager() const;
    CQVFilterLogServer& GetFilterLogServer() const;
    std::shared_ptr<CQVBubbleFilterStore> GetAuditStore() const; // may be null
    CQVLog& GetLog() const;
    CQVAppStatus& GetAppStatus() const;
    CQVAppUpdater& GetAppUpdater() const;
    CQVMyHTTPServer& GetHTTPServer() const;
    CQVRTSPServer& GetRTSPServer() const;
    CQVRealTimeServer& GetRealTimeServer() const;
    CQVMobileServeur& GetMobileServer() const;
    CQVVisionServeur& GetVisionServer() const;

private:
    void Journal(const std::string& text, std::string_view subCategory = {});
    std::string AdviseOnRecovery(); // empty unless the defaults that a configuration left stop the server

    void SelectLanguage();
    void LoadOwnConfig();
    void ApplyOptions(const TCommandLine& options);

    struct TUnwritableFolder
    {
        std::string path;
        int error = 0; // an errno
    };

    TServerStart ClaimPorts();
    void ClaimTillPorts();
    void ReleaseClaimedPorts();
    std::optional<std::vector<TUnwritableFolder>> CheckStorage() const; // nothing when a folder is not set or is no folder
    void ReportUnwritableStorage(const std::vector<TUnwritableFolder>& unwritable);
    ServerError StartStages(const TServerProgress& progress, const std::vector<TUnwritableFolder>& unwritable);
    ServerError StartDevices();
    ServerError StartProtocols();
    void StopStages(const TServerProgress& progress);

    void ExchangeServerSettings(SettingsArchive& archive); // the branch "CONFIG"
    void ExchangeRecovery(bool loading);                   // the branch "RECOVERY", which only a recovered configuration has

    void RebuildUnitLists();
    void RebuildPointLists();
    void BindModules();
    void ReserveListeningPorts();
    void RebuildCollectors();
    void CheckUserRights();
    void WireStores();
    const CQVFluxBasic* FindAnalysedStream(const CQVBubbleFilterAnalyseBasic& filter) const;

    TServerSettings m_settings;
    std::unique_ptr<TAppModules> m_modules;

    std::vector<CQVPeriphBasic*> m_units;
    std::vector<CQVVideoBasic*> m_videos;
    std::vector<CQVAudioBasic*> m_audioInputs;
    std::vector<CQVAudioSpeakerBasic*> m_audioOutputs;
    std::vector<CQVModuleIOBasic*> m_ioModules;

    CQVAtomic<std::string> m_statusText;
    StartMode m_startMode = StartMode::None;
    std::atomic<bool> m_running{false};
    // Kept in the tree through every later save until AcceptConfig: recordings that seem to belong to no stream are left alone.
    struct TRecovery
    {
        std::string since;   // when, as a date; empty when the configuration was not recovered
        std::string refused; // the file that could not be used
    } m_recovery;
};
