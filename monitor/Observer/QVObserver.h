// The monitor's memory of the managed applications and of the machine. Everybody reports to it, and it turns what changes into
// journal lines, alerts and the applications register. Its own thread runs the cyclic checks and the reports.
// The application object owns it. Any thread may call it; under its lock it takes the journal's and the reporter's.
#pragma once

#include "monitor/Observer/QVAppStat.h"
#include "monitor/Observer/QVReporter.h"
#include "monitor/commonfiles/System/QVSmart.h"
#include "monitor/commonfiles/System/QVStat.h"

namespace Monitor
{

class CQVWatchedPrograms;

// One network interface at one moment.
struct TNetwork
{
    std::string name;
    std::string mac;     // "00-1A-2B-3C-4D-5E"
    uint64_t speed = 0;  // bits a second
    uint64_t input = 0;  // bytes so far
    uint64_t output = 0; // bytes so far
    int64_t time = 0;    // a tick count
};

std::string FormatQuantity(float value, std::string_view unit); // "1.0 Gb/s"

class CQVObserver : public CQVObject
{
public:
    CQVObserver(const CQVParams& params, CQVDateLog& journal) : m_params(params), m_journal(journal) {}
    const char* GetClassName() const override { return "CQVObserver"; }

    // Once the parameters are loaded and the journal is open. Reads the register, which lies in `dataDirectory`.
    void Init(const std::string& dataDirectory);
    void Start() { m_thread.Start(); }
    void Stop() { m_thread.Stop(); }

    // An application is known by the directory of its program. Only the installation does anything for one that is unknown.
    void NotifyInstall(const TApp& app);
    void NotifyUninstall(const TApp& app);
    void NotifyLoad(const TApp& app);
    void NotifyUnload(const TApp& app);
    void NotifyStart(const TApp& app, Origin origin);
    void NotifyStop(const TApp& app, Origin origin);
    void NotifyReconnect(const TApp& app);
    void NotifyNotTerminated(const TApp& app);
    void NotifyLinkEnd(const TApp& app); // a stop by crash, and an unload
    void SetAppState(const TApp& app, AppState state);
    bool IsRunning(const TApp& app);

    // The figures that a link polls (QVObserverFigures.cpp).
    void UpdatePing(const TApp& app);
    void UpdateCpu(const TApp& app, int32_t load);
    void UpdateMemory(const TApp& app, const TAppMemory& memory);
    void UpdateBandwidth(const TApp& app, const TAppBandwidth& bandwidth);
    void UpdateStreams(const TApp& app, CQVVector<TAppStream> streams);
    void UpdateStores(const TApp& app, CQVVector<TAppStore> stores);
    void UpdateDisks(const TApp& app, CQVVector<TAppDisk> disks);

    // The samples of the machine (QVObserverMachine.cpp). Their alerts are raised once for each application, so with none, never.
    void UpdateCpu(int32_t load);
    void UpdateTemperature(std::optional<float> temperature);
    void UpdateSmart(CQVVector<CQVSmart> disks);
    void UpdateMemory(const TMemory& memory);
    void UpdateNetworks(CQVVector<TNetwork> networks);

    // No offset: the time server has not answered. Blocks while the clock helper runs, unless `interrupt` becomes readable.
    void UpdateClock(std::optional<int64_t> offset, int interrupt = platform::kNoDescriptor);

    // The status documents (QVObserverStatus.cpp). Process 0 lists every application. Both lists show the programs that
    // watchdogs watch too, under "watched", once they are given; set before the HTTP interface starts.
    void ShowWatchedPrograms(const CQVWatchedPrograms& watched) { m_watched = &watched; }
    std::string GetMainJSON();
    std::string GetApplicationsJSON(uint32_t processId);

    // False for an alert that is dropped because its application is not monitored.
    bool AddAlert(const TApp& app, TAlert alert);
    void CheckCyclic();
    CQVVector<TAlert> GetAlerts() const { return m_reporter.GetAlerts(); } // those not yet delivered

private:
    bool Run();

    // All of these want the lock held.
    CQVAppStat* FindAppStat(const TApp& app);
    CQVAppStat* Change(const TApp& app, AppState state, const char* event);
    void AddToJournal(const char* event, const TApp& app);
    void RaiseForOrigin(const TApp& app, Origin origin);
    void RaiseForEveryApplication(AlertCode code, const std::string& value);
    void CheckRunningApplication(CQVAppStat& stat);
    void AddLoadToJournal();
    void CheckDevice(CQVAppStat& stat, TDevice& device);
    void CheckStreamConnections(const CQVAppStat& stat);
    void SaveApplications(); // QVObserverRegister.cpp
    void LoadApplications();

    bool SynchronizeTime(bool first, int interrupt) const; // without the lock

    const CQVParams& m_params;
    CQVDateLog& m_journal;
    const CQVWatchedPrograms* m_watched = nullptr;
    CQVReporter m_reporter{m_params, m_journal};

    CQVMutex m_lock; // guards everything below but the thread
    std::string m_registerPath;
    std::string m_machineId;
    CQVList<CQVAppStat> m_apps; // in the order in which they became known

    int32_t m_cpu = 0;
    TMemory m_memory;
    CQVVector<CQVSmart> m_disks;
    TSampled<CQVVector<TNetwork>> m_networks;
    CQVTimeCondition m_cpuCondition;
    CQVTimeCondition m_memoryCondition;
    CQVTimeCondition m_smartCondition;
    CQVHysteresis m_lowTemperature;
    CQVHysteresis m_highTemperature;
    CQVStat m_cpuStat;
    CQVTimeout m_statTimer;
    bool m_firstSync = true;

    CQVThread m_thread{"CQVObserver", [this] { return Run(); }};
};

} // namespace Monitor
