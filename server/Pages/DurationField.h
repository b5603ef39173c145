// A time in milliseconds, edited as a number and a unit, "ms", "s" or "min". The unit list's values are milliseconds. GUI thread
// only.
#pragma once

#include "Toolkit/QVControls.h"

void FillDurationUnits(CQVComboBox& units);

// In the largest unit of which it is a whole number; 0 in ms.
void ShowDuration(CQVEdit& number, CQVComboBox& units, uint32_t milliseconds);

// The number times the unit, without wrapping; nothing without digits.
std::optional<uint64_t> ReadDuration(const CQVEdit& number, const CQVComboBox& units);
