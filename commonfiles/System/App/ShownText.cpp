#include "System/App/ShownText.h"

#include "System/App/QVDico.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"

#include <array>
#include <cmath>
#include <string_view>

namespace
{

struct Multiple
{
    double factor;
    std::string_view prefix;
};

// The largest multiple that the value reaches, or the next one when the figure would round up to it: 999 999 b/s is "1.0 Mb/s"
// rather than "1000.0 kb/s". `multiples` go from the largest down, each `base` times the next.
std::string FormatWithMultiple(double value, int decimals, const std::array<Multiple, 4>& multiples, double base,
                               std::string_view unit)
{
    const double rounding = std::pow(10.0, std::max(decimals, 0));
    const double magnitude = std::abs(value);
    size_t reached = multiples.size(); // the unit itself
    while (reached > 0 && magnitude >= multiples[reached - 1].factor)
        --reached;
    const double factor = reached < multiples.size() ? multiples[reached].factor : 1.0;
    if (reached > 0 && std::round(magnitude / factor * rounding) >= base * rounding)
        --reached;
    if (reached == multiples.size())
        return FormatShownNumber(value, decimals) + " " + std::string(unit);
    return FormatShownNumber(value / multiples[reached].factor, decimals) + " " + std::string(multiples[reached].prefix) +
           std::string(unit);
}

std::string FormatTime(uint64_t fileTime, bool milliseconds)
{
    const TTypography& typography = GetTypography();
    std::string pattern = std::string(typography.dayPattern) + " %H:%M:%S";
    if (milliseconds)
        pattern += std::string(1, typography.decimalSign) + "%L";
    return FormatDateTimePattern(fileTime, pattern, kInLocalTime);
}

} // namespace

std::string FormatShownNumber(double value, int decimals)
{
    std::string text = Format("%.*f", std::max(decimals, 0), std::isfinite(value) ? value : 0.0);
    if (const size_t point = text.find('.'); point != std::string::npos)
        text[point] = GetTypography().decimalSign;
    return text;
}

std::string FormatShownByteSize(double bytes, int decimals)
{
    constexpr std::array kBinary{Multiple{0x1p40, "T"}, Multiple{0x1p30, "G"}, Multiple{0x1p20, "M"}, Multiple{0x1p10, "K"}};
    return FormatWithMultiple(bytes, decimals, kBinary, 1024, GetTypography().byteUnit);
}

std::string FormatShownBitRate(double bitsPerSecond, int decimals)
{
    constexpr std::array kDecimal{Multiple{1e12, "T"}, Multiple{1e9, "G"}, Multiple{1e6, "M"}, Multiple{1e3, "k"}};
    return FormatWithMultiple(bitsPerSecond, decimals, kDecimal, 1000, "b/s");
}

std::string FormatShownDay(uint64_t fileTime)
{
    return FormatDateTimePattern(fileTime, GetTypography().dayPattern, kInLocalTime);
}

std::string FormatShownDateTime(uint64_t fileTime)
{
    return FormatTime(fileTime, false);
}

std::string FormatShownDateTimeMs(uint64_t fileTime)
{
    return FormatTime(fileTime, true);
}

std::string FormatShownHour(int hour)
{
    return GetTypography().hoursInLetters ? Format("%d h", hour) : Format("%02d:00", hour);
}
