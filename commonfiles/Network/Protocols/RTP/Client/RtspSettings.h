// How an RTSP client reaches its camera. The numbers of the two choices are those of the configuration.
// A value with no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include <cstdint>
#include <string>

enum class RtspTransport : int32_t
{
    Udp = 0,
    SeparateTcp = 1, // RTP on a second connection, to the port that the camera names
    Interleaved = 2, // RTP inside the RTSP connection
    HttpTunnel = 3   // both inside a GET and a POST connection
};

enum class RtspKeepAlive : int32_t
{
    None = 0,
    Options = 1,
    GetParameter = 2
};

struct RtspRoute
{
    RtspTransport transport = RtspTransport::Interleaved;
    std::string host;
    uint16_t port = 0;
    std::string path; // from its first '/' on

    // For the connections of the tunnel.
    bool secure = false;
    bool useProxy = false;
    std::string proxyRequest;
};
