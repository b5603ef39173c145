// The values of the native client protocol that are not command codes (docs/native-protocol.md). Constants, for any thread.
#pragma once

#include <cstdint>

namespace realtime
{

inline constexpr const char* kLogCategory = "protocol.v4";

// In a bubble's flags: the client is to present this one. Those without it only lead the decoder there.
inline constexpr int kPresentBit = 1;

enum class Status : uint32_t
{
    Done = 0,
    LoginRefused = 1,
    NoRight = 2,
    NotFound = 3, // or refused
    NothingThere = 4,
    Unsupported = 5,
    NoSession = 6,
    NoImage = 7,
    OutOfTime = 8,
    NotBuilt = 9
};

// The shape in which pictures go to a client, which may send any other value.
enum class Form : int32_t
{
    None = -1,
    Quality,
    Intermediate,
    Remote
};

} // namespace realtime
