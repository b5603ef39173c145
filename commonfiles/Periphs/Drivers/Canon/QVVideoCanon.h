// The Canon streams: MJPEG over HTTP, and H.264 or MJPEG over RTSP in HTTP, video only. The device's first stream sends the one
// settings request that covers both of its streams; the paths and the parameters are the driver's.
//
// The device owns them; everything here runs on the stream's thread.
#pragma once

#include "Periphs/Drivers/Canon/QVPeriphCanon.h"
#include "Periphs/Videos/VendorStream.h"

// "/admin/-set-?pt=4…&em=2", or nothing for a second stream or a camera that keeps its own settings.
std::optional<TDeviceRequest> GetCanonConfigRequest(const CQVPeriphCanon& device, const CQVVideoBasic& video, int index);

class CQVVideoCanonHTTP : public WithDevicePaths<CQVVideoHTTP, CQVPeriphCanon>
{
public:
    CQVVideoCanonHTTP() = default;

    std::string_view GetClassName() const override { return "CQVVideoCanonHTTP"; }

    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

protected:
    TPollingMode GetPollingMode() const override { return {}; }
};

class CQVVideoCanonRTSP : public VideoOnly<WithDevicePaths<CQVVideoRTSP, CQVPeriphCanon>>
{
public:
    CQVVideoCanonRTSP() : VideoOnly(RtspTransport::HttpTunnel, true) {}

    std::string_view GetClassName() const override { return "CQVVideoCanonRTSP"; }

    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};
