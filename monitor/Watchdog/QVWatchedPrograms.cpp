#include "monitor/Watchdog/QVWatchedPrograms.h"

#include "monitor/QVDateLog.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVJSON.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "platform/Clock.h"

#include <array>

namespace Monitor
{
namespace
{

constexpr std::array kStatusTexts{"run", "restart", "wait", "start"};

int64_t RetryDelayMs(uint32_t failures)
{
    int64_t delay = CQVWatchedPrograms::kFirstRetryMs;
    for (uint32_t failure = 1; failure < failures && delay < CQVWatchedPrograms::kLongestRetryMs; ++failure)
        delay *= 2;
    return std::min(delay, CQVWatchedPrograms::kLongestRetryMs);
}

std::string Seconds(int64_t ms)
{
    return IntToString(static_cast<int32_t>(ms / 1000)) + " s";
}

} // namespace

void CQVWatchedPrograms::NoteRegistered(const TKey& key, uint32_t processId)
{
    const CQVAutoMutex guard(m_lock);
    TProgram& program = m_programs[key];
    program.status = Status::Running;
    program.processId = processId;
    program.registeredId = processId;
    program.nextStartMs.reset();
}

void CQVWatchedPrograms::NoteHealthy(const TKey& key)
{
    const CQVAutoMutex guard(m_lock);
    const auto found = m_programs.find(key);
    if (found == m_programs.end())
        return;
    TProgram& program = found->second;
    program.status = Status::Running;
    if (!std::exchange(program.startPending, false) || program.failures == 0)
        return;
    m_journal.Add(program.processId, QuoteForJournal(key.commandLine) + " runs again after " + UIntToString(program.failures) +
                                         (program.failures == 1 ? " failed start" : " failed starts"));
    program.failures = 0;
}

void CQVWatchedPrograms::Forget(const TKey& key)
{
    const CQVAutoMutex guard(m_lock);
    m_programs.erase(key);
}

int64_t CQVWatchedPrograms::PlanRestart(const TKey& key, uint32_t processId)
{
    const CQVAutoMutex guard(m_lock);
    TProgram& program = m_programs[key];
    program.processId = processId;
    program.status = Status::Restarting;
    if (!program.startPending)
    {
        program.failures = 0;
        return 0;
    }
    program.startPending = false;
    return Fail(key, program, "ended before it answered");
}

bool CQVWatchedPrograms::IsFailing(const TKey& key) const
{
    const CQVAutoMutex guard(m_lock);
    const auto found = m_programs.find(key);
    return found != m_programs.end() && found->second.failures > 0;
}

std::optional<int64_t> CQVWatchedPrograms::NoteStart(const TKey& key, std::optional<uint32_t> started, int error)
{
    const CQVAutoMutex guard(m_lock);
    TProgram& program = m_programs[key];
    ++program.starts;
    if (!started)
        return Fail(key, program, "could not be started : error " + IntToString(error));
    program.startPending = true;
    program.status = Status::Starting;
    program.processId = *started;
    program.nextStartMs.reset();
    return std::nullopt;
}

int64_t CQVWatchedPrograms::NoteEndBeforeRegistering(const TKey& key, uint32_t processId)
{
    const CQVAutoMutex guard(m_lock);
    TProgram& program = m_programs[key];
    program.processId = processId;
    program.startPending = false;
    return Fail(key, program, "ended before it registered");
}

bool CQVWatchedPrograms::HasRegistered(const TKey& key, uint32_t processId) const
{
    const CQVAutoMutex guard(m_lock);
    const auto found = m_programs.find(key);
    return found != m_programs.end() && found->second.registeredId == processId;
}

// Only the failure that begins an episode is journalled.
int64_t CQVWatchedPrograms::Fail(const TKey& key, TProgram& program, const std::string& reason)
{
    const int64_t delay = RetryDelayMs(++program.failures);
    program.status = Status::Waiting;
    program.nextStartMs = platform::TickMs() + delay;
    if (program.failures == 1)
        m_journal.Add(program.processId, "-> " + QuoteForJournal(key.commandLine) + ' ' + reason + " : started again in " +
                                             Seconds(delay) + ", then less and less often, up to every " +
                                             Seconds(kLongestRetryMs) + ", until it runs");
    else
        LogInfo("monitor", "'%s' %s : started again in %lld ms", key.commandLine.c_str(), reason.c_str(),
                static_cast<long long>(delay));
    return delay;
}

void CQVWatchedPrograms::Describe(CQVJSONNode& list) const
{
    const CQVAutoMutex guard(m_lock);
    for (const auto& [key, program] : m_programs)
    {
        CQVJSONNode& entry = list.AddObject();
        entry.AddString("path", key.commandLine);
        entry.AddNumber("user", key.user);
        entry.AddNumber("processid", program.processId);
        entry.AddString("status", kStatusTexts[static_cast<size_t>(program.status)]);
        entry.AddNumber("restarts", program.starts);
        entry.AddNumber("failures", program.failures);
        if (program.nextStartMs)
            entry.AddNumber("next-start",
                            static_cast<double>(std::max<int64_t>(*program.nextStartMs - platform::TickMs(), 0) / 1000));
    }
}

} // namespace Monitor
