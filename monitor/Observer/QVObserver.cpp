#include "monitor/Observer/QVObserver.h"

#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/IO/QVPipe.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Utils/Buffer/QVDigest.h"

namespace Monitor
{
namespace
{

constexpr int64_t kLoadSummaryPeriodMs = 600'000;
constexpr int64_t kDayMs = 86'400'000;

// A stop by the monitor raises nothing.
constexpr std::pair<Origin, AlertCode> kOriginAlerts[] = {
    {Origin::StartedByHand, AlertCode::Start},
    {Origin::StartedBySystem, AlertCode::StartBySystem},
    {Origin::StartedFromCloud, AlertCode::StartByCloud},
    {Origin::StartedByMonitor, AlertCode::StartByMonitor},
    {Origin::StoppedByHand, AlertCode::Stop},
    {Origin::StoppedBySystem, AlertCode::StopBySystem},
    {Origin::StoppedFromCloud, AlertCode::StopByCloud},
    {Origin::Crashed, AlertCode::Crash},
};

bool IsStart(Origin origin)
{
    return origin <= Origin::StartedByMonitor;
}

// Hashed, because the machine's own id is not to be shown to others.
std::string ReadMachineId()
{
    const std::string id = platform::ReadWholeFile(platform::NativeString("/etc/machine-id")).value_or("");
    return id.empty() ? id : ToUpperLatin1(MD5Hex(Trim(id, "\n")).substr(0, 8));
}

} // namespace

void CQVObserver::Init(const std::string& dataDirectory)
{
    const CQVAutoMutex guard(m_lock);
    const CQVParams& p = m_params;
    m_registerPath = NormalizeDirectoryPath(dataDirectory) + "applications.xml";
    m_machineId = ReadMachineId();
    m_cpuCondition = CQVTimeCondition(p.cpu);
    m_memoryCondition = CQVTimeCondition(p.memory);
    m_smartCondition = CQVTimeCondition(p.smart);
    m_lowTemperature = {.down = p.thresholdLowTempDown,
                        .up = p.thresholdLowTempUp,
                        .armedUp = p.thresholdLowTempDown == p.thresholdLowTempUp,
                        .armedDown = true};
    m_highTemperature = {.down = p.thresholdHighTempDown,
                         .up = p.thresholdHighTempUp,
                         .armedUp = true,
                         .armedDown = p.thresholdHighTempDown == p.thresholdHighTempUp};
    m_cpuStat.SetWindow(kLoadSummaryPeriodMs);
    m_statTimer.Start(kLoadSummaryPeriodMs);
    LoadApplications();
}

bool CQVObserver::Run()
{
    CheckCyclic();
    m_thread.SleepUntilWoken();
    return m_reporter.Step(m_thread);
}

// Another user who names the same directory gets a record of their own, and so cannot make a watched application look stopped.
CQVAppStat* CQVObserver::FindAppStat(const TApp& app)
{
    const std::string key = GetDirectoryPart(app.path);
    CQVAppStat* found = nullptr;
    for (CQVAppStat& stat : m_apps)
    {
        if (GetDirectoryPart(stat.app.path) != key)
            continue;
        if (stat.claimed && stat.app.owner == app.owner)
            return &stat;
        if (!found && (!stat.claimed || MayControl(app.owner, stat.app.owner)))
            found = &stat;
    }
    return found;
}

CQVAppStat* CQVObserver::Change(const TApp& app, AppState state, const char* event)
{
    CQVAppStat* const stat = FindAppStat(app);
    if (!stat)
        return nullptr;
    const bool onBehalf = stat->claimed && app.processid == 0; // root may speak for another user's application
    const uint32_t owner = onBehalf ? stat->app.owner : app.owner;
    stat->app = app;
    stat->app.owner = owner;
    stat->claimed = true;
    stat->state = state;
    if (event)
        AddToJournal(event, app);
    SaveApplications();
    return stat;
}

void CQVObserver::AddToJournal(const char* event, const TApp& app)
{
    m_journal.Add(CQVDateLog::kMonitor, event + (" application " + QuoteForJournal(GetDirectoryPart(app.path))));
}

void CQVObserver::NotifyInstall(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    const bool known = FindAppStat(app) != nullptr;
    if (!known)
        m_apps.emplace_back().app = app;
    Change(app, AppState::Idle, known ? nullptr : "install");
}

void CQVObserver::NotifyUninstall(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    const CQVAppStat* const found = FindAppStat(app);
    if (!found)
        return;
    AddToJournal("uninstall", app);
    m_apps.remove_if([found](const CQVAppStat& stat) { return &stat == found; });
    SaveApplications();
}

void CQVObserver::NotifyLoad(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    Change(app, AppState::Ready, "load");
}

void CQVObserver::NotifyUnload(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    if (CQVAppStat* const stat = Change(app, AppState::Idle, "unload"))
        stat->app.processid = stat->app.sessionid = 0;
}

void CQVObserver::NotifyStart(const TApp& app, Origin origin)
{
    const CQVAutoMutex guard(m_lock);
    CQVAppStat* const stat = Change(app, AppState::Run, "start");
    if (!stat)
        return;
    stat->timeStart = GetSystemFileTime();
    if (IsStart(origin))
        RaiseForOrigin(app, origin);
    stat->Reset();
}

void CQVObserver::NotifyStop(const TApp& app, Origin origin)
{
    const CQVAutoMutex guard(m_lock);
    CQVAppStat* const stat = Change(app, origin == Origin::Crashed ? AppState::Idle : AppState::Ready, "stop");
    if (!stat)
        return;
    if (!IsStart(origin))
        RaiseForOrigin(app, origin);
    stat->Reset();
}

void CQVObserver::NotifyReconnect(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    Change(app, AppState::Run, "reconnect");
}

void CQVObserver::NotifyNotTerminated(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    if (const CQVAppStat* const stat = FindAppStat(app))
        AddAlert(stat->app, {AlertCode::NotTerminated});
}

void CQVObserver::NotifyLinkEnd(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    // The restarted program may be here already, on another link. It must not be marked as stopped, or nobody would poll it.
    if (const CQVAppStat* const stat = FindAppStat(app); stat && stat->app.processid != 0 && stat->app.processid != app.processid)
        return RaiseForOrigin(app, Origin::Crashed);
    NotifyStop(app, Origin::Crashed);
    NotifyUnload(app);
    if (!app.identified)
        NotifyUninstall(app);
}

void CQVObserver::SetAppState(const TApp& app, AppState state)
{
    const CQVAutoMutex guard(m_lock);
    if (CQVAppStat* const stat = FindAppStat(app))
        stat->state = state;
}

bool CQVObserver::IsRunning(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    const CQVAppStat* const stat = FindAppStat(app);
    return stat && stat->state == AppState::Run;
}

void CQVObserver::RaiseForOrigin(const TApp& app, Origin origin)
{
    for (const auto& [cause, code] : kOriginAlerts)
        if (cause == origin)
            AddAlert(app, {code});
}

bool CQVObserver::AddAlert(const TApp& app, TAlert alert)
{
    if (app.monitor == 0 && alert.code != AlertCode::MachineInformation) // the memory event shares that number, and passes too
        return false;
    if (const std::string text = alert.GetJournalText(app); !text.empty())
        m_journal.Add(app.processid, text);

    alert.id_app = app.id;
    alert.id_brand = static_cast<uint32_t>(app.brand);
    alert.app_arch = app.arch;
    alert.version = app.version.ToString();
    alert.date = GetSystemFileTime();
    LogInfo("monitor", "new %s alert %d for application %u", alert.GetTypeName(), static_cast<int>(alert.code), app.id);
    m_reporter.Add(std::move(alert));
    return true;
}

void CQVObserver::CheckCyclic()
{
    const CQVAutoMutex guard(m_lock);
    for (CQVAppStat& stat : m_apps)
        if (stat.state == AppState::Run)
            CheckRunningApplication(stat);
    if (m_statTimer.RestartIfExpired(kLoadSummaryPeriodMs))
        AddLoadToJournal();
}

void CQVObserver::CheckRunningApplication(CQVAppStat& stat)
{
    if (stat.lifeSignalTimer.RestartIfExpired(m_params.timeWatchdog))
        AddAlert(stat.app, {AlertCode::LifeSignal, AlertType::Cyclic});
    if (stat.dailyTimer.RestartIfExpired(kDayMs))
    {
        TMachineInformation machine{ScrambleText(GetDirectoryPart(stat.app.path)), ScrambleText(m_machineId)};
        for (const TNetwork& network : m_networks.current)
            machine.mac.push_back(network.mac);
        AddAlert(stat.app, {.code = AlertCode::MachineInformation, .type = AlertType::Cyclic, .machine_information = machine});
    }
}

} // namespace Monitor
