// The arithmetic of every vendor's PTZ requests and replies. Coordinates come from remote clients and from cameras, and a vendor
// scales them to its own units (up to 36000 steps a unit), so nothing here may overflow: products are 64-bit, divisions truncate
// toward zero as the integer arithmetic of the requests always did, and what does not fit in an int is held at its nearest end.
#pragma once

// value * factor / divisor. A divisor of 0 gives 0.
int ScalePtzValue(int value, int factor, int divisor = 1);

// A number of a camera's reply or of a preset, truncated toward zero and held within the range of int. NaN gives 0.
int PtzFloatToInt(double value);
