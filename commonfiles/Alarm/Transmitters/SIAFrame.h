// The unencrypted frames of SIA DC-09. Pure functions, for any thread.
#pragma once

#include "Alarm/AlarmSettings.h"
#include "Alarm/QVAlarmEvent.h"

#include <optional>

struct SIAHeader
{
    int32_t sequence = 0;
    std::string_view account;
    uint64_t time = 0; // FILETIME, UTC
};

uint16_t ComputeCRC16(ByteSpan bytes); // CRC-16/ARC

// Nothing for an unknown format, and for a frame longer than its length field can say.
std::optional<std::string> BuildSIAFrame(const SIAHeader& header, SIAFormat format, const CQVAlarmEvent& event);
std::optional<std::string> BuildSIASupervisionFrame(const SIAHeader& header);
