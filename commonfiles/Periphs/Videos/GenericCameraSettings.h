// What the streams of the generic cameras read of their device beyond its base. The device owns these records, outlives its
// streams, and changes them only while it is stopped. So the streams' threads read them without a lock.
#pragma once

#include "Network/Protocols/RTP/Client/RtspSettings.h"

#include <array>

struct TDirectStream
{
    std::string request = "/"; // the path that the operator typed
    RtspTransport transport = RtspTransport::Interleaved;
    RtspKeepAlive keepAlive = RtspKeepAlive::Options;
};

// Those of the streams whose ids are 1 and 2.
using TDirectStreams = std::array<TDirectStream, 2>;

inline TDirectStream FindDirectStream(const TDirectStreams& streams, int streamId)
{
    return streamId == 1 || streamId == 2 ? streams[streamId - 1] : TDirectStream{{}, RtspTransport::Udp, RtspKeepAlive::None};
}

struct TFTPCameraSettings
{
    bool remote = false; // the folders are on the FTP server at the device's address, not on this machine
    bool createFolders = true;
    std::string periodicFolder = {}; // either may be empty
    std::string eventFolder = {};
    int32_t eventDelayMs = 2000; // lets the camera finish a burst
};
