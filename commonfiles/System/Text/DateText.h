// Dates as texts. Values are FILETIMEs: 100 ns units since 1601-01-01. Any thread may call these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The examples are in French. Any other number is written as kDateLong.
enum DateStyle : int32_t
{
    kDateLong = 0,                // Mardi 3 Février 2015    14:05:09, 007
    kDateSpacedMs = 1,            // 03 02 2015 14h05m09s 007ms
    kDateSlashedCommaMs = 2,      // 03/02/2015 14:05:09, 007
    kDateSlashed = 3,             // 03/02/2015 14:05:09
    kDateShortNames = 4,          // Mar. 3 Fév. 2015   14:05:09,007
    kDateWeekdayTime = 5,         // Mar. 14:05:09
    kDateSlashedMinutes = 6,      // 03/02/2015 14:05
    kDateDashedMinutes = 7,       // 03-02-2015  14:05
    kDateSpaced = 8,              // 03 02 2015 14h05m09s
    kTimeLettered = 9,            // 14h05m09s
    kDateShortYearMs = 10,        // 03/02/15 14:05:09,007
    kDateDigitsAnyYear = 11,      // 20150203140509
    kDateShortFileName = 12,      // 030215_14h05
    kDateHttp = 13,               // Tue, 03 Feb 2015 14:05:09 GMT
    kDateFileNameMs = 14,         // 2015_02_03_14h05m09s_007ms
    kDateSlashedMs = 15,          // 03/02/2015 14:05:09.007
    kDateFileName = 16,           // 2015_02_03_14h05m09s
    kDateDigitsMs = 17,           // 20150203_140509_007
    kDateIso8601 = 18,            // 2015-02-03T14:05:09.007Z
    kDateAllDashes = 19,          // 2015-02-03-14-05-09
    kDateDigits = 20,             // 20150203140509
    kDateTimeThenMonthFirst = 21, // 14:05:09,02-03-2015
    kDateDashedFileName = 22,     // 2015-02-03_14-05-09
    kDateIsoBareMs = 23,          // 2015-02-03 14:05:09.7
    kDayLong = 100,               // Mardi 3 Février 2015
    kDaySlashed = 101,            // 03/02/2015
    kDayIso = 102,                // 2015-02-03
    kTimeMs = 200,                // 14:05:09, 007
    kTimeSeconds = 201,           // 14:05:09
    kTimeMinutes = 202,           // 14:05
    kTimeDuration = 203,          // "02h 05min" or "05min 09sec": the time since 1601-01-01 01:00
    kTimeHour = 300               // 14h
};

inline constexpr bool kInUtc = true;
inline constexpr bool kInLocalTime = false;

// With `utc` the value is shown as it is; otherwise it is first converted to local time.
std::string FormatDateTime(uint64_t fileTime, int32_t style, bool utc);

// The value with a pattern of fields: %Y, %y and %E the year in four, two and any digits; %m the month, %d and %e the day, in two
// or any digits; %H, %M and %S the hour, minute and second; %L and %l the milliseconds in three or any digits; %A and %a the
// day's name, %B and %b the month's, in full or short; %w and %n those of the HTTP dates. Anything else is copied.
std::string FormatDateTimePattern(uint64_t fileTime, std::string_view pattern, bool utc);

// The language of day and month names, as an index of CQVDico. English until it is called.
void SetDateLanguage(int language);

// By the machine's daylight-saving rule for the value's own date.
uint64_t UtcToLocalFileTime(uint64_t fileTime);
uint64_t LocalToUtcFileTime(uint64_t fileTime);
