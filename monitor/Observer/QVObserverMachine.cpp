// The checks on the machine's own samples, and the synchronisation of its clock.
#include "monitor/Observer/QVObserver.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "platform/Process.h"
#include "platform/ServiceManager.h"

namespace Monitor
{
namespace
{

constexpr int kClockHelperTimeoutMs = 30'000;

// The division drops the fraction, so 2 of 3 units give 66 and a threshold of 67 is not reached. A
// total of zero gives no value, which keeps the division defined.
std::optional<int32_t> GetWholePercent(const TMemory::TUse& use)
{
    return use.total == 0 ? std::nullopt : std::optional(static_cast<int32_t>(use.used * 100 / use.total));
}

bool RunClockHelper(const std::string& helper, std::initializer_list<std::string_view> arguments, int interrupt)
{
    platform::Command command{{platform::NativeString(helper)}};
    // The check comes before anything is run, so a helper that fails it is never started and the
    // caller sees the same false as for a helper that ran and failed.
    if (!platform::IsSafeFromOtherUsers(command.arguments.front()))
    {
        LogError("ntp", "clock helper '%s' is missing, or other users can change it", helper.c_str());
        return false;
    }
    for (const std::string_view argument : arguments)
        command.arguments.emplace_back(argument);
    const auto result = platform::Run(command, kClockHelperTimeoutMs, interrupt);
    const bool succeeded = result && result->status.Succeeded();
    if (!succeeded)
        LogWarning("ntp", "clock helper failed : %s", (result ? result->output : platform::ErrorText(errno)).c_str());
    return succeeded;
}

} // namespace

// Expects m_lock to be held, as it walks m_apps. Each registered application gets its own alert
// with the same code and value; with an empty register nothing is raised.
void CQVObserver::RaiseForEveryApplication(AlertCode code, const std::string& value)
{
    for (const CQVAppStat& stat : m_apps)
        AddAlert(stat.app, {.code = code, .value = value});
}

void CQVObserver::UpdateCpu(int32_t load)
{
    const CQVAutoMutex guard(m_lock);
    m_cpu = load;
    if (m_cpuCondition.Update(load >= m_params.thresholdCpu))
        RaiseForEveryApplication(AlertCode::CpuOverload, IntToString(load));
    m_cpuStat.AddSample(static_cast<float>(load));
}

void CQVObserver::UpdateTemperature(std::optional<float> temperature)
{
    // Without a reading both hysteresis rules keep their armed sides, as if no time had passed.
    if (!temperature)
        return;
    const CQVAutoMutex guard(m_lock);
    // The rules compare whole degrees, with the fraction cut off: 69.9 counts as 69 and does not
    // reach an upper limit of 70. The alert carries the uncut reading.
    m_lowTemperature.Update(static_cast<int32_t>(*temperature));
    m_highTemperature.Update(static_cast<int32_t>(*temperature));
    if (m_lowTemperature.firedDown || m_highTemperature.firedUp)
        RaiseForEveryApplication(AlertCode::Temperature, FloatToString(*temperature));
}

// One condition serves all the disks, so together they raise one alert a day at most.
void CQVObserver::UpdateSmart(CQVVector<CQVSmart> disks)
{
    const CQVAutoMutex guard(m_lock);
    m_disks = std::move(disks);
    for (const CQVSmart& disk : m_disks)
        if (m_smartCondition.Update(disk.IsFailing()))
            RaiseForEveryApplication(AlertCode::Smart, disk.name);
}

void CQVObserver::UpdateMemory(const TMemory& memory)
{
    const CQVAutoMutex guard(m_lock);
    m_memory = memory;
    const auto percent = GetWholePercent(memory.physical);
    // An unknown percentage counts as a false condition, which also ends a hold in progress.
    // Update answers true only for a true condition, so percent has a value wherever it is
    // dereferenced below.
    if (m_memoryCondition.Update(percent && *percent >= m_params.thresholdMemory))
        RaiseForEveryApplication(AlertCode::MemoryOverload, IntToString(*percent));
}

void CQVObserver::UpdateNetworks(CQVVector<TNetwork> networks)
{
    const CQVAutoMutex guard(m_lock);
    m_networks.Keep(std::move(networks));
}

void CQVObserver::AddLoadToJournal()
{
    m_journal.Add(CQVDateLog::kMonitor, "cpu value : mean = " + FloatToString(m_cpuStat.GetAverage(), 0) +
                                            "% ; max = " + FloatToString(m_cpuStat.GetMax(), 0) + '%');
    if (const auto percent = GetWholePercent(m_memory.physical))
        m_journal.Add(CQVDateLog::kMonitor, "memory value : value = " + IntToString(*percent) + '%');
}

void CQVObserver::UpdateClock(std::optional<int64_t> offset, int interrupt)
{
    if (!m_params.ntpEnabled)
        return;
    // Only the alert and the first-time flag need the lock. It is released before the helper runs,
    // because each run may take up to 30 seconds and would keep everyone else waiting.
    bool first = false;
    {
        const CQVAutoMutex guard(m_lock);
        // The limit is in milliseconds and the offset in FileTime units, hence the multiplication.
        // With a limit of 500, an offset of -750 ms raises an alert with the value "-750ms".
        // Without an offset no alert is raised, yet the synchronisation below still takes place.
        if (offset && std::abs(*offset) >= m_params.ntpOffset * kFileTimeMillisecond)
            RaiseForEveryApplication(AlertCode::Clock, Int64ToString(*offset / kFileTimeMillisecond) + "ms");
        first = std::exchange(m_firstSync, false);
    }
    const bool succeeded = SynchronizeTime(first, interrupt);
    m_journal.Add(CQVDateLog::kMonitor,
                  succeeded ? "system time synchronization succeeded" : "system time synchronization failed");
}

// The machine's own time service sets the clock; the monitor only tells it where and when to look.
bool CQVObserver::SynchronizeTime(bool first, int interrupt) const
{
    // The outcome of "configure" is only logged; the answer to the caller depends on "resync"
    // alone.
    if (first)
        RunClockHelper(m_params.clockHelper, {"configure", m_params.ntpAddress}, interrupt);
    return RunClockHelper(m_params.clockHelper, {"resync"}, interrupt);
}

} // namespace Monitor
