// The sliders of the PTZ windows that set how far an arrow moves the camera: a step for a click, and the speed of a longer press
// where the window has one. They are amounts, not positions, so each shows its number beside it under a heading that says so.
// GUI thread only.
#pragma once

#include "Toolkit/Form.h"

inline constexpr int kLargestPTZAmount = 1000;
inline constexpr int kInitialPTZAmount = 100;

// From 1 to kLargestPTZAmount, at kInitialPTZAmount; `name` + "Value" names the number.
QSlider* AddAmountSlider(Form& form, Form::Text name, Form::Text label);
