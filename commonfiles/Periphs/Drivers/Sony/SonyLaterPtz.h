// The PTZ and preset texts of the fifth to seventh CGI generations, which their drivers and the universal driver share. Presets
// are kept in the camera by number: the preset's index + 1.
// Functions of their arguments, for any thread.
#pragma once

#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/PTZ/QVPTZPosition.h"

enum class SonyAreaForm
{
    Pixels, // the fifth generation: thousandths less the centre
    Scaled  // the sixth and seventh: one and a half times that
};

std::string BuildSonyLaterMove(const TPTZMove& move, SonyAreaForm form);
std::string BuildSonyPresetCall(const CQVPTZPosition& preset, int speed);
std::string BuildSonyPresetSet(const CQVPTZPosition& preset);
std::string BuildSonyPresetClear(const CQVPTZPosition& preset);
