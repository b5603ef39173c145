// The Canon streams: MJPEG over HTTP, and H.264 or MJPEG over RTSP in HTTP, video only. The device's first stream sends the one
// settings request that covers both of its streams; the paths and the parameters are the driver's.
//
// The device owns them; everything here runs on the stream's thread.
#pragma once

#include "Periphs/Videos/QVVideoHTTP.h"
#include "Periphs/Videos/QVVideoRTSP.h"

class CQVPeriphCanon;

// "/admin/-set-?pt=4…&em=2", or nothing for a second stream or a camera that keeps its own settings.
std::optional<TDeviceRequest> GetCanonConfigRequest(const CQVPeriphCanon& device, const CQVVideoBasic& video, int index);

class CQVVideoCanonHTTP : public CQVVideoHTTP
{
public:
    CQVVideoCanonHTTP() = default;
    ~CQVVideoCanonHTTP() override;

    std::string_view GetClassName() const override { return "CQVVideoCanonHTTP"; }
    void SetDevice(CQVPeriphBasic* device) override;

    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

protected:
    TPollingMode GetPollingMode() const override { return {}; }
    bool Connect() override;

private:
    const CQVPeriphCanon* m_canon = nullptr;
};

class CQVVideoCanonRTSP : public CQVVideoRTSP
{
public:
    CQVVideoCanonRTSP() : CQVVideoRTSP(RtspTransport::HttpTunnel, true) {}
    ~CQVVideoCanonRTSP() override;

    std::string_view GetClassName() const override { return "CQVVideoCanonRTSP"; }
    void SetDevice(CQVPeriphBasic* device) override;

    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

protected:
    bool Connect() override; // video only, whatever the device has

private:
    const CQVPeriphCanon* m_canon = nullptr;
};
