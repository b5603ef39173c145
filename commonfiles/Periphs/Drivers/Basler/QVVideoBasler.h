// The Basler streams: MJPEG over HTTP, MPEG-4 and H.264 over RTSP tunnelled in HTTP. Each opening first sends one numbered list
// of parameter actions, whose reply must be a success, and waits 5 s. The device owns them; all runs on the stream's thread.
#pragma once

#include "Periphs/Drivers/Basler/QVPeriphBasler.h"
#include "Periphs/Videos/VendorStream.h"

// The list of actions, for the first request only.
std::optional<TDeviceRequest> BuildBaslerConfigRequest(const IBaslerPaths& paths, const CQVVideoBasic& video, int index);
// "<stream path>stream=<STREAM_ID>&mode=live".
std::string BuildBaslerStreamPath(const IBaslerPaths& paths, const CQVVideoBasic& video);

class CQVVideoBaslerMJPEG final : public WithDevicePaths<CQVVideoHTTP, IBaslerPaths>
{
public:
    CQVVideoBaslerMJPEG() : WithDevicePaths(true) {}

    std::string_view GetClassName() const override { return "CQVVideoBaslerMJPEG"; }

    TPollingMode GetPollingMode() const override { return ThrottleAtSlowRates(); }
    TStreamRequest GetStreamRequest() override { return {BuildBaslerStreamPath(GetPaths(), *this)}; }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override
    {
        return BuildBaslerConfigRequest(GetPaths(), *this, index);
    }
    uint32_t GetStreamDelay() const override { return kStreamDelay5s; }
};

class CQVVideoBaslerRTSP : public WithDevicePaths<CQVVideoRTSP, IBaslerPaths>
{
public:
    std::string GetRtspUrl() override { return BuildBaslerStreamPath(GetPaths(), *this); }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override
    {
        return BuildBaslerConfigRequest(GetPaths(), *this, index);
    }
    uint32_t GetStreamDelay() const override { return kStreamDelay5s; }

protected:
    CQVVideoBaslerRTSP() : WithDevicePaths(RtspTransport::HttpTunnel, true) {}
};

class CQVVideoBaslerMPEG4 final : public CQVVideoBaslerRTSP
{
public:
    std::string_view GetClassName() const override { return "CQVVideoBaslerMPEG4"; }
};

class CQVVideoBaslerH264 final : public CQVVideoBaslerRTSP
{
public:
    std::string_view GetClassName() const override { return "CQVVideoBaslerH264"; }
};
