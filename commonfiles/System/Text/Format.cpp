/*
 * Converts between numbers and text without regard to the user's locale. Formatting that needs a
 * pattern ends in FormatV, and the integer parsers share ReadLeadingInteger, which skips white
 * space, takes one sign and reports what follows the digits. Parsers never fail: text without a
 * number gives 0.
 */
#include "System/Text/Format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{

// Qt adopts the user's locale, in which "%f" may write a decimal comma.
class CScopedNeutralLocale
{
public:
    // uselocale changes the calling thread alone and returns its former locale, which the
    // destructor puts back.
    CScopedNeutralLocale() : m_previous(uselocale(Neutral())) {}
    ~CScopedNeutralLocale() { uselocale(m_previous); }
    CScopedNeutralLocale(const CScopedNeutralLocale&) = delete;
    CScopedNeutralLocale& operator=(const CScopedNeutralLocale&) = delete;

private:
    static locale_t Neutral()
    {
        // Created once and never freed, since any thread may be using it.
        static const locale_t neutral = newlocale(LC_ALL_MASK, "C", nullptr);
        return neutral;
    }

    locale_t m_previous;
};

struct LeadingInteger
{
    bool found = false;
    bool negative = false;
    bool overflow = false;
    uint64_t magnitude = 0;
    std::string_view rest;

    // Negation modulo 2^64, so "-1" gives UINT64_MAX, whose signed reading is -1 again.
    uint64_t Wrapped() const { return negative ? 0 - magnitude : magnitude; }
};

LeadingInteger ReadLeadingInteger(std::string_view text)
{
    LeadingInteger number;
    // For text that is all white space the search gives npos, which min cuts to the length.
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    number.negative = text.starts_with('-');
    if (number.negative || text.starts_with('+'))
        text.remove_prefix(1);

    // from_chars accepts no plus sign, nor a minus for an unsigned type, so the sign was removed
    // above. On failure the magnitude stays 0; on overflow the end still lies past all the digits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number.magnitude);
    number.found = error != std::errc::invalid_argument;
    number.overflow = error == std::errc::result_out_of_range;
    number.rest = text.substr(static_cast<size_t>(end - text.data()));
    return number;
}

} // namespace

std::string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatV(format, arguments);
    va_end(arguments);
    return text;
}

std::string FormatV(const char* format, va_list arguments)
{
    const CScopedNeutralLocale neutral;
    std::array<char, 256> small;
    va_list copy;
    // The first vsnprintf uses up its argument list, and a longer text needs a second pass over
    // the same arguments.
    va_copy(copy, arguments);
    const int written = std::vsnprintf(small.data(), small.size(), format, copy);
    va_end(copy);

    // A formatting error gives a negative count and so an empty text.
    const auto length = static_cast<size_t>(std::max(written, 0));
    // 255 characters fit with their terminator; 256 take the second pass.
    if (length < small.size())
        return std::string(small.data(), length);

    std::string text(length, '\0');
    std::vsnprintf(text.data(), length + 1, format, arguments);
    return text;
}

std::string FormatUInt8(uint8_t value)
{
    return std::to_string(value);
}

std::string FormatUInt16(uint16_t value)
{
    return std::to_string(value);
}

std::string FormatUInt32(uint32_t value)
{
    return std::to_string(value);
}

std::string FormatInt32(int32_t value)
{
    return std::to_string(value);
}

std::string FormatUInt64(uint64_t value)
{
    return std::to_string(value);
}

std::string FormatInt64(int64_t value)
{
    return std::to_string(value);
}

std::string FormatHex(uint32_t value)
{
    return Format("%x", value);
}

std::string FormatFloat(float value, int decimals)
{
    return Format("%.*f", decimals, static_cast<double>(value));
}

std::string FormatByteSize(float value, std::string_view unit, uint8_t decimals)
{
    struct Scale
    {
        float threshold;
        std::string_view prefix;
    };
    constexpr std::array kScales{Scale{0x1p40f, " T"}, Scale{0x1p30f, " G"}, Scale{0x1p20f, " M"}, Scale{0x1p10f, " K"}};

    // The scales run from large to small, so the first one reached is the largest. 1536 with unit
    // "B" and one decimal gives "1.5 KB"; below 1024 the value is not divided.
    const auto reached = std::ranges::find_if(kScales, [&](const Scale& scale) { return value >= scale.threshold; });
    const Scale scale = reached != kScales.end() ? *reached : Scale{1, " "};
    return FormatFloat(value / scale.threshold, decimals).append(scale.prefix).append(unit);
}

uint64_t ParseUInt64(std::string_view text)
{
    const LeadingInteger number = ReadLeadingInteger(text);
    return number.overflow ? std::numeric_limits<uint64_t>::max() : number.Wrapped();
}

int64_t ParseInt64(std::string_view text)
{
    using Limits = std::numeric_limits<int64_t>;
    const LeadingInteger number = ReadLeadingInteger(text);
    // The lowest value, -2^63, also lands here, because its magnitude is one above the maximum,
    // and min() is its exact result.
    if (number.overflow || number.magnitude > static_cast<uint64_t>(Limits::max()))
        return number.negative ? Limits::min() : Limits::max();
    return static_cast<int64_t>(number.Wrapped());
}

uint32_t ParseUInt32(std::string_view text)
{
    // This and the narrower parsers below keep the low bits instead of stopping at the limit:
    // "300" read as 8 bits gives 44.
    return static_cast<uint32_t>(ParseUInt64(text));
}

uint16_t ParseUInt16(std::string_view text)
{
    return static_cast<uint16_t>(ParseUInt64(text));
}

uint8_t ParseUInt8(std::string_view text)
{
    return static_cast<uint8_t>(ParseUInt64(text));
}

int32_t ParseInt32(std::string_view text)
{
    return static_cast<int32_t>(ParseInt64(text));
}

float ParseFloat(std::string_view text)
{
    const CScopedNeutralLocale neutral;
    // strtof needs a terminated text, which a string_view does not promise, hence the copy.
    return std::strtof(std::string(text).c_str(), nullptr);
}

uint32_t ParseDottedQuad(std::string_view text)
{
    uint32_t value = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const LeadingInteger part = ReadLeadingInteger(text);
        value |= static_cast<uint32_t>(part.Wrapped() & 0xFF) << shift;
        if (!part.found || !part.rest.starts_with('.'))
            break;
        text = part.rest.substr(1);
    }
    return value;
}

std::string FormatDottedQuad(uint32_t value)
{
    return Format("%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}
