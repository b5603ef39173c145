/*
 * Holds a moment as one atomic count of 100 ns steps since 1601 and converts it to and from
 * calendar fields. The mode decides whether those fields are read and set in UTC or with the
 * current local offset. Setters share ChangeFields, which checks the new fields before it swaps
 * the count in. A separate cache keeps the UTC offset of the last minute looked up.
 */
#include "System/QVTime.h"

#include "System/Text/DateText.h"
#include "System/Text/Format.h"

#include <algorithm>

namespace
{

constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;
constexpr uint64_t kLargestDifferenceMs = 1'000'000'000;

bool Exists(const platform::CivilTime& fields)
{
    // The ranges are tested before the chrono date is built, since its month and day types hold
    // only small values. The date test then catches what the ranges let through, such as 30
    // February.
    const auto within = [](int value, int first, int last) { return value >= first && value <= last; };
    return within(fields.year, kFirstYear, kLastYear) && within(fields.month, 1, 12) && within(fields.day, 1, 31) &&
           (std::chrono::year(fields.year) / fields.month / fields.day).ok() && within(fields.hour, 0, 23) &&
           within(fields.minute, 0, 59) && within(fields.second, 0, 59) && within(fields.millisecond, 0, 999);
}

int64_t GetCurrentOffsetMs()
{
    return int64_t{platform::UtcOffsetSeconds()} * 1000;
}

// The minute since 1601 and the offset read in it share one word, so that no reader mixes two readings. 0: nothing read yet.
constexpr int kOffsetBits = 20;
constexpr int kOffsetBias = 1 << (kOffsetBits - 1); // offsets lie within a day, well inside 2^19 seconds either way
std::atomic<uint64_t> g_offsetOfMinute{0};

int OffsetOf(uint64_t reading)
{
    return static_cast<int>(reading & ((uint64_t{1} << kOffsetBits) - 1)) - kOffsetBias;
}

} // namespace

int GetUtcOffsetSecondsOfMinute(uint64_t fileTime)
{
    // One is added so that the first minute of 1601 cannot be mistaken for the empty cache, which
    // is 0.
    const uint64_t minute = FileTimeToMinutes(fileTime) + 1;
    if (const uint64_t reading = g_offsetOfMinute.load(std::memory_order_relaxed); reading >> kOffsetBits == minute)
        return OffsetOf(reading);
    const int offset = platform::ToLocal(FileTimeToUnixMs(fileTime)).utcOffsetSeconds;
    // The bias keeps the low bits from going negative: an offset of -3600 is stored as 520688, and
    // OffsetOf takes 524288 off again. Threads that miss together each look the offset up and
    // store a whole word, so relaxed order is enough.
    g_offsetOfMinute.store(minute << kOffsetBits | static_cast<uint64_t>(offset + kOffsetBias), std::memory_order_relaxed);
    return offset;
}

int GetLatestUtcOffsetSeconds()
{
    const uint64_t reading = g_offsetOfMinute.load(std::memory_order_relaxed);
    return reading == 0 ? 0 : OffsetOf(reading);
}

uint64_t GetCurrentFileTime()
{
    constexpr uint64_t kFileTimePerMicrosecond = 10;
    return static_cast<uint64_t>(platform::WallTimeUs()) * kFileTimePerMicrosecond + kFileTimeOfUnixEpoch;
}

// Written out because an atomic member has no copy assignment.
CQVTime& CQVTime::operator=(const CQVTime& other)
{
    m_value = other.GetFileTime();
    m_utcMode = other.IsUTCMode();
    return *this;
}

uint64_t CQVTime::GetLocalFileTime() const
{
    return m_value + MillisecondsToFileTime(static_cast<uint64_t>(GetCurrentOffsetMs()));
}

// In local mode this is the offset in force now, whatever the date of the stored time.
int64_t CQVTime::GetModeOffsetMs() const
{
    return m_utcMode ? 0 : GetCurrentOffsetMs();
}

platform::CivilTime CQVTime::GetSystemTime() const
{
    return platform::ToUtc(FileTimeToUnixMs(m_value) + GetModeOffsetMs());
}

int CQVTime::GetSecondOfWeek() const
{
    const platform::CivilTime fields = GetSystemTime();
    // Sunday is 0 in dayOfWeek and becomes 6 here, Monday 0. Tuesday 01:00:05 gives (24 + 1) *
    // 3600 + 5 = 90005.
    const int daysSinceMonday = (fields.dayOfWeek + 6) % 7;
    return ((daysSinceMonday * 24 + fields.hour) * 60 + fields.minute) * 60 + fields.second;
}

template <class Change>
bool CQVTime::ChangeFields(Change change)
{
    // Read once, so that taking the time apart and putting it together use the same offset even if
    // it changes meanwhile.
    const int64_t offsetMs = GetModeOffsetMs();
    for (uint64_t value = m_value;;)
    {
        platform::CivilTime fields = platform::ToUtc(FileTimeToUnixMs(value) + offsetMs);
        change(fields);
        if (!Exists(fields))
            return false;
        // When another thread has changed the time, the failed exchange loads its value, and the
        // change is applied afresh to that. Fields that do not exist leave the stored time
        // untouched.
        if (m_value.compare_exchange_weak(value, UnixMsToFileTime(platform::FromUtc(fields) - offsetMs)))
            return true;
    }
}

bool CQVTime::SetSystemTime(const platform::CivilTime& fields)
{
    return ChangeFields([&](platform::CivilTime& target) { target = fields; });
}

bool CQVTime::SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    return SetSystemTime({year, month, day, hour, minute, second, millisecond});
}

bool CQVTime::SetHour(int hour)
{
    return ChangeFields([&](platform::CivilTime& fields) { fields.hour = hour; });
}

bool CQVTime::SetMinuteSecond(int minute, int second, int millisecond)
{
    return ChangeFields([&](platform::CivilTime& fields) {
        fields.minute = minute;
        fields.second = second;
        fields.millisecond = millisecond;
    });
}

int32_t CQVTime::GetDifferenceMs(const CQVTime& other) const
{
    const uint64_t mine = m_value;
    const uint64_t theirs = other.m_value;
    // Subtracting the smaller from the larger keeps the unsigned difference from wrapping.
    const uint64_t distanceMs = FileTimeToMilliseconds(std::max(mine, theirs) - std::min(mine, theirs));
    // The cap, about 11.5 days, keeps the result within 32 bits: a time 30 days before the other
    // gives -1000000000.
    const auto magnitude = static_cast<int32_t>(std::min(distanceMs, kLargestDifferenceMs));
    return mine > theirs ? magnitude : -magnitude;
}

int32_t CQVTime::GetAbsDifferenceMs(const CQVTime& other) const
{
    return std::abs(GetDifferenceMs(other));
}

std::string CQVTime::ToString() const
{
    const platform::CivilTime fields = GetSystemTime();
    return ::Format("%2.2d/%2.2d/%4.4d %2.2d:%2.2d:%2.2d,%3.3d", fields.day, fields.month, fields.year, fields.hour,
                    fields.minute, fields.second, fields.millisecond);
}

std::string CQVTime::Format(int style, bool utc) const
{
    return FormatDateTime(m_value, style, utc);
}

void CQVTime::SetFromLocalEpochMs(int64_t localMs)
{
    m_value = LocalToUtcFileTime(UnixMsToFileTime(localMs));
    SetUTCMode();
}

int64_t CQVTime::GetLocalEpochMs() const
{
    return FileTimeToUnixMs(UtcToLocalFileTime(m_value));
}

int64_t CQVTime::ConvertToLocalEpochMs()
{
    const uint64_t local = UtcToLocalFileTime(m_value);
    // The stored count itself is replaced, where GetLocalEpochMs only reads it, so a second call
    // shifts the time again.
    m_value = local;
    SetLocalMode();
    return FileTimeToUnixMs(local);
}
