// The query parameters with which a Canon camera is told what to stream: the encoder streams, then the picture and the H.264
// settings. Each generation, and two model families, write them in a form of their own. Pure functions of their arguments, for
// any thread.
#pragma once

#include "Periphs/StreamSettings.h"

enum class CanonStreamForm
{
    None,
    Sxx,
    M42,
    Hxx
};

enum class CanonVideoForm
{
    Cxx,
    Mxx,
    Hxx,
    Sxx,
    H43,
    M42
};

struct TCanonSettingsInput
{
    const TVideoSettings& first;
    const TVideoSettings* second; // null when the second stream is off
    int displayMode;
    bool hasRotations;
};

std::string BuildCanonStreamParams(CanonStreamForm form, const TCanonSettingsInput& input);
std::string BuildCanonVideoParams(CanonVideoForm form, const TCanonSettingsInput& input);
