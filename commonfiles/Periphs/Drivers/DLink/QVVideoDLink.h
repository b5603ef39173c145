// The D-Link streams. The NIPCA classes set one camera profile with a GET on "/config/video.cgi?" and flip and mirror on the
// sensor path: CQVVideoDlinkNipca for every codec, asking the model's capabilities and reading the replies, and one class a
// codec with fixed steps, sent blind. The DCS-5220 takes the "video_" parameters of the setparam interface; the universal stream
// follows the series that its driver detected.
//
// The device owns them; everything here runs on the stream's thread, except SetSettings (where the device applies them).
#pragma once

#include "Periphs/Drivers/DLink/QVPeriphDLink.h"
#include "Periphs/Videos/VendorStream.h"

inline constexpr uint16_t kDLinkRtspPort = 554;

class CQVVideoDlinkNipca final : public WithDevicePaths<CQVVideoRTSP, IDLinkPaths>
{
public:
    CQVVideoDlinkNipca();

    std::string_view GetClassName() const override { return "CQVVideoDlinkNipca"; }

    std::string GetRtspUrl() override { return GetPaths().GetRtspPath(GetSettings(), GetStreamId()); }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay2s; }
};

class CQVVideoDlinkNIPCAH264 final : public VideoOnly<WithDevicePaths<CQVVideoRTSP, IDLinkPaths>>
{
public:
    CQVVideoDlinkNIPCAH264();

    std::string_view GetClassName() const override { return "CQVVideoDlinkNIPCAH264"; }

    std::string GetRtspUrl() override { return GetPaths().GetRtspPathH264(GetStreamId()); }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay3s; }
};

class CQVVideoDlinkNIPCAMPEG4 final : public VideoOnly<WithDevicePaths<CQVVideoRTSP, IDLinkPaths>>
{
public:
    CQVVideoDlinkNIPCAMPEG4();

    std::string_view GetClassName() const override { return "CQVVideoDlinkNIPCAMPEG4"; }

    std::string GetRtspUrl() override { return GetPaths().GetRtspPathMpeg4(GetStreamId()); }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay3s; }

protected:
    bool Connect() override; // at most 640x480, which the stream then keeps
};

class CQVVideoDlinkNIPCAMJPEG final : public WithDevicePaths<CQVVideoHTTP, IDLinkPaths>
{
public:
    CQVVideoDlinkNIPCAMJPEG();

    std::string_view GetClassName() const override { return "CQVVideoDlinkNIPCAMJPEG"; }

    TPollingMode GetPollingMode() const override { return PollAtSlowRates(); }
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay3s; }
};

class CQVVideoDLink7000MPEG4_UDP final : public CQVVideoRTSP
{
public:
    CQVVideoDLink7000MPEG4_UDP();

    std::string_view GetClassName() const override { return "CQVVideoDLink7000MPEG4_UDP"; }

    std::string GetRtspUrl() override { return "/live.sdp"; }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoDlinkUniversal final : public WithDevicePaths<CQVVideoRTSP, IDLinkPaths>
{
public:
    CQVVideoDlinkUniversal();

    std::string_view GetClassName() const override { return "CQVVideoDlinkUniversal"; }

    void SetSettings(int order, const TVideoSettings& settings, const TVideoSettings* second) override;
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay3s; }

protected:
    bool Connect() override; // not before the camera's series is known

private:
    std::optional<TDeviceRequest> BuildNipcaConfigRequest(int index) const;
    std::optional<TDeviceRequest> BuildSetparamConfigRequest(int index) const;
};
