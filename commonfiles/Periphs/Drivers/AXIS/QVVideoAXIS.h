// The three AXIS streams: MJPEG over HTTP, or one JPEG a request when polling; MPEG-4 from the older media path over RTSP in
// HTTP, set up by one parameter request; and the 5.x media path over RTSP in HTTP, for every codec, whose URL carries the
// settings. Each builds its texts again at every connection from its settings and its AXIS device.
//
// The device owns them; everything here runs on the stream's thread.
#pragma once

#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Videos/VendorStream.h"

// The camera of a multi-camera device that a stream asks for: its channel plus one, else its view number, else none (0).
int GetAxisCameraNumber(const CQVVideoBasic& video);

class CQVVideoAXIS : public WithDevicePaths<CQVVideoHTTP, CQVPeriphAXIS>
{
public:
    CQVVideoAXIS() = default;

    std::string_view GetClassName() const override { return "CQVVideoAXIS"; }

    TStreamRequest GetStreamRequest() override;

protected:
    TPollingMode GetPollingMode() const override { return PollAtSlowRates(); }
};

class CQVVideoAXISMPEG : public WithDevicePaths<CQVVideoRTSP, CQVPeriphAXIS>
{
public:
    CQVVideoAXISMPEG() : WithDevicePaths(RtspTransport::HttpTunnel, true) {}

    std::string_view GetClassName() const override { return "CQVVideoAXISMPEG"; }

    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoAXIS_5xx : public WithDevicePaths<CQVVideoRTSP, CQVPeriphAXIS>
{
public:
    CQVVideoAXIS_5xx() : WithDevicePaths(RtspTransport::HttpTunnel, true) {}

    std::string_view GetClassName() const override { return "CQVVideoAXIS_5xx"; }

    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override; // that of the device's audio input, when it comes along

private:
    const class CQVAudioAxis* GetAudioSource() const;
};
