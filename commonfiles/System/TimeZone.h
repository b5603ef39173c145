// The machine's time zone as a yearly rule, the form in which clients are told of it. Any thread may ask.
#pragma once

#include <string>

struct TimeZoneRule
{
    // When a period begins, by the clock in force just before. All zero in a zone without daylight saving.
    struct Start
    {
        int month = 0;
        int dayOfWeek = 0; // 0 is Sunday
        int week = 0;      // which such day of the month: 1 to 4, or 5 for the last
        int hour = 0;
        int minute = 0;

        bool operator==(const Start&) const = default;
    };

    struct Period
    {
        std::string name;
        Start start;
        int biasMinutes = 0; // on top of the zone's
    };

    int biasMinutes = 0; // UTC minus standard time
    Period standard;
    Period daylight;
    bool inDaylightNow = false;
};

// Taken from the clock changes of the current year.
TimeZoneRule GetTimeZone();
