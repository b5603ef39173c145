// What the ONVIF driver keeps of one video source: the media profiles of its two streams, and what their encoders accept.
// Plain values, with no thread of their own.
#pragma once

#include "Network/Protocols/ONVIF/OnvifRecords.h"

#include <array>

struct TOnvifStreamProfile
{
    TOnvifProfile profile; // after a load, only its tokens and names
    TOnvifRange quality;
    TOnvifEncodingRanges ranges; // for the profile's own encoding
    std::string h264Profile;
    std::string mpeg4Profile;
};

struct TOnvifChannel
{
    bool sourcePresent = false;
    std::string sourceToken;
    std::array<TOnvifStreamProfile, 2> streams;
};
