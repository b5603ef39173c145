// The settings that a device keeps for its streams, and of which each stream object holds a copy. Plain values.
// A value with no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Codec names are compared byte for byte.
inline constexpr std::string_view kCodecMJPEG = "MJPEG";
inline constexpr std::string_view kCodecMPEG4 = "MPEG-4";
inline constexpr std::string_view kCodecH264 = "H.264";
inline constexpr std::string_view kCodecMxPEG = "MxPEG";
inline constexpr std::string_view kCodecG711A = "G.711a";
inline constexpr std::string_view kCodecG711Mu = "G.711µ";
inline constexpr std::string_view kCodecPCM = "PCM";
inline constexpr std::string_view kCodecG726 = "G.726";

using ResolutionId = int32_t;

// A frame rate from here on means one image every (rate - kSlowFrameRateBase) seconds.
inline constexpr int32_t kSlowFrameRateBase = 100'000;

struct TVideoSettings
{
    std::string codec;
    ResolutionId resolution = 0;
    std::string resolutionText; // holds over the id
    int32_t rotation = 0;       // degrees
    int32_t quality = 0;        // 10 to 90
    int32_t frameRate = 0;      // per second; 0 is unlimited
    int32_t gov = 0;
    int32_t maxBitRate = 0; // kbit/s; 0 is unlimited, -1 undefined
    bool vbr = false;
    int32_t vbrQuality = 0;
    int32_t cbrBitRate = 0;   // kbit/s
    bool cbrPriority = false; // to the frame rate

    bool operator==(const TVideoSettings&) const = default;

    void SetResolution(ResolutionId id); // and its label
};

struct TAudioSettings
{
    std::string codec;
    int32_t frequency = 0; // Hz
    int32_t bitRate = 0;   // bit/s
    int32_t channels = 0;

    bool operator==(const TAudioSettings&) const = default;
};
