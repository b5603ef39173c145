// The start and the stop of the server.
#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "Network/QVPortManager.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"

#include <cerrno>
#include <functional>
#include <tuple>

namespace
{

// Shows the stages to whoever asked.
class StageReporter
{
public:
    explicit StageReporter(const TServerProgress& progress) : m_progress(progress) {}

    void Show(const std::string& text) const
    {
        if (m_progress.onStatus)
            m_progress.onStatus(text);
    }

    void MoveTo(int stagesDone)
    {
        m_stagesDone = stagesDone;
        if (m_progress.onPosition)
            m_progress.onPosition(stagesDone);
    }

    void Step() { MoveTo(m_stagesDone + 1); }

private:
    const TServerProgress& m_progress;
    int m_stagesDone = 0;
};

// Why a listener could not claim its port, from the claim's errno: the right that the port needs, or who holds it, where the
// system shows that.
struct TPortRefusal
{
    bool lacksPrivilege = false;
    std::string holders;
    std::string text; // for the log
};

TPortRefusal ExplainRefusedPort(uint16_t port)
{
    if (errno == EACCES)
        return {.lacksPrivilege = true, .text = Format("tcp port %d needs CAP_NET_BIND_SERVICE", port)};
    std::string holders = CQVPortManager::DescribeTCPPortHolders(port);
    std::string text = Format("tcp port %d is in use%s%s", port, holders.empty() ? "" : " by ", holders.c_str());
    return {.holders = std::move(holders), .text = std::move(text)};
}

TServerStart RefusedPort(uint16_t port, ServerError error)
{
    TPortRefusal refusal = ExplainRefusedPort(port);
    QV_ERROR("socket", "%s", refusal.text.c_str());
    return {.error = error, .lacksPrivilege = refusal.lacksPrivilege, .port = port, .holders = std::move(refusal.holders)};
}

} // namespace

TServerStart CQVMyApp::StartServer(const TServerProgress& progress)
{
    if (IsRunning())
        return {};
    RefreshAll();
    if (const TServerStart ports = ClaimPorts(); !ports.Succeeded())
        return ports;
    const std::optional<std::vector<TUnwritableFolder>> unwritable = CheckStorage();
    if (!unwritable)
    {
        ReleaseClaimedPorts();
        return {.error = ServerError::Storage, .advice = AdviseOnRecovery()};
    }

    m_running = true;
    Journal(Translate("Démarrage du serveur"));
    if (m_settings.useMonitor)
        m_modules->monitor.Register();
    const ServerError error = StartStages(progress, *unwritable);
    if (error != ServerError::None)
        StopServer();
    return {error};
}

// Each listener takes its port before anything starts, and keeps the socket for its server's start: a port that another program
// takes while the cameras connect, as any outgoing connection of the machine may when the ports lie in the ephemeral range,
// cannot stop a start half-way. A port that cannot be had stops the start before any camera is touched.
TServerStart CQVMyApp::ClaimPorts()
{
    TAppModules& modules = *m_modules;
    const auto claim = [](CQVSocket& listener) { return [&listener](uint16_t port) { return listener.Claim(port); }; };
    const std::tuple<TListenerSettings, ServerError, std::function<bool(uint16_t)>> listeners[] = {
        {m_settings.http, ServerError::HttpPort, claim(modules.webServer)},
        {m_settings.mobile, ServerError::MobilePort, claim(modules.mobileServer)},
        {{m_settings.notificationActive, modules.notifyServer.GetPort()},
         ServerError::NotificationPort,
         [&](uint16_t) { return modules.notifyServer.ClaimPort(); }},
        {m_settings.realTime, ServerError::RealTimePort, claim(modules.realTimeServer)},
        {m_settings.visionV3, ServerError::VisionV3Port, claim(modules.visionServer)},
        {m_settings.rtsp, ServerError::RtspPort, claim(modules.rtspServer)}};
    for (const auto& [listener, error, take] : listeners)
    {
        if (listener.active && !take(listener.port))
        {
            const TServerStart refused = RefusedPort(listener.port, error);
            ReleaseClaimedPorts();
            return refused;
        }
    }
    ClaimTillPorts();
    return {};
}

// A till's port does not stop the start: one that cannot be had stops only its till, which listens once it can, as it does when
// its port goes while the server runs.
void CQVMyApp::ClaimTillPorts()
{
    for (const auto& till : m_modules->tills)
    {
        if (!till->ClaimPort())
        {
            const TPortRefusal refusal = ExplainRefusedPort(till->GetTCPPort());
            QV_WARNING("ticket", "till '%s' : %s : the server starts, and the till listens once the port is free",
                       till->GetName().c_str(), refusal.text.c_str());
        }
    }
}

void CQVMyApp::ReleaseClaimedPorts()
{
    TAppModules& modules = *m_modules;
    for (CQVSocket* listener : std::initializer_list<CQVSocket*>{
             &modules.webServer, &modules.mobileServer, &modules.realTimeServer, &modules.visionServer, &modules.rtspServer})
        listener->Close();
    modules.notifyServer.Stop();
    modules.tills.StopAll();
}

// The defaults that a configuration which could not be used leaves have no storage folder, so the start must say where the
// configuration went and what to do, wherever it is read: the window or standard error, and the journal.
std::string CQVMyApp::AdviseOnRecovery()
{
    if (!IsConfigRecovered() || !m_settings.storagePath.empty())
        return {};
    // The journal's comments are short: the name of the file there, its path where there is room.
    const std::string keptAs = Translate("Configuration illisible gardée sous");
    const std::string what = Translate("Importez une configuration ou donnez le dossier d'archivage (path=)");
    QV_ERROR("system",
             "the server cannot start with the defaults that the configuration '%s' left : import a configuration, "
             "or set the storage folder with path=",
             m_recovery.refused.c_str());
    Journal(keptAs + " " + GetFileNamePart(m_recovery.refused));
    Journal(what);
    const std::string advice = keptAs + " '" + m_recovery.refused + "'.\n" + what;
    return advice;
}

// A folder that is not set, or is no folder, is a setting to mend. One that exists and takes no file is a disk that is full,
// read-only or refusing for a while: the live video and the alerts do not wait for it, and the recording follows once it takes
// writes again.
std::optional<std::vector<CQVMyApp::TUnwritableFolder>> CQVMyApp::CheckStorage() const
{
    std::vector<std::string> folders{m_settings.storagePath};
    if (m_settings.useRescuePath)
        folders.push_back(m_settings.rescuePath);
    std::vector<TUnwritableFolder> unwritable;
    for (const std::string& folder : folders)
    {
        if (folder.empty() || !IsDirectory(folder))
        {
            QV_ERROR("storage", "storage folder '%s' is not set or is no folder : the server does not start", folder.c_str());
            return std::nullopt;
        }
        if (const int error = TestDirectoryWrite(folder); error != 0)
            unwritable.push_back({folder, error});
    }
    return unwritable;
}

// The free-space pass goes first, so that a disk that recordings filled has room again before the cameras come. Whatever stays
// refused shows as each store's write error.
void CQVMyApp::ReportUnwritableStorage(const std::vector<TUnwritableFolder>& unwritable)
{
    for (const auto& [folder, error] : unwritable)
    {
        const bool full = error == ENOSPC || error == EDQUOT;
        QV_ERROR("storage",
                 "storage folder '%s' cannot be written : error %d, the server starts and records once it takes writes%s",
                 folder.c_str(), error, full ? " ; the oldest recordings make room" : "");
        JournalEvent("STORAGE", "ERROR", {},
                     Translate("Le dossier d'archivage refuse l'écriture") + Format(" %d : %s", error, folder.c_str()));
        if (full)
            m_modules->stores.MakeRoom();
    }
}

ServerError CQVMyApp::StartStages(const TServerProgress& progress, const std::vector<TUnwritableFolder>& unwritable)
{
    TAppModules& modules = *m_modules;
    StageReporter stages(progress);
    modules.auditLog.Start();

    stages.Show(Translate("Démarrage modules archivage (suppressions flux obsolètes)"));
    modules.stores.SetOrphanCleanUp(!IsConfigRecovered());
    if (!modules.stores.Start())
        return ServerError::Storage;
    ReportUnwritableStorage(unwritable);
    AuditLog(AuditEvent::SystemStarted);
    stages.Step();

    stages.Show(Translate("Démarrage codecs"));
    modules.videoManager.StartAll();
    stages.Step();

    stages.Show(Translate("Démarrage modules analyse"));
    modules.analyses.StartAll();
    stages.Step();

    stages.Show(Translate("Démarrage périphériques"));
    if (const ServerError error = StartDevices(); error != ServerError::None)
        return error;
    stages.Step();

    stages.Show(Translate("Démarrage automate"));
    modules.alarms.StartAll();
    modules.ftpAlerts.SetLocalDirectory(m_settings.storagePath);
    modules.ftpAlerts.StartAll();
    modules.automaton.Start();
    stages.Step();

    stages.Show(Translate("Démarrage protocoles"));
    const ServerError error = StartProtocols();
    modules.status.Start();
    stages.Step();
    return error;
}

ServerError CQVMyApp::StartDevices()
{
    TAppModules& modules = *m_modules;
    for (CQVPeriphBasic* unit : m_units)
    {
        if (!unit->GetConnectPoint().GetLink()) // otherwise the automaton starts and stops it
            unit->StartDevice();
    }
    if (m_settings.notificationActive && !modules.notifyServer.Start())
        return ServerError::NotificationPort;
    modules.tcpNotifications.StartAll();
    modules.httpNotifications.StartAll();
    modules.tills.StartAll();
    return ServerError::None;
}

// Every server is tried, and the last failure is the one reported.
ServerError CQVMyApp::StartProtocols()
{
    TAppModules& modules = *m_modules;
    modules.exports.Start(JoinPath(m_settings.storagePath, "export"), modules.stores);
    modules.webServer.SetAddress({.httpPort = m_settings.http.port,
                                  .rtspPort = m_settings.rtsp.port,
                                  .rtspActive = m_settings.rtsp.active,
                                  .mobilePort = m_settings.mobile.active ? m_settings.mobile.port : uint16_t{0}});

    ServerError error = ServerError::None;
    const auto start = [&](auto& server, const TListenerSettings& listener, ServerError failure) {
        if (listener.active && !server.Start(listener.port))
            error = failure;
    };
    start(modules.realTimeServer, m_settings.realTime, ServerError::RealTimePort);
    modules.mobileServer.SetExportFolder(modules.exports.GetPath());
    modules.mobileServer.SetSaveMemory(m_settings.saveMemory);
    start(modules.mobileServer, m_settings.mobile, ServerError::MobilePort);
    start(modules.visionServer, m_settings.visionV3, ServerError::VisionV3Port);
    start(modules.rtspServer, m_settings.rtsp, ServerError::RtspPort);
    start(modules.webServer, m_settings.http, ServerError::HttpPort);
    return error;
}

void CQVMyApp::StopServer(const TServerProgress& progress)
{
    if (IsRunning())
        StopStages(progress);
    m_running = false;
    StageReporter(progress).MoveTo(0);
    RefreshAll();
}

// Producers stop before their consumers, so that the stores get every last frame.
void CQVMyApp::StopStages(const TServerProgress& progress)
{
    TAppModules& modules = *m_modules;
    StageReporter stages(progress);
    Journal(Translate("Arrêt du serveur"));
    AuditLog(AuditEvent::SystemStopped);
    stages.MoveTo(0);
    stages.Show(Translate("Arrêt en cours..."));
    modules.monitor.Unregister();

    modules.webServer.Stop();
    modules.rtspServer.Stop();
    modules.mobileServer.Stop();
    modules.visionServer.Stop();
    modules.realTimeServer.Stop();
    modules.exports.Stop();
    stages.Step();

    modules.automaton.Stop();
    modules.alarms.StopAll();
    modules.ftpAlerts.StopAll();
    stages.Step();

    for (CQVPeriphBasic* unit : m_units)
        unit->StopDevice();
    modules.tills.StopAll();
    modules.tcpNotifications.StopAll();
    modules.httpNotifications.StopAll();
    modules.notifyServer.Stop();
    stages.Step();

    modules.analyses.StopAll();
    stages.Step();
    modules.videoManager.StopAll();
    stages.Step();
    modules.stores.Stop();
    stages.Step();

    modules.auditLog.Stop();
    modules.status.Stop();
    m_startMode = StartMode::None;
    stages.Show(Translate("Arrêté"));
}
