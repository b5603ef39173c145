// The current picture of a camera, as alerts get it from the application object. Any thread may ask; it never waits for a frame.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/QVGUID.h"

#include <optional>
#include <string>

// The name of the request, whose parameters are a TLiveImage.
inline constexpr std::string_view kGetLiveJpeg = "GetLiveJpeg";

struct TLiveImage
{
    CQVGUID camera; // given by the caller; the application fills in the rest
    std::string name;
    uint64_t time = 0; // FILETIME, UTC
    CQVBuffer jpeg;
};

// Nothing for the null GUID, for an unknown camera and for one that has no image yet.
std::optional<TLiveImage> RequestLiveImage(CQVGUID camera);
