// How a stream is described to an RTSP client, which its first frame decides. A pure function, for any thread.
#pragma once

#include "Bubble/QVBubble.h"

struct TMediaDescription
{
    uint8_t payloadType = 0;
    int clockRate = 0; // Hz
    std::string text;  // the SDP lines from "m=" on, each ending with CR LF
};

// Nothing for a type that RTP does not carry here, such as bitmaps and MxPEG.
std::optional<TMediaDescription> BuildSDP(const CQVBubble& first);
