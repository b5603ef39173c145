#include "Store/StoreClock.h"

#include "Store/StoreCatalogue.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace
{

constexpr int64_t kStepMs = 60'000;
constexpr int64_t kTrustForwardAfterMs = 15 * 60'000;
constexpr int64_t kLateAfterStepMs = 60 * 60'000;
constexpr std::string_view kMarkName = ".clock";
constexpr size_t kMarkMaxSize = 4096;

struct TStepUnit
{
    int64_t ms;
    const char* english;
    const char* french;
};

// Translated on display.
constexpr std::array kStepUnits{TStepUnit{86'400'000, "days", "jours"}, TStepUnit{3'600'000, "hours", "heures"},
                                TStepUnit{60'000, "minutes", "minutes"}, TStepUnit{1000, "seconds", "secondes"}};

// The largest unit that the step holds twice, so that "365 days" and "90 seconds" both read well.
const TStepUnit& ChooseUnit(int64_t stepMs)
{
    const auto unit = std::ranges::find_if(kStepUnits, [stepMs](const TStepUnit& each) { return stepMs >= 2 * each.ms; });
    return unit != kStepUnits.end() ? *unit : kStepUnits.back();
}

std::string FormatWall(int64_t wallMs)
{
    return FormatDateTime(UnixMsToFileTime(wallMs), kDateSlashed, kInLocalTime);
}

std::string DescribeStep(int64_t stepMs)
{
    const TStepUnit& unit = ChooseUnit(std::abs(stepMs));
    return Format("%" PRId64 " %s", (std::abs(stepMs) + unit.ms / 2) / unit.ms, unit.english);
}

// The whole text, digits only, as the mark writes them.
std::optional<int64_t> ParseWholeNumber(std::string_view text)
{
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? std::optional(number) : std::nullopt;
}

// Changes at each start of the machine, and never while it runs.
std::string ReadBootId()
{
    const auto text = platform::ReadWholeFile(platform::NativeString("/proc/sys/kernel/random/boot_id"), 64);
    return text ? std::string(Trim(*text)) : std::string();
}

} // namespace

TClockStep StoreClock::Start(const std::string& storageFolder)
{
    m_markPath = JoinPath(storageFolder, kMarkName);
    const int64_t tick = platform::TickMs();
    const int64_t wall = platform::WallTimeMs();
    m_seenOffsetMs = wall - tick;
    m_pendingShiftMs = 0;
    m_pendingSince.reset();
    m_lastStepTick.reset();
    m_countedAhead = false;
    m_unknownSince.reset();
    m_startWallMs = wall;
    m_markHolds = true;
    m_staleMarkTried = false;

    int64_t step = 0;
    const TMarkReading reading = ReadMark();
    if (const std::optional<TMark>& mark = reading.mark; mark && mark->boot == ReadBootId())
    {
        const int64_t expected = mark->wallMs - mark->tickMs;
        if (std::abs(m_seenOffsetMs - expected) > kStepMs)
        {
            step = m_seenOffsetMs - expected;
            NoteStep(step, tick + expected, wall, true);
        }
        else if (mark->aheadMs)
        {
            // The server stopped while a clock ahead waited to count: the files still hold it, and the wait goes on.
            ResumeWait(*mark, std::min(mark->aheadSinceTick, tick));
        }
    }
    else if (mark)
    {
        step = FollowRestart(mark->wallMs, tick, wall);
        // A new wait would cover only the files before this start: those of the one before keep what they took on.
        if (mark->aheadMs && step == 0)
            ResumeWait(*mark, tick);
    }
    else
    {
        // None at all is what a new storage folder has; one that lost it says so once its recordings are read.
        if (!reading.fault.empty())
            SetMarkAside(reading.fault);
        m_unknownSince = tick;
    }
    SaveMark();
    return {step, std::nullopt};
}

void StoreClock::ResumeWait(const TMark& mark, int64_t sinceTick)
{
    m_pendingShiftMs = *mark.aheadMs;
    m_pendingSince = sinceTick;
    m_pendingFromWallMs = mark.aheadFromWallMs;
}

bool StoreClock::HasAwaitedLongEnough() const
{
    return m_unknownSince && platform::TickMs() - *m_unknownSince >= kTrustForwardAfterMs;
}

TClockStep StoreClock::SetRecordedTime(std::optional<uint64_t> newestEnd)
{
    const std::optional<int64_t> since = std::exchange(m_unknownSince, std::nullopt);
    if (!since || !newestEnd)
        return {};
    const int64_t seenMs = FileTimeToUnixMs(*newestEnd);
    QV_INFO("storage",
            "the time since the last run is unknown : the newest recording of the earlier runs, at %s, stands for "
            "what the store saw last",
            FormatWall(seenMs).c_str());
    return {FollowRestart(seenMs, *since, m_startWallMs), std::nullopt};
}

// What the clocks said at `tick` against what the store saw last before a restart of the machine, or before a run that left no
// mark: the time between is unknown. Answers the step that the files of earlier runs take on.
int64_t StoreClock::FollowRestart(int64_t seenWallMs, int64_t tick, int64_t wall)
{
    if (wall < seenWallMs - kStepMs)
    {
        const int64_t step = wall - seenWallMs;
        NoteStep(step, seenWallMs, wall, true);
        return step;
    }
    if (wall <= seenWallMs + kStepMs)
        return 0;
    // The machine may have been off all that time, or its clock may be wrong: until the clock has kept it for a while, the
    // recordings age as if it were wrong.
    m_pendingShiftMs = wall - seenWallMs;
    m_pendingSince = tick;
    m_pendingFromWallMs = wall;
    const std::string seen = FormatWall(seenWallMs);
    const std::string now = FormatWall(wall);
    QV_INFO("storage", "the clock is %s ahead of what the store saw last at %s, after a restart of the machine : %s",
            DescribeStep(m_pendingShiftMs).c_str(), seen.c_str(), now.c_str());
    return m_pendingShiftMs;
}

TClockStep StoreClock::Check()
{
    const int64_t tick = platform::TickMs();
    const int64_t offset = platform::WallTimeMs() - tick;
    TClockStep step;
    if (std::abs(offset - m_seenOffsetMs) > kStepMs)
    {
        step = {offset - m_seenOffsetMs, offset};
        NoteStep(step.ms, tick + m_seenOffsetMs, tick + offset, false);
        m_pendingSince.reset(); // the files have taken this step as well as the one that waited
        m_pendingShiftMs = 0;
    }
    m_seenOffsetMs = offset;

    if (m_pendingSince && tick - *m_pendingSince >= kTrustForwardAfterMs)
    {
        QV_INFO("storage", "the clock has kept its %s ahead for a quarter of an hour : that time passed",
                DescribeStep(m_pendingShiftMs).c_str());
        // Only the files before the start that found it took it on, whichever runs wrote them since; a step meanwhile would have
        // ended the wait. A frame of that start may be dated a little before it.
        step = {-std::exchange(m_pendingShiftMs, 0), std::nullopt, UnixMsToFileTime(m_pendingFromWallMs - kStepMs)};
        m_pendingSince.reset();
        m_lastStepTick = tick;
        m_countedAhead = true;
        m_markHolds = false; // a mark that still had the wait would have the files take it again
    }
    return step;
}

// Not while the time since the last run is unknown: a stop before the recordings tell it leaves it unknown for the next start.
void StoreClock::SaveMark() const
{
    if (m_markPath.empty() || m_unknownSince)
        return;
    std::string mark = "boot=" + ReadBootId() + "\ntick=" + std::to_string(platform::TickMs()) +
                       "\nwall=" + std::to_string(platform::WallTimeMs()) + "\n";
    if (m_pendingSince)
        mark += "ahead=" + std::to_string(m_pendingShiftMs) + "\nsince=" + std::to_string(*m_pendingSince) +
                "\nfrom=" + std::to_string(m_pendingFromWallMs) + "\n";
    // Whatever stands in the place of the mark or of its draft would refuse every mark to come; what cannot be set aside is said
    // once with the failure.
    if (!m_markUnwritable)
    {
        SetAsideFromWay(m_markPath, "the mark of the clocks");
        SetAsideFromWay(m_markPath + std::string(platform::kDraftSuffix), "the mark of the clocks");
    }
    // Said once until it can be written again: the mark left there holds while the clocks keep the course that it has, but grows
    // old, and the next start may count a time since then that the recordings of this run do not show.
    if (!platform::WriteFileAtomically(ToNative(m_markPath), mark))
    {
        if (!m_markUnwritable.exchange(true))
            QV_WARNING("storage", "'%s' cannot be written (%d) : the next start may not know how long the server was stopped",
                       m_markPath.c_str(), platform::LastError());
        SetStaleMarkAside();
    }
    else
    {
        m_markHolds = true;
        m_staleMarkTried = false;
        if (m_markUnwritable.exchange(false))
            QV_INFO("storage", "'%s' is written again", m_markPath.c_str());
    }
}

// After a step, or a wait for a clock ahead that has counted, the mark left in place would have the next start take that step
// again, and the files with it: with none, that start takes the time since as unknown, and the recordings tell it.
void StoreClock::SetStaleMarkAside() const
{
    if (m_markHolds || m_staleMarkTried.exchange(true) ||
        !platform::GetFileInfo(ToNative(m_markPath), platform::Links::DoNotFollow))
        return;
    SetMarkAside("it no longer holds since the clocks changed, and cannot be written again");
}

// A mark that cannot be read, or that says what cannot be, is no better than none.
StoreClock::TMarkReading StoreClock::ReadMark() const
{
    const auto text = platform::ReadWholeFile(ToNative(m_markPath), kMarkMaxSize);
    if (!text)
    {
        const int error = platform::LastError();
        const bool missing = error == ENOENT && !platform::GetFileInfo(ToNative(m_markPath), platform::Links::DoNotFollow);
        return {std::nullopt, missing ? std::string() : Format("it cannot be read (%d)", error)};
    }
    // Every line of a mark ends with its line feed: one that ends without it was cut short by a crash or a full disk, and its
    // last number may have lost digits and still read as one, a false time that the next start would take for a step.
    if (!text->empty() && text->back() != '\n')
        return {std::nullopt, "it is cut short"};
    TMark mark;
    int fields = 0;
    for (const std::string& line : SplitString(*text, "\r\n"))
    {
        const size_t equal = line.find('=');
        const std::string_view key = std::string_view(line).substr(0, equal);
        const std::string_view value = equal == std::string::npos ? std::string_view() : std::string_view(line).substr(equal + 1);
        const auto number = [&](int64_t& target) {
            const auto parsed = ParseWholeNumber(value);
            target = parsed.value_or(-1);
            return parsed.has_value();
        };
        // The three first lines are what every mark has; the others, what a wait for a clock ahead left.
        if (key == "boot")
        {
            mark.boot = value;
            ++fields;
        }
        else if (key == "tick")
            fields += number(mark.tickMs);
        else if (key == "wall")
            fields += number(mark.wallMs);
        else if (key == "ahead")
            std::ignore = number(mark.aheadMs.emplace());
        else if (key == "since")
            std::ignore = number(mark.aheadSinceTick);
        else if (key == "from")
            std::ignore = number(mark.aheadFromWallMs);
    }
    if (mark.aheadMs && (*mark.aheadMs <= 0 || mark.aheadFromWallMs <= 0))
        mark.aheadMs.reset(); // a wait that cannot be resumed
    if (fields != 3 || mark.boot.empty() || mark.tickMs < 0 || mark.wallMs <= 0)
        return {std::nullopt, "it is no mark of the clocks"};
    if (mark.boot == ReadBootId() && mark.tickMs > platform::TickMs())
        return {std::nullopt, "its tick is ahead of the monotonic clock of this boot"};
    if (mark.boot == ReadBootId() && mark.tickMs == 0)
        return {std::nullopt, "its tick of this boot is 0"};
    return {mark, {}};
}

// Renamed, not deleted: what it is cannot be known, and a directory would refuse every mark to come.
void StoreClock::SetMarkAside(const std::string& fault) const
{
    const std::string aside = m_markPath + ".rejected-" + FormatDateTime(GetCurrentFileTime(), kDateDigitsMs, kInUtc);
    if (MoveFileTo(m_markPath, aside))
        QV_WARNING("storage", "'%s' is set aside as '%s' : %s, so the time since the last run is unknown", m_markPath.c_str(),
                   aside.c_str(), fault.c_str());
    else
        QV_WARNING("storage", "'%s' cannot be set aside (%d) : %s, so the time since the last run is unknown", m_markPath.c_str(),
                   platform::LastError(), fault.c_str());
}

uint64_t StoreClock::GetTrustedNow() const
{
    return UnixMsToFileTime(platform::WallTimeMs());
}

bool StoreClock::HasSteppedLately() const
{
    return m_lastStepTick && platform::TickMs() - *m_lastStepTick < kLateAfterStepMs;
}

bool StoreClock::TakeCountedAhead()
{
    return std::exchange(m_countedAhead, false);
}

void StoreClock::NoteStep(int64_t stepMs, int64_t fromMs, int64_t toMs, bool atStart)
{
    Say(stepMs, fromMs, toMs, atStart);
    m_lastStepTick = platform::TickMs();
    m_markHolds = false;
    SaveMark();
}

void StoreClock::Say(int64_t stepMs, int64_t fromMs, int64_t toMs, bool atStart)
{
    const bool forward = stepMs > 0;
    const TStepUnit& unit = ChooseUnit(std::abs(stepMs));
    const int64_t amount = (std::abs(stepMs) + unit.ms / 2) / unit.ms; // the clocks are read a moment apart
    const std::string from = FormatWall(fromMs);
    const std::string to = FormatWall(toMs);
    QV_WARNING("storage", "the clock went %s %" PRId64 " %s%s, from %s to %s", forward ? "forward" : "back", amount, unit.english,
               atStart ? " while the server was stopped" : "", from.c_str(), to.c_str());
    JournalEvent("STORAGE", "WARNING", {},
                 Translate(forward ? "L'horloge a avancé de" : "L'horloge a reculé de") + Format(" %" PRId64 " ", amount) +
                     Translate(unit.french) + Format(", %s -> %s", from.c_str(), to.c_str()));
}
