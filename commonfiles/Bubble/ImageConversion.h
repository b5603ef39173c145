// Turns one image bubble into another. Each result keeps the GUIDs and times of its source; a failure gives nothing.
// Any thread may call these.
#pragma once

#include "Bubble/Typed/QVBubbleImage.h"

inline constexpr int kStandardJpegQuality = 70;

int GetJpegWidth(const CQVBubble& jpeg); // 0 when its header cannot be read

// The smallest power of two that brings the width down to the limit; 1 without a limit (0).
int GetFactorToFit(int width, int limit);

std::optional<CQVBubble> ReduceBitmap(const CQVBubble& bitmap, int factor);
std::optional<CQVBubble> BitmapToJpeg(const CQVBubble& bitmap, int quality = kStandardJpegQuality);

// The scale is that of CQVJpeg::Decode. The bitmap is then reduced by the factor.
std::optional<CQVBubble> JpegToBitmap(const CQVBubble& jpeg, int scale, int factor = 1);
std::optional<CQVBubble> ShrinkJpeg(const CQVBubble& jpeg, int scale, int factor = 1);
