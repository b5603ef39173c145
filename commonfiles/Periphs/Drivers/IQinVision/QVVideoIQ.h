// The live video of the IQinVision cameras, after one GET of their object-identifier interface whose reply is not read:
// CQVVideoIQ reads JPEG pushed at the wanted rate, or one picture a period; CQVVideoIQH264 reads H.264 over RTSP in HTTP,
// without keep-alive requests, two seconds after its request.
//
// The device owns them; everything runs on the stream's thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

class IIQPaths
{
public:
    static constexpr std::string_view kName = "IIQPaths";

    virtual ~IIQPaths() = default;
    virtual std::string GetConfigPath() const = 0;
    virtual std::string GetStreamMode() const = 0; // empty: the camera keeps its own
    virtual std::string GetDownscale(std::string_view codec, std::string_view resolution) const = 0; // empty: none asked
    virtual bool HasRotationSetting() const = 0;
};

class CQVVideoIQ : public WithDevicePaths<CQVVideoHTTP, IIQPaths>
{
public:
    CQVVideoIQ() : WithDevicePaths(false) {}

    std::string_view GetClassName() const override { return "CQVVideoIQ"; }
    TPollingMode GetPollingMode() const override { return PollAtSlowRates(); }

protected:
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoIQH264 : public WithDevicePaths<CQVVideoRTSP, IIQPaths>
{
public:
    CQVVideoIQH264();

    std::string_view GetClassName() const override { return "CQVVideoIQH264"; }

protected:
    std::string GetRtspUrl() override { return "/rtsp/now.mp4"; }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay2s; }
};
