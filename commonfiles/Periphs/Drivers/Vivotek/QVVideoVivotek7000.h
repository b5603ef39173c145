// The one stream of the Vivotek 7000 series and the models built on it: MJPEG over HTTP (one picture a period at the slow rates)
// or MPEG-4 over RTSP in HTTP. Each sends one setparam request first, without reading its reply.
//
// The device owns them; everything runs on the stream's thread.
#pragma once

#include "Periphs/Drivers/Vivotek/VivotekPaths.h"
#include "Periphs/Videos/VendorStream.h"

class CQVVideoVivotek7000 : public WithDevicePaths<CQVVideoHTTP, IVivotek7000Paths>
{
public:
    CQVVideoVivotek7000() : WithDevicePaths(false) {}

    std::string_view GetClassName() const override { return "CQVVideoVivotek7000"; }
    TPollingMode GetPollingMode() const override { return PollAtSlowRates(); }

protected:
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoVivotek7000MPEG4 : public WithDevicePaths<CQVVideoRTSP, IVivotek7000Paths>
{
public:
    CQVVideoVivotek7000MPEG4() : WithDevicePaths(RtspTransport::HttpTunnel, false) {}

    std::string_view GetClassName() const override { return "CQVVideoVivotek7000MPEG4"; }

protected:
    std::string GetRtspUrl() override { return GetPaths().GetStreamPath(); }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

// The camera's own bit-rate steps, in bit/s, for a CBRBITRATE in kbit/s.
uint32_t GetVivotek7000BitRate(int32_t kbits);
