// How 1008 codes its list of activity levels (docs/vision-protocol.md): per hit a head byte, (n - 1) << 5 | level / 8, then
// n bytes of the time, lowest first, or of its distance from the hit before when that needs no more than 7 bytes.
// Pure functions, for any thread.
#pragma once

#include "System/Buffer/QVBuffer.h"

// `previous` is the time of the hit before, or null for the first.
void AppendActivityHit(CQVBuffer& list, uint8_t level, uint64_t time, const uint64_t* previous);
