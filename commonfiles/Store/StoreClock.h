// The store manager's view of the wall clock, which a wrong setting may move by a year. Age regulation goes by the real time
// that has passed since a recording was made, which the monotonic clock measures while the server runs, and across a restart of
// the server as long as the machine has not restarted: the file ".clock" of the storage folder keeps what the clocks said last
// (docs/formats/store.md). A wall clock that strays more than a minute from that has stepped, at a start as while running: the
// step is said once, as a warning and a journal record with both dates, and the files written before it take it on
// (CQVBubbleFilterStore::ShiftClock), so that they age by the real time since. After a restart of the machine that time is
// unknown: a clock behind what the store saw last has stepped back, and one ahead of it counts as time that passed once the
// clock has kept it for a quarter of an hour, so that a clock that was ahead for a few minutes removes nothing.
//
// A ".clock" that is missing, cannot be read, or says what cannot be (a tick of this boot that the monotonic clock has not
// reached yet, or of 0) leaves that time unknown as after a restart of the machine. Whatever lies in its place is set aside,
// with one warning, and the newest recording of the earlier runs stands for what the store saw last, once the stores have read
// their files (SetRecordedTime). Anything but a file in the place of the mark's draft is set aside too, and the mark is written.
// A mark that cannot be written after the clocks have changed (a step, a wait for a clock ahead that has counted) would have the
// next start take that change again: it is set aside, so that the next start finds the time unknown.
//
// The manager owns it; only its thread "CQVBubbleStoreManager::Manage" calls it, after Start, which the manager's Start calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// A step that the files written before it did not see.
struct TClockStep
{
    int64_t ms = 0;                      // 0 when there is none
    std::optional<int64_t> toOffsetMs;   // the wall clock minus the ticks after it; none: it concerns earlier runs only
    std::optional<uint64_t> beganBefore; // a FILETIME: of the earlier runs' files, it concerns those that began before it
};

class StoreClock
{
public:
    TClockStep Start(const std::string& storageFolder);
    TClockStep Check(); // once a second or more often

    // After a start that found no sound mark, until SetRecordedTime: age regulation waits for it.
    bool AwaitsRecordedTime() const { return m_unknownSince.has_value(); }
    bool HasAwaitedLongEnough() const; // the stores may take longer to read their files than a quarter of an hour
    // The newest end of the files of earlier runs, with their shift (a FILETIME); none when there is no such file.
    TClockStep SetRecordedTime(std::optional<uint64_t> newestEnd);

    void SaveMark() const; // what the store saw last, for the next start

    uint64_t GetTrustedNow() const; // a FILETIME
    bool HasSteppedLately() const;  // within the hour after a step
    bool TakeCountedAhead();        // a clock ahead after a restart of the machine now counts as time that passed

private:
    struct TMark
    {
        std::string boot;
        int64_t tickMs = 0;
        int64_t wallMs = 0;
        // A clock found ahead after a restart of the machine that had not counted yet when the server stopped: by how much, the
        // tick of that boot since which it waited, and the wall clock of the start that found it.
        std::optional<int64_t> aheadMs;
        int64_t aheadSinceTick = 0;
        int64_t aheadFromWallMs = 0;
    };

    struct TMarkReading
    {
        std::optional<TMark> mark;
        std::string fault; // why a mark that is there cannot be believed
    };

    TMarkReading ReadMark() const;
    void SetMarkAside(const std::string& fault) const;
    void SetStaleMarkAside() const;
    void ResumeWait(const TMark& mark, int64_t sinceTick);
    int64_t FollowRestart(int64_t seenWallMs, int64_t tick, int64_t wall);
    void NoteStep(int64_t stepMs, int64_t fromMs, int64_t toMs, bool atStart);
    static void Say(int64_t stepMs, int64_t fromMs, int64_t toMs, bool atStart);

    std::string m_markPath;
    int64_t m_seenOffsetMs = 0;            // wall clock minus ticks, at the last check
    int64_t m_pendingShiftMs = 0;          // a clock ahead after a restart of the machine, which the files took on for a while
    std::optional<int64_t> m_pendingSince; // the tick since which it waits
    int64_t m_pendingFromWallMs = 0;       // the wall clock of the start that found it: the files before took it on
    std::optional<int64_t> m_lastStepTick;
    bool m_countedAhead = false;
    mutable std::atomic<bool> m_markUnwritable{false}; // since the last mark that could be written
    mutable std::atomic<bool> m_markHolds{true};       // the mark in place says what the clocks still say
    mutable std::atomic<bool> m_staleMarkTried{false}; // since the last mark that could be written
    std::optional<int64_t> m_unknownSince;             // the tick of a start that found no sound mark, until the recordings tell
    int64_t m_startWallMs = 0;
};
