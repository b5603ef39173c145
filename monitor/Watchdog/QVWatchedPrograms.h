// The programs that the watchdogs watch, each known by its user and its command line, and what the monitor's last starts of it
// came to. A start that fails, or a process that ends before it has answered its first heartbeat, begins an episode: the next
// start waits 10 s, each further one twice as long, up to 5 minutes, until a process answers. The journal says when an episode
// begins, why, and when it ends; the starts in between go to the trace log only.
// Whichever process of a program registers while a start of it is pending is that start succeeding, so that a program that
// hands over to a child of its own and exits runs once: a started process that ends before it registers is only a failure once
// no other has registered in its place for as long as the next start would have waited.
// The registration pipe owns it. The watchdogs' threads write to it and the HTTP connections' threads read it, under its lock,
// which is taken under the observer's and takes the journal's.
#pragma once

#include "monitor/commonfiles/System/Thread/QVMutex.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Monitor
{

class CQVDateLog;
class CQVJSONNode;

class CQVWatchedPrograms
{
public:
    static constexpr int64_t kFirstRetryMs = 10'000;
    static constexpr int64_t kLongestRetryMs = 300'000;
    static constexpr int64_t kRegistrationWaitMs = 60'000; // a process that has not registered by then is not watched

    enum class Status
    {
        Running,    // it has registered and answers
        Restarting, // being ended, or started again at once
        Waiting,    // for its next start, after a failed one
        Starting    // started, and not registered yet
    };

    struct TKey
    {
        uint32_t user = 0;
        std::string commandLine;
        auto operator<=>(const TKey&) const = default;
    };

    explicit CQVWatchedPrograms(CQVDateLog& journal) : m_journal(journal) {}

    // A program has registered as `processId`.
    void NoteRegistered(const TKey& key, uint32_t processId);
    // For a watchdog that is about to restart its program: a mark of the registrations so far, and the process that has
    // registered for the program since that mark, if any. Unregistering does not undo a registration.
    uint64_t MarkRegistrations() const;
    std::optional<uint32_t> FindRegistrationSince(const TKey& key, uint64_t mark) const;
    void NoteHealthy(const TKey& key); // it has answered; this ends an episode
    void Forget(const TKey& key);      // it has unregistered

    // The program has gone down: how long to wait before starting it again. `processId` is the one that ended.
    int64_t PlanRestart(const TKey& key, uint32_t processId);

    // Whether the start that comes is part of an episode, whose journal lines go to the trace log.
    bool IsFailing(const TKey& key) const;

    // The outcome of a start: the new process, or nothing with the error of the attempt. Answers the wait before the next
    // attempt when it failed.
    std::optional<int64_t> NoteStart(const TKey& key, std::optional<uint32_t> started, int error);
    // The process of the last start ended before it registered: how long another process may take to register in its place.
    int64_t NoteEndBeforeRegistering(const TKey& key, uint32_t processId);
    // None did in that time: the start has failed, and the next follows at once.
    void NoteNoRegistration(const TKey& key);

    void Describe(CQVJSONNode& list) const; // one object each

private:
    struct TProgram
    {
        Status status = Status::Running;
        uint32_t processId = 0;
        uint32_t starts = 0;       // by the monitor
        uint32_t failures = 0;     // of the starts of this episode
        bool startPending = false; // the process of the last start has not answered yet
        std::optional<int64_t> nextStartMs;
    };

    struct TRegistration
    {
        uint64_t mark = 0;
        uint32_t processId = 0;
    };

    int64_t Fail(const TKey& key, TProgram& program, const std::string& reason);
    void Announce(const TKey& key, const TProgram& program, const std::string& reason, const std::string& next);

    CQVDateLog& m_journal;
    mutable CQVMutex m_lock;
    std::map<TKey, TProgram> m_programs;
    std::map<TKey, TRegistration> m_registrations; // the last of each program, kept when it unregisters
    uint64_t m_lastMark = 0;
};

} // namespace Monitor
