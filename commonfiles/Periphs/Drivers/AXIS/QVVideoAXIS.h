// The three AXIS streams: MJPEG over HTTP, or one JPEG a request when polling; MPEG-4 from the older media path over RTSP in
// HTTP, set up by one parameter request; and the 5.x media path over RTSP in HTTP, for every codec, whose URL carries the
// settings. Each builds its texts again at every connection from its settings and its AXIS device.
//
// The device owns them; everything here runs on the stream's thread.
#pragma once

#include "Periphs/Videos/QVVideoHTTP.h"
#include "Periphs/Videos/QVVideoRTSP.h"

class CQVPeriphAXIS;

// The camera of a multi-camera device that a stream asks for: its channel plus one, else its view number, else none (0).
int GetAxisCameraNumber(const CQVVideoBasic& video);

class CQVVideoAXIS : public CQVVideoHTTP
{
public:
    CQVVideoAXIS() = default;
    ~CQVVideoAXIS() override;

    std::string_view GetClassName() const override { return "CQVVideoAXIS"; }
    void SetDevice(CQVPeriphBasic* device) override;

    TStreamRequest GetStreamRequest() override;

protected:
    TPollingMode GetPollingMode() const override;
    bool Connect() override;

private:
    const CQVPeriphAXIS* m_axis = nullptr;
};

class CQVVideoAXISMPEG : public CQVVideoRTSP
{
public:
    CQVVideoAXISMPEG() : CQVVideoRTSP(RtspTransport::HttpTunnel, true) {}
    ~CQVVideoAXISMPEG() override;

    std::string_view GetClassName() const override { return "CQVVideoAXISMPEG"; }
    void SetDevice(CQVPeriphBasic* device) override;

    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

protected:
    bool Connect() override;

private:
    const CQVPeriphAXIS* m_axis = nullptr;
};

class CQVVideoAXIS_5xx : public CQVVideoRTSP
{
public:
    CQVVideoAXIS_5xx() : CQVVideoRTSP(RtspTransport::HttpTunnel, true) {}
    ~CQVVideoAXIS_5xx() override;

    std::string_view GetClassName() const override { return "CQVVideoAXIS_5xx"; }
    void SetDevice(CQVPeriphBasic* device) override;

    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override; // that of the device's audio input, when it comes along

protected:
    bool Connect() override;

private:
    const class CQVAudioAxis* GetAudioSource() const;

    const CQVPeriphAXIS* m_axis = nullptr;
};
