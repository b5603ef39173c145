/*
 * Formats numbers, levels, dates and source names into ShortText values on the stack, which the
 * row templates then append to their sink. Both date formats start from SplitDate, which works on
 * milliseconds already shifted to local time and so needs no time zone data.
 */
#include "System/Log/LogRows.h"

#include <charconv>
#include <chrono>

namespace logging
{
namespace
{

struct DateTexts
{
    ShortText year, month, day, hour, minute, second, millisecond;
};

DateTexts SplitDate(int64_t localMs)
{
    using namespace std::chrono;
    const sys_time<milliseconds> instant{milliseconds(localMs)};
    // floor, not a truncating cast, keeps the time of day positive before 1970: -1 ms becomes
    // 31/12/1969 23:59:59, 999.
    const sys_days midnight = floor<days>(instant);
    const year_month_day date(midnight);
    const hh_mm_ss time(instant - midnight);
    return {Decimal(int(date.year()), 4),         Decimal(unsigned(date.month()), 2), Decimal(unsigned(date.day()), 2),
            Decimal(time.hours().count(), 2),     Decimal(time.minutes().count(), 2), Decimal(time.seconds().count(), 2),
            Decimal(time.subseconds().count(), 3)};
}

} // namespace

ShortText Decimal(uint64_t number, size_t leastDigits)
{
    // The largest uint64_t has 20 digits, so to_chars cannot run out of space. Padding never cuts:
    // Decimal(7, 3) is "007", Decimal(1234, 2) is "1234".
    char digits[20];
    const std::string_view written(digits, std::to_chars(std::begin(digits), std::end(digits), number).ptr);
    ShortText text;
    for (size_t count = written.size(); count < leastDigits; ++count)
        text.append("0");
    text.append(written);
    return text;
}

ShortText LevelName(LogLevel level)
{
    constexpr std::array kNames{"error", "warning", "info", "debug"};
    const auto number = static_cast<uint32_t>(level);
    ShortText text;
    if (number < kNames.size())
        text.append(kNames[number]);
    else
        Append(text, "level", Decimal(number));
    return text;
}

ShortText RowDate(int64_t localMs)
{
    const DateTexts date = SplitDate(localMs);
    ShortText text;
    Append(text, date.day, "/", date.month, "/", date.year, " ", date.hour, ":", date.minute, ":", date.second, ", ",
           date.millisecond);
    return text;
}

ShortText FileDate(int64_t localMs)
{
    const DateTexts date = SplitDate(localMs);
    ShortText text;
    Append(text, date.year, "_", date.month, "_", date.day, "_", date.hour, "h", date.minute, "m", date.second, "s");
    return text;
}

std::string_view GetSourceName(std::string_view path)
{
    // Without a '/', rfind gives npos, and npos + 1 is 0: nothing is removed. Without a '.', the
    // whole name stays.
    path.remove_prefix(path.rfind('/') + 1);
    return path.substr(0, path.rfind('.'));
}

} // namespace logging
