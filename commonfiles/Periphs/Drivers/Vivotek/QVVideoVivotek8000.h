// The live video of the Vivotek 8000 series, of the channels of its video servers and of the models built on it: RTSP in
// HTTP, after one setparam request that sets the encoder of exactly this channel and stream. The reply must be a success.
//
// The device owns it; everything runs on the stream's thread.
#pragma once

#include "Periphs/Drivers/Vivotek/VivotekPaths.h"
#include "Periphs/Videos/VendorStream.h"

class CQVVideoVivotek8000 : public WithDevicePaths<CQVVideoRTSP, IVivotek8000Paths>
{
public:
    CQVVideoVivotek8000() : WithDevicePaths(RtspTransport::HttpTunnel, true) {}

    std::string_view GetClassName() const override { return "CQVVideoVivotek8000"; }

    // The key-frame period in ms that the camera takes: the step at or below GOV frames at the stream's rate.
    static uint32_t GetIntraPeriod(int32_t gov, int32_t frameRate);

protected:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

private:
    std::string BuildSetParamBody() const;
};
