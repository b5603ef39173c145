// The streams of the Sony cameras driven through their CGI interface: JPEG over HTTP for the first generations, RTSP for the
// later ones, which first set the camera's encoder for their stream through "/command/camera.cgi?". Each takes the paths and
// values of its Sony driver when the device is set; without a Sony driver it never connects.
//
// The device owns them; everything runs on the stream's own thread and reads only the stream's settings and the device.
#pragma once

#include "Periphs/Videos/VendorStream.h"

class CQVPeriphSony;

template <class Base>
using WithSonyDevice = WithDevicePaths<Base, CQVPeriphSony>;

class CQVVideoSony : public WithSonyDevice<CQVVideoHTTP>
{
public:
    CQVVideoSony();

    std::string_view GetClassName() const override { return "CQVVideoSony"; }

protected:
    TPollingMode GetPollingMode() const override;
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoSonyG5 : public WithSonyDevice<CQVVideoRTSP>
{
public:
    CQVVideoSonyG5();

    std::string_view GetClassName() const override { return "CQVVideoSonyG5"; }

protected:
    std::string GetRtspUrl() override;
};

class CQVVideoSonyG6 : public WithSonyDevice<CQVVideoRTSP>
{
public:
    CQVVideoSonyG6();

    std::string_view GetClassName() const override { return "CQVVideoSonyG6"; }

protected:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

    // The encoder settings of this stream; the seventh generation writes quality and frame rate its own way.
    std::string BuildSettingsBody(bool seventhGeneration) const;
};

class CQVVideoSonyG7 : public CQVVideoSonyG6
{
public:
    std::string_view GetClassName() const override { return "CQVVideoSonyG7"; }

protected:
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};
