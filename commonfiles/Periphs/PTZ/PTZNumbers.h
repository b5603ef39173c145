// The arithmetic of every vendor's PTZ requests and replies. Coordinates come from remote clients and from cameras, and a vendor
// scales them to its own units (up to 36000 steps a unit), so nothing here may overflow: products are 64-bit, divisions truncate
// toward zero as the integer arithmetic of the requests always did, and what does not fit in an int is held at its nearest end.
// Pure functions and constants, for any thread.
#pragma once

#include <array>
#include <string_view>

// value * factor / divisor. A divisor of 0 gives 0.
int ScalePtzValue(int value, int factor, int divisor = 1);

// A number of a camera's reply or of a preset, truncated toward zero and held within the range of int. NaN gives 0.
int PtzFloatToInt(double value);

// The same, held within the range that a camera takes for that axis: a stored position is sent as the nearest that it can reach.
int PtzFloatWithin(double value, int low, int high);

// The magnitude of a signed amount, held within the range of int.
inline int PtzMagnitude(int value)
{
    return ScalePtzValue(value, value < 0 ? -1 : 1);
}

// value - offset, held within the range of int.
inline int PtzOffset(int value, int offset)
{
    return PtzFloatToInt(static_cast<double>(value) - offset);
}

class CQVPTZPosition;

// A position reply of lines "key=value": each of the pan, tilt and zoom keys is read up to the line feed that ends it, and one
// without that line feed is left out. The preset becomes valid when all three were there; a number that is not finite is 0.
void ReadPtzPositionLines(std::string_view reply, const std::array<std::string_view, 3>& keys, CQVPTZPosition& preset);
