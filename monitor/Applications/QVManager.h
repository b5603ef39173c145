// Owns the links to the managed applications, and samples the machine for the observer on a thread of its own.
// The application object owns it. Only the pipe thread touches the links while the service runs, so their list has no lock.
// A link obeys the user who asked for it, and root; for anybody else it is as if it were not there. A user other than root has at
// most 16 of them.
#pragma once

#include "monitor/Applications/QVApplication.h"
#include "monitor/QVUserCap.h"
#include "monitor/commonfiles/Network/Protocols/QVNTPClient.h"
#include "monitor/commonfiles/System/QVCPU.h"

namespace Monitor
{

class CQVManager : public CQVObject
{
public:
    CQVManager(const CQVParams& params, CQVDateLog& journal, CQVObserver& observer)
        : m_params(params), m_journal(journal), m_observer(observer)
    {
    }
    static constexpr size_t kMostApplicationsPerUser = 16;

    const char* GetClassName() const override { return "CQVManager"; }

    void Start();
    void Stop();               // the sampling only
    void DeleteApplications(); // each stopped first

    // Makes a link, in place of any that has this id, and waits on it for an application to identify itself.
    void StartApplication(const std::string& id, Origin origin, uint32_t user);
    void StopApplication(const std::string& id, Origin reason, uint32_t user);

    // The link with this id, which is added, not started, when there is none.
    CQVApplication* LoadApplication(const std::string& id, const TVerifiedApp& described);
    CQVApplication* FindApplication(const std::string& id, uint32_t user);
    void RemoveApplication(const CQVApplication* link); // stopped first

private:
    bool HasApplication(const std::string& id) const;
    bool AdmitsAnother(uint32_t user);

    bool Run();
    bool IsDue(CQVTimeout& timer, int64_t periodMs);
    void SampleMemory();
    void SampleNetworks();
    void SampleClock();
    int64_t GetClockPeriodMs() const;

    const CQVParams& m_params;
    CQVDateLog& m_journal;
    CQVObserver& m_observer;
    CQVList<CQVApplication> m_applications;
    CQVUserCap m_cap{m_journal, kMostApplicationsPerUser, "applications"};

    CQVCPU m_cpu;
    CQVNTPClient m_ntp;
    CQVTimeout m_cpuTimer;
    CQVTimeout m_disksTimer;
    CQVTimeout m_memoryTimer;
    CQVTimeout m_networkTimer;
    CQVTimeout m_temperatureTimer;
    CQVTimeout m_clockTimer;
    std::optional<CQVTimeout> m_clockAnswer; // while the time server's answer is awaited
    CQVThread m_thread{"CQVManager", [this] { return Run(); }};
};

} // namespace Monitor
