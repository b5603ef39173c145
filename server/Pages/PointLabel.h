// How the windows name an I/O point: its kind in words, its own name between quotes and, between brackets, the device, stream
// or object that owns it, e.g. `Virtual input "button"` or `Motion detection (cam0)`. The stored programs and the histories keep
// the point's keyword path (CQVIOBasic::GetFullName); this is only what a user reads. GUI thread only.
#pragma once

#include <string>

class CQVIOBasic;

std::string GetPointLabel(const CQVIOBasic& point);
