// A point in time as peers and files carry it, in 100 ns units since 1601-01-01, with its text forms. A plain value.
#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Monitor
{

using FileTime = uint64_t;

inline constexpr int64_t kFileTimeMillisecond = 10'000;
inline constexpr int64_t kFileTimeSecond = 1000 * kFileTimeMillisecond;
inline constexpr int64_t kFileTimeDay = 86'400 * kFileTimeSecond;

FileTime GetSystemFileTime(); // now, in UTC
FileTime UTCToLocalFileTime(FileTime utc);
platform::CivilTime FileTimeToFields(FileTime time);
std::string AbbreviateName(std::string_view name);

// The styles that the monitor uses. QVDateTime.cpp has the whole table, whose other styles go by their numbers.
enum class DateStyle
{
    Trace = 2,     // 01/03/2024 14:05:09, 250
    Status = 3,    // 01/03/2024 14:05:09
    HTTP = 13,     // Fri, 1 Mar 2024 14:05:09 GMT
    Journal = 15,  // 01/03/2024 14:05:09.250
    FileName = 19, // 2024-03-01-14-05-09
    Report = 23,   // 2024-03-01 14:05:09.250
    Day = 102      // 2024-03-01
};

class CQVDateTime
{
public:
    CQVDateTime() : CQVDateTime(GetSystemFileTime()) {}
    explicit CQVDateTime(FileTime value, bool utc = true) : m_value(value), m_utc(utc) {}

    FileTime GetValue() const { return m_value; }
    bool IsUTC() const { return m_utc; }
    platform::CivilTime GetFields() const { return FileTimeToFields(m_value); }
    CQVDateTime ToLocalTime() const { return m_utc ? CQVDateTime(UTCToLocalFileTime(m_value), false) : *this; }

    // No time zone is applied. French names (%MMMM, %MMM, %WWWW, %WWW) come out in Latin-1.
    static std::string Format(FileTime value, std::string_view pattern);
    static std::string FormatStyle(FileTime value, DateStyle style); // empty for an unknown style

private:
    FileTime m_value;
    bool m_utc;
};

inline std::string FormatLocalTime(FileTime utc, DateStyle style)
{
    return CQVDateTime::FormatStyle(UTCToLocalFileTime(utc), style);
}

} // namespace Monitor
