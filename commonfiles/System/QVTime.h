// One instant, held as a FILETIME count (100 ns units since 1601-01-01 UTC), and a mode that says whether its calendar fields
// speak UTC or local time. A copyable value that threads may share: each operation is one atomic step on the instant.
//
// Local mode uses today's offset from UTC whatever the date; the epoch functions and Format use the rule of the date itself.
#pragma once

#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

inline constexpr uint64_t kFileTimePerMillisecond = 10'000;
inline constexpr uint64_t kFileTimePerSecond = 1000 * kFileTimePerMillisecond;
inline constexpr uint64_t kFileTimePerMinute = 60 * kFileTimePerSecond;
inline constexpr uint64_t kFileTimePerHour = 60 * kFileTimePerMinute;
inline constexpr uint64_t kFileTimePerDay = 24 * kFileTimePerHour;
inline constexpr uint64_t kFileTimeOfUnixEpoch = 116'444'736'000'000'000;

uint64_t GetCurrentFileTime();

// Local time minus UTC, as the zone's rule gave it when the minute of `fileTime` (a time of about now) began. Zones change their
// offset only on the minute, so the rule is read once a minute and not for each frame. Any thread; no lock.
int GetUtcOffsetSecondsOfMinute(uint64_t fileTime);
// The offset that was read last, without looking at any clock or rule: for a signal handler.
int GetLatestUtcOffsetSeconds();

constexpr uint64_t FileTimeToMilliseconds(uint64_t fileTime)
{
    return fileTime / kFileTimePerMillisecond;
}

constexpr uint64_t FileTimeToMinutes(uint64_t fileTime)
{
    return fileTime / kFileTimePerMinute;
}

constexpr uint64_t MillisecondsToFileTime(uint64_t milliseconds)
{
    return milliseconds * kFileTimePerMillisecond;
}

constexpr uint64_t MinutesToFileTime(uint64_t minutes)
{
    return minutes * kFileTimePerMinute;
}

constexpr int64_t FileTimeToUnixMs(uint64_t fileTime)
{
    return static_cast<int64_t>(FileTimeToMilliseconds(fileTime) - FileTimeToMilliseconds(kFileTimeOfUnixEpoch));
}

// Times from a client may lie anywhere in their type: past either end of the FILETIME range they stop at that end.
constexpr uint64_t UnixMsToFileTime(int64_t unixMs)
{
    constexpr int64_t kFirstMs = -static_cast<int64_t>(kFileTimeOfUnixEpoch / kFileTimePerMillisecond);
    constexpr int64_t kLastMs = static_cast<int64_t>((UINT64_MAX - kFileTimeOfUnixEpoch) / kFileTimePerMillisecond);
    if (unixMs <= kFirstMs)
        return 0;
    if (unixMs > kLastMs)
        return UINT64_MAX;
    return unixMs < 0 ? kFileTimeOfUnixEpoch - MillisecondsToFileTime(0 - static_cast<uint64_t>(unixMs))
                      : kFileTimeOfUnixEpoch + MillisecondsToFileTime(static_cast<uint64_t>(unixMs));
}

// A time moved by a signed distance, in its own units, that stops at either end of its type instead of wrapping.
constexpr uint64_t ShiftClamped(uint64_t time, int64_t distance)
{
    const uint64_t magnitude = distance < 0 ? 0 - static_cast<uint64_t>(distance) : static_cast<uint64_t>(distance);
    return distance < 0 ? time - std::min(time, magnitude) : time + std::min(UINT64_MAX - time, magnitude);
}

constexpr int64_t ShiftClamped(int64_t time, int64_t distance)
{
    int64_t shifted = 0;
    if (!__builtin_add_overflow(time, distance, &shifted))
        return shifted;
    return distance < 0 ? INT64_MIN : INT64_MAX;
}

class CQVTime
{
public:
    CQVTime() : CQVTime(GetCurrentFileTime()) {}
    explicit CQVTime(uint64_t fileTime) : m_value(fileTime) {}
    CQVTime(const CQVTime& other) { *this = other; }
    CQVTime& operator=(const CQVTime& other);

    void SetNow() { m_value = GetCurrentFileTime(); }
    uint64_t GetFileTime() const { return m_value; }
    void SetFileTime(uint64_t fileTime) { m_value = fileTime; }
    uint64_t GetLocalFileTime() const;

    void SetUTCMode() { m_utcMode = true; } // the default
    void SetLocalMode() { m_utcMode = false; }
    bool IsUTCMode() const { return m_utcMode; }

    platform::CivilTime GetSystemTime() const;
    int GetYear() const { return GetSystemTime().year; }
    int GetMonth() const { return GetSystemTime().month; }
    int GetDay() const { return GetSystemTime().day; }
    int GetHour() const { return GetSystemTime().hour; }
    int GetMinute() const { return GetSystemTime().minute; }
    int GetSecond() const { return GetSystemTime().second; }
    int GetSecondOfWeek() const; // since Monday 00:00:00

    // False, with the instant unchanged, for a date or a time of day that does not exist.
    bool SetSystemTime(const platform::CivilTime& fields);
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
    bool SetHour(int hour);
    bool SetMinuteSecond(int minute, int second, int millisecond = 0);

    void AddMilliseconds(int64_t milliseconds) { m_value += MillisecondsToFileTime(static_cast<uint64_t>(milliseconds)); }
    void AddMinutes(int64_t minutes) { m_value += MinutesToFileTime(static_cast<uint64_t>(minutes)); }

    // At most 1,000,000,000 either way; positive when this one is later.
    int32_t GetDifferenceMs(const CQVTime& other) const;
    int32_t GetAbsDifferenceMs(const CQVTime& other) const;

    bool IsEqual(const CQVTime& other) const { return GetFileTime() == other.GetFileTime(); }
    bool IsLaterOrEqual(const CQVTime& other) const { return GetFileTime() >= other.GetFileTime(); }
    bool operator==(const CQVTime& other) const { return IsEqual(other); }
    auto operator<=>(const CQVTime& other) const { return GetFileTime() <=> other.GetFileTime(); }

    std::string ToString() const;                  // "01/03/2014 12:00:00,007"
    std::string Format(int style, bool utc) const; // a style of FormatDateTime

    // Milliseconds since 1970-01-01 counted in local time.
    void SetFromLocalEpochMs(int64_t localMs); // selects UTC mode
    int64_t GetLocalEpochMs() const;
    int64_t ConvertToLocalEpochMs(); // also shifts the stored count to local time, and selects local mode

private:
    template <class Change>
    bool ChangeFields(Change change);
    int64_t GetModeOffsetMs() const;

    std::atomic<uint64_t> m_value{0};
    std::atomic<bool> m_utcMode{true};
};
