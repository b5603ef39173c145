/*
 * Converts between 100 ns file times and the platform's Unix milliseconds, and turns times into
 * text by token replacement. FormatStyle looks up a pattern by number and hands it to Format,
 * which splits the value into fields and substitutes them. No zone is applied on that path, so a
 * caller who wants local time shifts the value first with UTCToLocalFileTime.
 */
#include "monitor/commonfiles/System/QVDateTime.h"

#include "monitor/commonfiles/Text/QVText.h"

#include <algorithm>
#include <array>

namespace Monitor
{
namespace
{

// Milliseconds from 1601-01-01 to 1970-01-01: 134,774 days of 86,400,000 ms.
constexpr int64_t kUnixEpochMs = 11'644'473'600'000;

// The accents are Latin-1 bytes. An octal escape ends after three digits, whereas a hexadecimal
// one would swallow the "c" that follows in "D\351cembre".
constexpr std::array kFrenchMonths{"Janvier", "F\351vrier", "Mars",      "Avril",   "Mai",      "Juin",
                                   "Juillet", "Ao\373t",    "Septembre", "Octobre", "Novembre", "D\351cembre"};
constexpr std::array kEnglishMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array kFrenchDays{"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"};
constexpr std::array kEnglishDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

struct TStyle
{
    int number;
    std::string_view pattern;
};

// Letters left over after a token are literal: in "%hhh%mmm%sss" the tokens are %hh, %mm and %ss,
// which gives "14h05m09s". The numbers have gaps, so an entry is found by its number, not by its
// index.
constexpr TStyle kStyles[] = {
    {0, "%WWWW %D %MMMM %YYYY  %hh:%mm:%ss, %zzz"},
    {1, "%DD %MM %YYYY %hhh%mmm%sss %zzzms"},
    {2, "%DD/%MM/%YYYY %hh:%mm:%ss, %zzz"},
    {3, "%DD/%MM/%YYYY %hh:%mm:%ss"},
    {4, "%WWW %D %MMM %YYYY   %hh:%mm:%ss,%zzz"},
    {5, "%WWW %hh:%mm:%ss"},
    {6, "%DD/%MM/%YYYY %hh:%mm"},
    {7, "%DD-%MM-%YYYY %hh:%mm"},
    {8, "%DD %MM %YYYY %hhh%mmm%sss"},
    {9, "%hhh%mmm%sss"},
    {10, "%DD/%MM/%YY %hh:%mm:%ss,%zzz"},
    {11, "%DD%MM%YY%hh%mm%ss"},
    {12, "%DD%MM%YY_%hhh%mm"},
    {13, "%W(3), %D %M(3) %YYYY %hh:%mm:%ss GMT"},
    {14, "%YYYY_%MM_%DD_%hhh%mmm%sss_%zzzms"},
    {15, "%DD/%MM/%YYYY %hh:%mm:%ss.%zzz"},
    {16, "%YYYY_%MM_%DD_%hhh%mmm%sss"},
    {17, "%YYYY%MM%DD_%hh%mm%ss_%zzz"},
    {18, "%YYYY-%MM-%DDT%hh:%mm:%ss.%zzzZ"},
    {19, "%YYYY-%MM-%DD-%hh-%mm-%ss"},
    {20, "%YYYY%MM%DD%hh%mm%ss"},
    {21, "%hh:%mm:%ss,%MM-%DD-%YYYY"},
    {22, "%YYYY-%MM-%DD_%hh-%mm-%ss"},
    {23, "%YYYY-%MM-%DD %hh:%mm:%ss.%zzz"},
    {24, "%YYYY-%MM-%DDT%hh:%mm:%ss.%zzz"},
    {100, "%WWWW %D %MMMM %YYYY"},
    {101, "%DD/%MM/%YYYY"},
    {102, "%YYYY-%MM-%DD"},
    {200, "%hh:%mm:%ss, %zzz"},
    {201, "%hh:%mm:%ss"},
    {202, "%hh:%mm"},
};

bool IsRepresentable(FileTime time)
{
    return time <= INT64_MAX;
}

// The division drops whatever is below a millisecond. Times before 1970 come out negative.
int64_t ToUnixMs(FileTime time)
{
    return static_cast<int64_t>(time / kFileTimeMillisecond) - kUnixEpochMs;
}

// The width is a minimum and cuts nothing: 5 with two digits gives "05", but 2024 stays "2024",
// which is why %YY takes the year modulo 100.
std::string Padded(int number, int digits = 1)
{
    return FormatString("%0*d", digits, number);
}

} // namespace

FileTime GetSystemFileTime()
{
    return static_cast<FileTime>(platform::WallTimeUs() * 10 + kUnixEpochMs * kFileTimeMillisecond);
}

FileTime UTCToLocalFileTime(FileTime utc)
{
    // A negative offset is added modulo 2^64, which gives the right result unless the time falls
    // before 1601. It then wraps to a huge value, which Format answers with "invalid format".
    return IsRepresentable(utc) ? utc + platform::ToLocal(ToUnixMs(utc)).utcOffsetSeconds * kFileTimeSecond : utc;
}

platform::CivilTime FileTimeToFields(FileTime time)
{
    return platform::ToUtc(ToUnixMs(time));
}

std::string AbbreviateName(std::string_view name)
{
    // "Mars" and "Juin" stay whole, while "Avril" becomes "Avr.". The size counts bytes, which
    // equals letters in Latin-1.
    return name.size() < 5 ? std::string(name) : std::string(name.substr(0, 3)) + '.';
}

std::string CQVDateTime::Format(FileTime value, std::string_view pattern)
{
    if (!IsRepresentable(value))
        return "invalid format";
    const platform::CivilTime time = FileTimeToFields(value);
    // Months count from 1, days of the week from 0 for Sunday.
    const char* const month = kFrenchMonths[time.month - 1];
    const char* const day = kFrenchDays[time.dayOfWeek];

    // A token comes before its shorter forms.
    const std::pair<std::string_view, std::string> tokens[] = {
        {"%YYYY", Padded(time.year, 4)},
        {"%YY", Padded(time.year % 100, 2)},
        {"%Y", Padded(time.year)},
        {"%M(3)", kEnglishMonths[time.month - 1]},
        {"%MMMM", month},
        {"%MMM", AbbreviateName(month)},
        {"%MM", Padded(time.month, 2)},
        {"%M", Padded(time.month)},
        {"%DD", Padded(time.day, 2)},
        {"%D", Padded(time.day)},
        {"%W(3)", kEnglishDays[time.dayOfWeek]},
        {"%WWWW", day},
        {"%WWW", AbbreviateName(day)},
        {"%WW", Padded(time.dayOfWeek, 2)},
        {"%W", Padded(time.dayOfWeek)},
        {"%hh", Padded(time.hour, 2)},
        {"%h", Padded(time.hour)},
        {"%mm", Padded(time.minute, 2)},
        {"%m", Padded(time.minute)},
        {"%ss", Padded(time.second, 2)},
        {"%s", Padded(time.second)},
        {"%zzz", Padded(time.millisecond, 3)},
        {"%z", Padded(time.millisecond)},
    };
    std::string text(pattern);
    // The replacements hold no percent sign, so a later token cannot match inside text already
    // inserted.
    for (const auto& [token, replacement] : tokens)
        text = ReplaceAll(text, token, replacement);
    return text;
}

std::string CQVDateTime::FormatStyle(FileTime value, DateStyle style)
{
    const TStyle* const found = std::ranges::find(kStyles, static_cast<int>(style), &TStyle::number);
    return found == std::end(kStyles) ? std::string() : Format(value, found->pattern);
}

} // namespace Monitor
