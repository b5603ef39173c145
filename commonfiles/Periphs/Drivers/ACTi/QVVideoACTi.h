// The ACTi streams. Before each opening, all but the raw MPEG-4 one set the camera's encoder with one GET on
// "/cgi-bin/encoder?", sent blind. The first generation (CQVVideoACTi and the three single-codec RTSP classes) names sizes
// with a P or N prefix and takes frame rates from the model's steps; the second (KCM and universal) takes the settings as
// they are, and waits 7 s for the camera to apply them.
//
// The device owns them; everything here runs on the stream's thread.
#pragma once

#include "Periphs/Drivers/ACTi/QVPeriphACTi.h"
#include "Periphs/Videos/VendorStream.h"

// The credentials of the encoder request, percent-encoded, or nothing when the device needs none.
std::string BuildActiCredentials(const CQVPeriphBasic& device);

// JPEG pictures from the raw port, after the login packet.
class CQVVideoACTi : public WithDevicePaths<CQVVideoHTTP, IActiPaths>
{
public:
    CQVVideoACTi();

    std::string_view GetClassName() const override { return "CQVVideoACTi"; }

    TPollingMode GetPollingMode() const override { return ThrottleAtSlowRates(); }
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

protected:
    bool Connect() override;
};

enum class ActiEncoder
{
    H264,
    Mpeg4,
    Mjpeg
};

// The first-generation RTSP streams: one class a codec, over "/track<STREAM_ID>".
class CQVVideoACTiFirstRTSP : public WithDevicePaths<CQVVideoRTSP, IActiPaths>
{
public:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

protected:
    explicit CQVVideoACTiFirstRTSP(ActiEncoder encoder);

private:
    const ActiEncoder m_encoder;
};

class CQVVideoACTiH264 final : public CQVVideoACTiFirstRTSP
{
public:
    CQVVideoACTiH264() : CQVVideoACTiFirstRTSP(ActiEncoder::H264) {}
    std::string_view GetClassName() const override { return "CQVVideoACTiH264"; }
};

class CQVVideoACTiMPEG4 final : public CQVVideoACTiFirstRTSP
{
public:
    CQVVideoACTiMPEG4() : CQVVideoACTiFirstRTSP(ActiEncoder::Mpeg4) {}
    std::string_view GetClassName() const override { return "CQVVideoACTiMPEG4"; }
};

class CQVVideoACTiMJPEG final : public CQVVideoACTiFirstRTSP
{
public:
    CQVVideoACTiMJPEG() : CQVVideoACTiFirstRTSP(ActiEncoder::Mjpeg) {}
    std::string_view GetClassName() const override { return "CQVVideoACTiMJPEG"; }
};

enum class ActiSecondGeneration
{
    Kcm,      // bit rates in units of 1024, the fisheye mode
    Universal // bit rates in units of 1000, the channel of a video server
};

// The second-generation streams, tunnelled over HTTP.
class CQVVideoACTiSecondRTSP : public WithDevicePaths<CQVVideoRTSP, IActiPaths>
{
public:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay7s; }

protected:
    explicit CQVVideoACTiSecondRTSP(ActiSecondGeneration generation);

private:
    std::string BuildBitRate() const;

    const ActiSecondGeneration m_generation;
};

class CQVVideoACTiKCM final : public CQVVideoACTiSecondRTSP
{
public:
    CQVVideoACTiKCM() : CQVVideoACTiSecondRTSP(ActiSecondGeneration::Kcm) {}
    std::string_view GetClassName() const override { return "CQVVideoACTiKCM"; }
};

class CQVVideoACTiUniversal final : public CQVVideoACTiSecondRTSP
{
public:
    CQVVideoACTiUniversal() : CQVVideoACTiSecondRTSP(ActiSecondGeneration::Universal) {}
    std::string_view GetClassName() const override { return "CQVVideoACTiUniversal"; }
};
