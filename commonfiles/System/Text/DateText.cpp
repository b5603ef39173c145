/*
 * Turns FILETIMEs into text by splitting them into calendar fields and expanding a pattern one
 * letter at a time. A numbered style is looked up in a table of patterns, except the duration
 * style, which has its own arithmetic. Local time is reached by shifting the count itself by the
 * zone's offset, after which the fields are split as if it were UTC. The only state that changes
 * is the language index, an atomic that FormatFields reads once for each text.
 */
#include "System/Text/DateText.h"

#include "System/QVTime.h"
#include "System/Text/Format.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace
{

using DayNames = std::array<std::string_view, 7>;
using MonthNames = std::array<std::string_view, 12>;

// Days run from Sunday and months from January, because FormatField uses dayOfWeek and month - 1
// as indexes.
struct Names
{
    DayNames days;
    DayNames shortDays;
    MonthNames months;
    MonthNames shortMonths;
};

// In the order of the dictionary's languages. Dutch has no names of its own.
constexpr std::array kNames{
    Names{
        {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"},
        {"Dim.", "Lun.", "Mar.", "Mer.", "Jeu.", "Ven.", "Sam."},
        {"Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre", "Octobre", "Novembre", "Décembre"},
        {"Jan.", "Fév.", "Mar.", "Avr.", "Mai", "Juin", "Juil.", "Août", "Sept.", "Oct.", "Nov.", "Déc."}},
    Names{{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
          {"Sun.", "Mon.", "Tue.", "Wen.", "Thu.", "Fri.", "Sat."},
          {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
           "December"},
          {"Jan.", "Feb.", "Mar.", "Apr.", "May", "June", "July", "Aug", "Sept.", "Oct.", "Nov.", "Dec."}},
    Names{{"Domenica", "Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato"},
          {"Dom.", "Lun.", "Mar.", "Mer.", "Gio.", "Ven.", "Sab."},
          {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre", "Ottobre", "Novembre",
           "Dicembre"},
          {"Gen.", "Feb.", "Mar.", "Apr.", "Mag.", "Giu.", "Lug.", "Ago.", "Set.", "Ott.", "Nov.", "Dic."}},
    Names{{"Domingo", "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado"},
          {"Dom.", "Lun.", "Mar.", "Mié.", "Jue.", "Vie.", "Sáb."},
          {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre",
           "Diciembre"},
          {"Ene.", "Feb.", "Mar.", "Abr.", "Mayo", "Jun.", "Jul.", "Ago.", "Sep.", "Oct.", "Nov.", "Dic."}},
    Names{{"Domingo", "Segunda-feira", "Terça-feira", "Quarta-feira", "Quinta-feira", "Sexta-feira", "Sábado"},
          {"Dom.", "Seg.", "Ter.", "Qua.", "Qui.", "Sex.", "Sáb."},
          {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro", "Novembro",
           "Dezembro"},
          {"Jan.", "Fev.", "Mar.", "Abr.", "Maio", "Jun.", "Jul.", "Ago.", "Set.", "Out.", "Nov.", "Dez."}},
    Names{{"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
          {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."},
          {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember"},
          {"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."}},
};
// An index into kNames, so it must follow any change in the order of that table.
constexpr size_t kEnglish = 1;

// HTTP dates are read by programs, so these names stay English whatever language is set.
constexpr DayNames kHttpDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr MonthNames kHttpMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Must stay below the size of kNames, since FormatFields indexes with it unchecked.
// SetDateLanguage keeps it so.
std::atomic<size_t> g_language = kEnglish;

struct Pattern
{
    int32_t style;
    std::string_view text; // the fields are those of FormatField
};

// The first entry serves every style that is not found, so kDateLong must stay in front. GMT in
// kDateHttp and Z in kDateIso8601 are plain text, true only if the caller asks for UTC.
// kTimeDuration has no entry because its hours are computed.
constexpr std::array kPatterns{
    Pattern{kDateLong, "%A %e %B %E    %H:%M:%S, %L"},
    Pattern{kDateSpacedMs, "%d %m %Y %Hh%Mm%Ss %Lms"},
    Pattern{kDateSlashedCommaMs, "%d/%m/%Y %H:%M:%S, %L"},
    Pattern{kDateSlashed, "%d/%m/%Y %H:%M:%S"},
    Pattern{kDateShortNames, "%a %e %b %E   %H:%M:%S,%L"},
    Pattern{kDateWeekdayTime, "%a %H:%M:%S"},
    Pattern{kDateSlashedMinutes, "%d/%m/%Y %H:%M"},
    Pattern{kDateDashedMinutes, "%d-%m-%Y  %H:%M"},
    Pattern{kDateSpaced, "%d %m %Y %Hh%Mm%Ss"},
    Pattern{kTimeLettered, "%Hh%Mm%Ss"},
    Pattern{kDateShortYearMs, "%d/%m/%y %H:%M:%S,%L"},
    Pattern{kDateDigitsAnyYear, "%E%m%d%H%M%S"},
    Pattern{kDateShortFileName, "%d%m%y_%Hh%M"},
    Pattern{kDateHttp, "%w, %d %n %Y %H:%M:%S GMT"},
    Pattern{kDateFileNameMs, "%Y_%m_%d_%Hh%Mm%Ss_%Lms"},
    Pattern{kDateSlashedMs, "%d/%m/%Y %H:%M:%S.%L"},
    Pattern{kDateFileName, "%Y_%m_%d_%Hh%Mm%Ss"},
    Pattern{kDateDigitsMs, "%Y%m%d_%H%M%S_%L"},
    Pattern{kDateIso8601, "%Y-%m-%dT%H:%M:%S.%LZ"},
    Pattern{kDateAllDashes, "%Y-%m-%d-%H-%M-%S"},
    Pattern{kDateDigits, "%Y%m%d%H%M%S"},
    Pattern{kDateTimeThenMonthFirst, "%H:%M:%S,%m-%d-%Y"},
    Pattern{kDateDashedFileName, "%Y-%m-%d_%H-%M-%S"},
    Pattern{kDateIsoBareMs, "%Y-%m-%d %H:%M:%S.%l"},
    Pattern{kDayLong, "%A %e %B %E"},
    Pattern{kDaySlashed, "%d/%m/%Y"},
    Pattern{kDayIso, "%Y-%m-%d"},
    Pattern{kTimeMs, "%H:%M:%S, %L"},
    Pattern{kTimeSeconds, "%H:%M:%S"},
    Pattern{kTimeMinutes, "%H:%M"},
    Pattern{kTimeHour, "%Hh"},
};

// Never before 1601: a null date west of Greenwich would otherwise wrap to the far future.
uint64_t Shifted(uint64_t fileTime, int64_t milliseconds)
{
    const uint64_t distance = MillisecondsToFileTime(static_cast<uint64_t>(std::abs(milliseconds)));
    // ~fileTime is the room left below UINT64_MAX, so the sum stops there. At the other end, 0
    // moved by -3,600,000 ms stays 0.
    return milliseconds < 0 ? fileTime - std::min(fileTime, distance) : fileTime + std::min(~fileTime, distance);
}

std::string Digits(int value, int count)
{
    // The precision is a minimum: 7 gives "007" with a count of 3 and "7" with 1, while 2015 with
    // 1 is still written whole.
    return Format("%.*d", count, value);
}

std::string FormatField(char field, const platform::CivilTime& time, const Names& names)
{
    // Both indexes are clamped before the switch, so a field out of range picks the nearest name
    // instead of reading past the arrays.
    const auto day = static_cast<size_t>(std::clamp(time.dayOfWeek, 0, 6));
    const auto month = static_cast<size_t>(std::clamp(time.month, 1, 12) - 1);
    switch (field)
    {
    case 'A': return std::string(names.days[day]);
    case 'a': return std::string(names.shortDays[day]);
    case 'w': return std::string(kHttpDays[day]);
    case 'B': return std::string(names.months[month]);
    case 'b': return std::string(names.shortMonths[month]);
    case 'n': return std::string(kHttpMonths[month]);
    case 'Y': return Digits(time.year, 4);
    case 'E': return Digits(time.year, 1);
    case 'y': return Digits(time.year - 2000, 2);
    case 'm': return Digits(time.month, 2);
    case 'd': return Digits(time.day, 2);
    case 'e': return Digits(time.day, 1);
    case 'H': return Digits(time.hour, 2);
    case 'M': return Digits(time.minute, 2);
    case 'S': return Digits(time.second, 2);
    case 'L': return Digits(time.millisecond, 3);
    case 'l': return Digits(time.millisecond, 1);
    // An unknown letter adds no text, and FormatFields has already stepped over it and its percent
    // sign.
    default: return {};
    }
}

std::string FormatDuration(const platform::CivilTime& time)
{
    // The count starts at 01:00 on the first day, hence the two subtractions. Day 1 at 03:05 gives
    // 24 * 0 + 3 - 1 = 2, so "02h 05min". Day 1 at 01:05:09 gives 0 hours, so minutes and seconds
    // are shown: "05min 09sec".
    const int hours = 24 * (time.day - 1) + time.hour - 1;
    return hours >= 1 ? Format("%2.2dh %2.2dmin", hours, time.minute) : Format("%2.2dmin %2.2dsec", time.minute, time.second);
}

std::string FormatFields(const platform::CivilTime& time, std::string_view pattern)
{
    // Chosen once, so a language change during the loop cannot mix two languages in one text.
    const Names& names = kNames[g_language];
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        // A percent sign at the very end has no letter after it and is copied as it is.
        if (pattern[i] == '%' && i + 1 < pattern.size())
            text += FormatField(pattern[++i], time, names);
        else
            text += pattern[i];
    }
    return text;
}

} // namespace

std::string FormatDateTime(uint64_t fileTime, int32_t style, bool utc)
{
    // ToUtc only splits the count into fields here. For local time the count has already been
    // shifted, so ToLocal in its place would apply the offset twice.
    const platform::CivilTime time = platform::ToUtc(FileTimeToUnixMs(utc ? fileTime : UtcToLocalFileTime(fileTime)));
    // Must come before the lookup, which would otherwise fall back to kDateLong for this style.
    if (style == kTimeDuration)
        return FormatDuration(time);

    const auto found = std::ranges::find(kPatterns, style, &Pattern::style);
    return FormatFields(time, (found != kPatterns.end() ? *found : kPatterns.front()).text);
}

std::string FormatDateTimePattern(uint64_t fileTime, std::string_view pattern, bool utc)
{
    return FormatFields(platform::ToUtc(FileTimeToUnixMs(utc ? fileTime : UtcToLocalFileTime(fileTime))), pattern);
}

void SetDateLanguage(int language)
{
    // A negative language becomes a huge index, so the one comparison below rejects it along with
    // those past the end.
    const auto index = static_cast<size_t>(language);
    g_language = index < kNames.size() ? index : kEnglish;
}

uint64_t UtcToLocalFileTime(uint64_t fileTime)
{
    // The offset is the one in force at that instant: with 3600 seconds, 12:00 UTC becomes 13:00.
    return Shifted(fileTime, int64_t{platform::ToLocal(FileTimeToUnixMs(fileTime)).utcOffsetSeconds} * 1000);
}

uint64_t LocalToUtcFileTime(uint64_t fileTime)
{
    const int64_t localMs = FileTimeToUnixMs(fileTime);
    // ToUtc splits the local count into its clock fields, and FromLocal finds the instant at which
    // the zone's clocks show them. The difference is the offset with its sign reversed: for 13:00
    // at one hour ahead of UTC, FromLocal gives 12:00 and the shift is -3,600,000 ms. Moving the
    // original value by it keeps the 100 ns units that the millisecond count drops.
    return Shifted(fileTime, platform::FromLocal(platform::ToUtc(localMs)) - localMs);
}
