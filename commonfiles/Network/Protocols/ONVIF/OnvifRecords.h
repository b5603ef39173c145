// What ONVIF devices report and are told. Plain values.
// Tokens, names and profile texts stay as the device wrote them, entities and all, so that they go back to it unchanged.
// A value with no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TOnvifCapabilities
{
    int32_t inputConnectors = 0;
    int32_t relayOutputs = 0;
    bool rtpMulticast = false;
    bool rtpTcp = false;
    bool rtpRtspTcp = false;
};

struct TOnvifProbeMatch
{
    std::string address; // of the sender
    std::string name;
    std::string serviceAddresses; // URLs, separated by blanks
};

struct TOnvifNetworkInterface
{
    std::string token;
    bool enabled = false;
    std::string name;
    std::string hardwareAddress;
    bool ipv4Enabled = false;
    std::string address;
    int32_t prefixLength = 0;
    bool dhcp = false;
};

enum class OnvifUserLevel
{
    Other,
    Administrator,
    Operator,
    User,
    Anonymous,
    Extended
};

// Unlike the other records, it holds the texts as an operator types them.
struct TOnvifUser
{
    std::string name;
    std::string password;
    OnvifUserLevel level = OnvifUserLevel::Other;
};

enum class OnvifEncoding
{
    Other,
    Jpeg,
    Mpeg4,
    H264,
    G711,
    G726,
    Aac
};

enum class OnvifTransport
{
    Unspecified,
    Udp,
    Rtsp,
    Http
};

struct TOnvifSize
{
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const TOnvifSize&) const = default;
};

struct TOnvifVideoSource
{
    std::string token;
    int32_t frameRate = 0;
    TOnvifSize resolution;
};

// What the five sections of a profile share.
struct TOnvifConfiguration
{
    bool present = false;
    std::string name;
    std::string token;
};

struct TOnvifVideoSourceConfiguration : TOnvifConfiguration
{
    std::string sourceToken;
    int32_t x = 0;
    int32_t y = 0;
    TOnvifSize size;
};

struct TOnvifAudioSourceConfiguration : TOnvifConfiguration
{
    std::string sourceToken;
};

struct TOnvifVideoEncoderConfiguration : TOnvifConfiguration
{
    OnvifEncoding encoding = OnvifEncoding::Other;
    TOnvifSize resolution;
    int32_t quality = 0;
    int32_t frameRateLimit = 0;
    int32_t bitRateLimit = 0; // kbit/s
    int32_t encodingInterval = 0;
    int32_t govLength = 0;
    std::string codecProfile; // of H.264 or of MPEG-4
    std::string multicastAddress;
    uint16_t multicastPort = 0;
    int32_t multicastTtl = 0;
    bool multicastAutoStart = false;
    std::string sessionTimeout; // an ISO 8601 duration
};

struct TOnvifAudioEncoderConfiguration : TOnvifConfiguration
{
    OnvifEncoding encoding = OnvifEncoding::Other;
    int32_t bitRate = 0;
    int32_t sampleRate = 0;
};

struct TOnvifPTZConfiguration : TOnvifConfiguration
{
};

struct TOnvifProfile : TOnvifConfiguration
{
    bool fixed = false;
    TOnvifVideoSourceConfiguration videoSource;
    TOnvifAudioSourceConfiguration audioSource;
    TOnvifVideoEncoderConfiguration videoEncoder;
    TOnvifAudioEncoderConfiguration audioEncoder;
    TOnvifPTZConfiguration ptz;
};

// 0 to 0 when the device gives none.
struct TOnvifRange
{
    int32_t min = 0;
    int32_t max = 0;

    bool operator==(const TOnvifRange&) const = default;

    bool OffersChoice() const { return min != max; }
};

struct TOnvifEncodingRanges
{
    TOnvifRange frameRate;
    TOnvifRange encodingInterval;
    TOnvifRange bitRate;
    TOnvifRange govLength;
};

struct TOnvifEncodingOptions
{
    static constexpr size_t kMaxResolutions = 64;

    bool present = false;
    std::vector<TOnvifSize> resolutions;
    TOnvifEncodingRanges ranges;
};

struct TOnvifVideoEncoderOptions
{
    TOnvifRange quality;
    TOnvifEncodingOptions jpeg;
    TOnvifEncodingOptions mpeg4;
    TOnvifEncodingOptions h264;
    std::string h264Profile; // the first that the device lists
    std::string mpeg4Profile;
};

// In the generic spaces of ONVIF: -1 to 1, but for an absolute zoom, which is 0 to 1.
struct TOnvifVector
{
    float pan = 0;
    float tilt = 0;
    float zoom = 0;

    bool operator==(const TOnvifVector&) const = default;
};

struct TOnvifRelayOutput
{
    std::string token;
};
