// The streams of the Panasonic cameras. Over HTTP: the i-PRO and first models' JPEG, which carries an identifier that the camera
// hands out and that a second connection keeps alive; the BL-C1's Motion JPEG; the WV models' Motion JPEG. Over RTSP: the
// i-PRO's MPEG-4 and H.264, and the WV models' H.264, which first set the camera's image mode and encoder.
//
// The device owns them; everything runs on the stream's own thread.
#pragma once

#include "Periphs/Drivers/Panasonic/QVPeriphPanasonic.h"
#include "Periphs/Videos/VendorStream.h"

class CQVVideoPanasonic : public WithDevicePaths<CQVVideoHTTP, CQVPeriphPanasonic>
{
public:
    static constexpr uint32_t kKeepAlivePeriodMs = 30000;
    static constexpr size_t kMaxUidLength = 64;

    CQVVideoPanasonic();

    std::string_view GetClassName() const override { return "CQVVideoPanasonic"; }

    // The identifier of a reply to the UID query, as it goes into a query; empty when the reply has none.
    static std::string ReadUid(const CQVBuffer& reply);

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;
    bool StreamStep() override;
    TPollingMode GetPollingMode() const override;
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

private:
    bool QueryUid();
    bool KeepAlive();

    std::string m_uid;
    bool m_uidAsked = false;
    CQVBuffer m_uidReply;
    CQVTimeout m_keepAliveTimer;
    DeviceHttpClient m_keepAlive;
    CQVTimeout m_keepAliveClose; // the reply is drained meanwhile, so that the close is an orderly one
};

class CQVVideoPanasonicBB : public WithDevicePaths<CQVVideoHTTP, CQVPeriphPanasonic>
{
public:
    CQVVideoPanasonicBB() : WithDevicePaths(false) {}

    std::string_view GetClassName() const override { return "CQVVideoPanasonicBB"; }

protected:
    TPollingMode GetPollingMode() const override;
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoPanasonicWVMJPEG : public WithDevicePaths<CQVVideoHTTP, CQVPeriphPanasonicWV>
{
public:
    CQVVideoPanasonicWVMJPEG() : WithDevicePaths(true) {}

    std::string_view GetClassName() const override { return "CQVVideoPanasonicWVMJPEG"; }

protected:
    TPollingMode GetPollingMode() const override;
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay1s; }
};

// The i-PRO's RTSP streams, tunnelled through HTTP at the stream's port.
class CQVVideoPanasonicH264 : public WithDevicePaths<CQVVideoRTSP, CQVPeriphPanasonicIPro>
{
public:
    CQVVideoPanasonicH264() : WithDevicePaths(RtspTransport::HttpTunnel, true) {}

    std::string_view GetClassName() const override { return "CQVVideoPanasonicH264"; }

protected:
    std::string GetRtspUrl() override { return GetPaths().GetH264MediaPath(); }
};

class CQVVideoPanasonicMPEG4 : public WithDevicePaths<CQVVideoRTSP, CQVPeriphPanasonicIPro>
{
public:
    CQVVideoPanasonicMPEG4() : WithDevicePaths(RtspTransport::HttpTunnel, true) {}

    std::string_view GetClassName() const override { return "CQVVideoPanasonicMPEG4"; }

protected:
    std::string GetRtspUrl() override { return GetPaths().GetMpeg4MediaPath(); }
};

class CQVVideoPanasonicWVH264 : public WithDevicePaths<CQVVideoRTSP, CQVPeriphPanasonicWV>
{
public:
    CQVVideoPanasonicWVH264();

    std::string_view GetClassName() const override { return "CQVVideoPanasonicWVH264"; }

    void Exchange(SettingsArchive& archive) override; // an HTTP port in the tree becomes the RTSP one

protected:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay1s; }
};
