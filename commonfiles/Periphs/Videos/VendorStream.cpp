/*
 * Turns slow-range frame rate codes into periods, logs a device that lacks an interface, and picks
 * one driver path by kind.
 */
#include "Periphs/Videos/VendorStream.h"

#include "System/Log.h"

#include <limits>

std::optional<uint32_t> GetSlowRatePeriodMs(int32_t frameRate)
{
    const uint32_t code = static_cast<uint32_t>(frameRate);
    if (code < static_cast<uint32_t>(kSlowFrameRateBase))
        return std::nullopt;
    // The base itself gives 0 ms, which is still a value; 5 above it gives 5000 ms.
    const uint64_t periodMs = uint64_t{code - static_cast<uint32_t>(kSlowFrameRateBase)} * 1000;
    return static_cast<uint32_t>(std::min<uint64_t>(periodMs, std::numeric_limits<uint32_t>::max()));
}

void ReportMissingDevicePaths(const CQVFluxBasic& stream, std::string_view interfaceName)
{
    QV_ERROR("stream", "stream %s cannot connect : its device does not supply %.*s", stream.GetLabel().c_str(),
             QV_TEXT(interfaceName));
}

std::string GetRtspPath(const IRtspPaths& paths, RtspPathKind kind)
{
    switch (kind)
    {
    case RtspPathKind::Main: return paths.GetRtspPathMain();
    case RtspPathKind::Mpeg4: return paths.GetRtspPathMpeg4();
    case RtspPathKind::H264: return paths.GetRtspPathH264();
    }
    // Reached only by a value outside the enumerators.
    return {};
}
