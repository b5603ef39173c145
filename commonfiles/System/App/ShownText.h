// Figures, sizes, rates, dates and hours as a user reads them, written as the current language writes them (CQVDico's
// typography): "0,5" in French and German, "0.5" in English; "29/12/2026" in French and English, "29.12.2026" in German. Files,
// protocols and the diagnostic log keep their own fixed forms (Text/Format.h, Text/DateText.h). Any thread may call these.
#pragma once

#include <cstdint>
#include <string>

// The value rounded to `decimals` places, with the language's decimal sign.
std::string FormatShownNumber(double value, int decimals);

// Multiples of 1024 and the language's byte unit: 1536 with one decimal gives "1,5 Ko" in French and "1.5 KB" in English.
std::string FormatShownByteSize(double bytes, int decimals);

// Multiples of 1000: 1000 with one decimal gives "1,0 kb/s" in French and "1.0 kb/s" in English.
std::string FormatShownBitRate(double bitsPerSecond, int decimals);

// In local time.
std::string FormatShownDay(uint64_t fileTime);        // "29.12.2026"
std::string FormatShownDateTime(uint64_t fileTime);   // "29.12.2026 14:45:39"
std::string FormatShownDateTimeMs(uint64_t fileTime); // "29.12.2026 14:45:39,545"

// An hour of the day alone, as on a week's grid: "14 h" in French, "14:00" elsewhere.
std::string FormatShownHour(int hour);
