#include "Store/StoreClock.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace
{

constexpr int64_t kStepMs = 60'000;
constexpr int64_t kTrustForwardAfterMs = 15 * 60'000;
constexpr int64_t kLateAfterStepMs = 60 * 60'000;

int64_t GetOffsetMs()
{
    return platform::WallTimeMs() - platform::TickMs();
}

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

} // namespace

void StoreClock::Reset()
{
    m_seenOffsetMs = m_trustedOffsetMs = GetOffsetMs();
    m_pendingSince.reset();
    m_lastStepTick.reset();
}

void StoreClock::Check()
{
    const int64_t tick = platform::TickMs();
    const int64_t offset = platform::WallTimeMs() - tick;
    if (std::abs(offset - m_seenOffsetMs) > kStepMs)
    {
        Say(offset - m_seenOffsetMs, tick + m_seenOffsetMs, tick + offset);
        m_lastStepTick = tick;
        m_pendingSince = tick;
    }
    m_seenOffsetMs = offset;

    // A drift, or a step back, counts at once; a step forward once the clock has kept it.
    if (offset <= m_trustedOffsetMs + kStepMs || (m_pendingSince && tick - *m_pendingSince >= kTrustForwardAfterMs))
    {
        m_trustedOffsetMs = offset;
        m_pendingSince.reset();
    }
}

uint64_t StoreClock::GetTrustedNow() const
{
    const int64_t wall = platform::WallTimeMs();
    return UnixMsToFileTime(std::min(wall, platform::TickMs() + m_trustedOffsetMs));
}

bool StoreClock::HasSteppedLately() const
{
    return m_lastStepTick && platform::TickMs() - *m_lastStepTick < kLateAfterStepMs;
}

void StoreClock::Say(int64_t stepMs, int64_t fromMs, int64_t toMs)
{
    const bool forward = stepMs > 0;
    const TStepUnit& unit = ChooseUnit(std::abs(stepMs));
    const int64_t amount = (std::abs(stepMs) + unit.ms / 2) / unit.ms; // the clocks are read a moment apart
    const std::string from = FormatWall(fromMs);
    const std::string to = FormatWall(toMs);
    QV_WARNING("storage", "the clock went %s %" PRId64 " %s, from %s to %s", forward ? "forward" : "back", amount, unit.english,
               from.c_str(), to.c_str());
    JournalEvent("STORAGE", "WARNING", {},
                 Translate(forward ? "L'horloge a avancé de" : "L'horloge a reculé de") + Format(" %" PRId64 " ", amount) +
                     Translate(unit.french) + Format(", %s -> %s", from.c_str(), to.c_str()));
}
