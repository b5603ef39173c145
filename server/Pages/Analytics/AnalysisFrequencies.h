// The analysis frequencies that the video alert and the people analytics offer: every image, or a number of images a second.
// The items' values are the intervals in milliseconds. GUI thread only.
#pragma once

#include "Toolkit/QVControls.h"

void FillFrequencies(CQVComboBox& list);
