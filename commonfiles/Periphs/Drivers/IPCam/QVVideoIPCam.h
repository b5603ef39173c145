// The live video of the IPCam family (the Agix cameras, and the Dynsa, Hunt and other models built on the same firmware). Each
// stream sends at most one configuration request, blind, then:
// - CQVVideoIPCam reads JPEG over HTTP, or polls one picture a period at the slow rates;
// - CQVVideoIPCamHAI and CQVVideoIPCamHOEM log in on the stream port (7070) with a small block of their own, after which the
//   camera sends JPEG; HOEM polls its image page at the slow rates, HAI keeps its stream and thins it;
// - CQVVideoIPCamHTMP reads MJPEG or H.264 over RTSP in HTTP after a form.
//
// The device owns them; everything runs on the stream's thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

class IIPCamPaths : public IRtspPaths
{
public:
    static constexpr std::string_view kName = "IIPCamPaths";

    // The vendor's client token of the HOEM login: this many bytes, or none while the operator has not set it.
    static constexpr size_t kClientTokenSize = 40;

    virtual std::string GetVideoPath() const = 0;
    virtual std::string GetSnapshotPath() const = 0;
    virtual std::string GetCommandPath() const = 0;
    virtual std::string GetResolutionValue(std::string_view resolution) const = 0;
    virtual std::string GetImagePath() const = 0;      // HOEM
    virtual std::string GetMultimediaPath() const = 0; // HOEM
    virtual std::string GetClientToken() const = 0;    // HOEM
};

// The login block of the stream port: the Base64 text of "user:password" (empty without a password) and its NUL.
CQVBuffer MakeIPCamLogin(const CQVPeriphBasic& device);

class CQVVideoIPCam : public WithDevicePaths<CQVVideoHTTP, IIPCamPaths>
{
public:
    CQVVideoIPCam() : WithDevicePaths(false) {}

    std::string_view GetClassName() const override { return "CQVVideoIPCam"; }
    TPollingMode GetPollingMode() const override { return PollAtSlowRates(); }

protected:
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoIPCamHAI : public WithDevicePaths<CQVVideoHTTP, IIPCamPaths>
{
public:
    static constexpr size_t kLoginSize = 56; // filled up with NULs, never cut

    CQVVideoIPCamHAI();

    std::string_view GetClassName() const override { return "CQVVideoIPCamHAI"; }
    TPollingMode GetPollingMode() const override { return ThrottleAtSlowRates(); }

protected:
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoIPCamHOEM : public WithDevicePaths<CQVVideoHTTP, IIPCamPaths>
{
public:
    CQVVideoIPCamHOEM();

    std::string_view GetClassName() const override { return "CQVVideoIPCamHOEM"; }
    TPollingMode GetPollingMode() const override { return PollAtSlowRates(); }

protected:
    bool Connect() override; // not without the client token, unless it polls
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

// What tells the two HTMP classes apart.
struct TIPCamHtmpStyle
{
    std::string_view className;
    int32_t streamId;
    std::string_view livePath; // the form's path of the live stream
    bool mainRtspPath;         // the driver's RTSP path, else its video path
};

extern const TIPCamHtmpStyle kIPCamHtmpMjpegStyle;
extern const TIPCamHtmpStyle kIPCamHtmpH264Style;

class CQVVideoIPCamHTMP : public WithDevicePaths<CQVVideoRTSP, IIPCamPaths>
{
public:
    explicit CQVVideoIPCamHTMP(const TIPCamHtmpStyle& style);

    std::string_view GetClassName() const override { return m_style.className; }

protected:
    std::string GetRtspUrl() override { return m_style.mainRtspPath ? GetPaths().GetRtspPathMain() : GetPaths().GetVideoPath(); }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

private:
    const TIPCamHtmpStyle& m_style;
};
