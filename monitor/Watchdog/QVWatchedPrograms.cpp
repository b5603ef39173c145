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
    program.nextStartMs.reset();
    m_registrations[key] = {++m_lastMark, processId};
}

uint64_t CQVWatchedPrograms::MarkRegistrations() const
{
    const CQVAutoMutex guard(m_lock);
    return m_lastMark;
}

std::optional<uint32_t> CQVWatchedPrograms::FindRegistrationSince(const TKey& key, uint64_t mark) const
{
    const CQVAutoMutex guard(m_lock);
    const auto found = m_registrations.find(key);
    if (found == m_registrations.end() || found->second.mark <= mark)
        return std::nullopt;
    return found->second.processId;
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

// The start stays pending: the process may have handed over to another, which registers in its place.
int64_t CQVWatchedPrograms::NoteEndBeforeRegistering(const TKey& key, uint32_t processId)
{
    const CQVAutoMutex guard(m_lock);
    TProgram& program = m_programs[key];
    const int64_t wait = RetryDelayMs(program.failures + 1);
    program.processId = processId;
    program.nextStartMs = platform::TickMs() + wait;
    return wait;
}

void CQVWatchedPrograms::NoteNoRegistration(const TKey& key)
{
    const CQVAutoMutex guard(m_lock);
    TProgram& program = m_programs[key];
    const int64_t waited = RetryDelayMs(++program.failures);
    program.startPending = false;
    program.status = Status::Restarting;
    program.nextStartMs.reset();
    Announce(key, program, "ended before it registered, and no process registered in its place within " + Seconds(waited),
             "started again now");
}

int64_t CQVWatchedPrograms::Fail(const TKey& key, TProgram& program, const std::string& reason)
{
    const int64_t delay = RetryDelayMs(++program.failures);
    program.status = Status::Waiting;
    program.nextStartMs = platform::TickMs() + delay;
    Announce(key, program, reason, "started again in " + Seconds(delay));
    return delay;
}

// Only the failure that begins an episode is journalled.
void CQVWatchedPrograms::Announce(const TKey& key, const TProgram& program, const std::string& reason, const std::string& next)
{
    if (program.failures == 1)
        m_journal.Add(program.processId, "-> " + QuoteForJournal(key.commandLine) + ' ' + reason + " : " + next +
                                             ", then less and less often, up to every " + Seconds(kLongestRetryMs) +
                                             ", until it runs");
    else
        LogInfo("monitor", "'%s' %s : %s", key.commandLine.c_str(), reason.c_str(), next.c_str());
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
