// The live video of the Samsung cameras over RTSP, after two requests whose replies must be successes and a pause of a second:
// CQVVideoSamsung for the cameras with the older CGI interface, CQVVideoSamsungSUNAPI20 for those with SUNAPI 2.0, which names
// the camera's video profile (the stream id) both in its request and in its path.
//
// The device owns them; everything runs on the stream's thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

class ISamsungPaths
{
public:
    static constexpr std::string_view kName = "ISamsungPaths";

    virtual ~ISamsungPaths() = default;
    virtual std::string GetBasicCgiPath() const = 0;
    virtual std::string GetSystemCgiPath() const = 0;
};

class CQVVideoSamsung : public WithDevicePaths<CQVVideoRTSP, ISamsungPaths>
{
public:
    CQVVideoSamsung();

    std::string_view GetClassName() const override { return "CQVVideoSamsung"; }

protected:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay1s; }
};

class CQVVideoSamsungSUNAPI20 : public CQVVideoRTSP
{
public:
    CQVVideoSamsungSUNAPI20();

    std::string_view GetClassName() const override { return "CQVVideoSamsungSUNAPI20"; }

protected:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay1s; }
};
