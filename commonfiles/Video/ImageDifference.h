// Comparison of packed images (3 x width x height bytes, as CQVBitmap::ResizeToBuffer makes them), for motion detection and
// conditional replenishment. Each answers false when a buffer does not have the others' length or is too short. Any thread.
#pragma once

#include "Video/QVBitmap.h"

bool ComputeAbsDifference(int width, int height, const CQVBuffer& a, const CQVBuffer& b, CQVBuffer& difference);

// The mask holds 0x00 or 0xFF for each byte. `level` receives the maximum of each channel; GetColorMean makes one figure of it.
bool ComputeMaskedDifference(int width, int height, const CQVBuffer& current, const CQVBuffer& previous, const CQVBuffer& mask,
                             CQVBuffer& difference, TColor& level);

// Black for no change, then dark blue to dark red up to the threshold, and bright red above it.
bool DrawDifferenceMap(int width, int height, int threshold, const CQVBuffer& difference, CQVBitmap& target);
