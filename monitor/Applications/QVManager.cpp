/*
 * Keeps the list of links and feeds the observer with the machine's figures. The link methods find
 * a link by id and user, and both ways of adding one check that the id is free and that the user
 * may have another. Apart from the links, Run goes through a set of timers on the manager's
 * thread, samples what is due, and has each timer wake it again. The clock differs: a request goes
 * out first, and its answer is collected in a later turn.
 */
#include "monitor/Applications/QVManager.h"

#include "monitor/Observer/QVObserver.h"
#include "monitor/QVDateLog.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "platform/Adapters.h"
#include "platform/Environment.h"

namespace Monitor
{
namespace
{

constexpr int64_t kCpuPeriodMs = 500;
constexpr int64_t kDisksPeriodMs = 60'000;
constexpr int64_t kMemoryPeriodMs = 5000;
constexpr int64_t kNetworkPeriodMs = 1000;
constexpr int64_t kTemperaturePeriodMs = 60'000;
constexpr int64_t kShortestClockPeriodMs = 1000;
constexpr int64_t kClockAnswerMs = 5000;
// 128 TiB, given as the total against which the monitor's own virtual memory is shown.
constexpr uint64_t kAddressSpace = uint64_t{1} << 47;

std::string FormatHardwareAddress(const std::array<uint8_t, 6>& a)
{
    // The bytes 0, 26, 43, 60, 77, 94 give "00-1A-2B-3C-4D-5E".
    return FormatString("%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // namespace

void CQVManager::Start()
{
    m_cpu.Start(kCpuPeriodMs);
    if (m_params.ntpEnabled)
    {
        // We ask at each period, so the client's own interval never runs out.
        m_ntp.Start(m_params.ntpAddress, m_params.ntpPort, 2 * GetClockPeriodMs());
        m_clockTimer.Start(GetClockPeriodMs());
        // An answer is awaited from the start, so SampleClock makes no request of its own until
        // this one has come or 5000 ms have passed.
        m_clockAnswer.emplace(kClockAnswerMs);
    }
    m_thread.Start();
}

void CQVManager::Stop()
{
    // The sampling thread uses both clients below, so it must end before they do.
    m_thread.Stop();
    m_ntp.Stop();
    m_cpu.Stop();
}

void CQVManager::StartApplication(const std::string& id, Origin origin, uint32_t user)
{
    // The user's own link goes before the count is taken, so somebody with 16 links can still
    // replace one. A null from FindApplication removes nothing.
    RemoveApplication(FindApplication(id, user));
    // After that removal, an id still in the list belongs to somebody whom this user may not
    // control, and the order is dropped.
    if (!HasApplication(id) && AdmitsAnother(user) &&
        !m_applications.emplace_back(m_params, m_journal, m_observer, id, TVerifiedApp{{.owner = user}}).Start(origin))
        RemoveApplication(&m_applications.back());
}

void CQVManager::StopApplication(const std::string& id, Origin reason, uint32_t user)
{
    CQVApplication* const link = FindApplication(id, user);
    if (!link)
        return;
    // Stopped before the descriptor is read, so the thread can no longer change it or report on
    // the application between the notices below.
    link->Stop();
    const TApp app = link->GetDescriptor();
    m_observer.NotifyStop(app, reason);
    m_observer.NotifyUnload(app);
    m_observer.NotifyUninstall(app);
    RemoveApplication(link);
}

CQVApplication* CQVManager::LoadApplication(const std::string& id, const TVerifiedApp& described)
{
    if (!HasApplication(id) && AdmitsAnother(described.app.owner))
        m_applications.emplace_back(m_params, m_journal, m_observer, id, described);
    // Null when the id is another user's or the user has no place left, so the caller must test
    // it.
    return FindApplication(id, described.app.owner);
}

CQVApplication* CQVManager::FindApplication(const std::string& id, uint32_t user)
{
    // The first match is enough, as no link is added under an id already listed. The pointer is
    // good until RemoveApplication erases the link.
    const auto link = std::ranges::find(m_applications, id, &CQVApplication::GetId);
    return link != m_applications.end() && MayControl(user, link->GetOwner()) ? &*link : nullptr;
}

bool CQVManager::HasApplication(const std::string& id) const
{
    return std::ranges::count(m_applications, id, &CQVApplication::GetId) > 0;
}

bool CQVManager::AdmitsAnother(uint32_t user)
{
    // Goes by the present owner: a link that has become root's no longer counts against the user
    // who asked for it.
    return m_cap.Admits(user, std::ranges::count(m_applications, user, &CQVApplication::GetOwner));
}

void CQVManager::RemoveApplication(const CQVApplication* link)
{
    // Compares addresses, so null or a link no longer listed is passed over without being
    // dereferenced.
    const auto listed = std::ranges::find_if(m_applications, [link](const CQVApplication& each) { return &each == link; });
    if (listed == m_applications.end())
        return;
    listed->Stop();
    m_applications.erase(listed);
}

void CQVManager::DeleteApplications()
{
    while (!m_applications.empty())
        RemoveApplication(&m_applications.front());
}

bool CQVManager::Run()
{
    if (IsDue(m_cpuTimer, kCpuPeriodMs))
        m_observer.UpdateCpu(m_cpu.GetMachineLoad());
    if (IsDue(m_disksTimer, kDisksPeriodMs))
        m_observer.UpdateSmart(CQVSmart::ReadDisks());
    if (IsDue(m_memoryTimer, kMemoryPeriodMs))
        SampleMemory();
    if (IsDue(m_networkTimer, kNetworkPeriodMs))
        SampleNetworks();
    if (IsDue(m_temperatureTimer, kTemperaturePeriodMs))
        m_observer.UpdateTemperature(std::nullopt); // no sensor is read
    if (m_params.ntpEnabled)
        SampleClock();
    return false;
}

bool CQVManager::IsDue(CQVTimeout& timer, int64_t periodMs)
{
    const bool due = timer.RestartIfExpired(periodMs);
    // Done whether due or not, so the thread also wakes for a timer that has just begun again.
    m_thread.WakeWithinClock(timer);
    return due;
}

// The page file stands for all that can hold a page, memory and swap together; the virtual figures are the monitor's own.
void CQVManager::SampleMemory()
{
    const auto machine = platform::ReadMachineMemory();
    const auto own = platform::ReadProcessUsage(platform::GetProcessId());
    if (!machine || !own)
        return;
    // With 16 GB of memory, 10 of them available, and 4 GB of swap, 3 of them free, the physical
    // figure is 6 of 16 and the page file 7 of 20.
    const uint64_t used = machine->totalBytes - machine->availableBytes;
    m_observer.UpdateMemory({
        .physical{used, machine->totalBytes},
        .pageFile{used + machine->swapTotalBytes - machine->swapFreeBytes, machine->totalBytes + machine->swapTotalBytes},
        .virtualMemory{own->virtualBytes, kAddressSpace},
    });
}

void CQVManager::SampleNetworks()
{
    CQVVector<TNetwork> networks;
    for (const platform::AdapterTraffic& adapter : platform::ListHardwareAdapters())
        networks.push_back({adapter.name.Bytes(), FormatHardwareAddress(adapter.hardwareAddress), adapter.bitsPerSecond,
                            adapter.receivedBytes, adapter.sentBytes, platform::TickMs()});
    m_observer.UpdateNetworks(std::move(networks));
}

void CQVManager::SampleClock()
{
    // While an answer is awaited the period is not looked at, so two requests never overlap.
    if (!m_clockAnswer && IsDue(m_clockTimer, GetClockPeriodMs()))
    {
        m_ntp.RequestNow();
        m_clockAnswer.emplace(kClockAnswerMs);
    }
    // When 5000 ms pass without an answer, the observer is still told, with an empty offset.
    if (const auto offset = m_ntp.GetFreshOffset(); m_clockAnswer && (offset || m_clockAnswer->IsExpired()))
    {
        m_clockAnswer.reset();
        m_observer.UpdateClock(offset, m_thread.GetStopDescriptor());
    }
}

int64_t CQVManager::GetClockPeriodMs() const
{
    // A period of 200 ms in the parameters becomes 1000, and the time client is then given 2000.
    return std::max(m_params.ntpPeriod, kShortestClockPeriodMs);
}

} // namespace Monitor
