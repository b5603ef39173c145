// The settings of a link to an alarm receiving centre. docs/alerts.md tells which protocol uses which.
// A value: each transmitter keeps a constant copy for its link's thread.
#pragma once

#include <cstdint>
#include <string>

// With any other stored value a link sends nothing.
enum class AlarmType : int32_t
{
    None = 0,
    PFIG = 1, // XML over TCP
    SIA = 2,  // DC-09
    IMMIX = 3 // mail
};

enum class SIAFormat : int32_t
{
    DCS = 0,
    ContactID = 1
};

struct AlarmSettings
{
    AlarmType type = AlarmType::None;
    std::string address = "0.0.0.0";
    uint16_t port = 0;
    std::string transmitterId;
    std::string account;
    std::string prefix; // this and the receiver number are kept, but no frame carries them
    std::string receiver;
    SIAFormat format = SIAFormat::DCS;
    int32_t cyclicMs = 0;
    std::string cyclicCode;
    int32_t maxAttempts = 5;
    std::string sNumber;
    int32_t keepAliveMs = 0;
    uint16_t keepAlivePort = 0;
};
