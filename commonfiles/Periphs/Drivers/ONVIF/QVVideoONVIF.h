// A video stream of an ONVIF device. Before every RTSP session it brings the encoder of its media profile to its settings and
// asks for the stream's URI. The encoder is written only when it holds something else, since a camera keeps what it is sent in
// its flash. The device owns it; everything here belongs to the stream's thread.
#pragma once

#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "Periphs/Videos/QVVideoRTSP.h"

class CQVPeriphONVIF;

class CQVVideoONVIF : public CQVVideoRTSP
{
public:
    explicit CQVVideoONVIF(CQVPeriphONVIF& device);

    std::string_view GetClassName() const override { return "CQVVideoONVIF"; }

protected:
    bool Connect() override;
    bool Process() override;
    std::string GetRtspUrl() override { return m_path; }

private:
    bool SetUp();
    bool ConfigureEncoder(); // false when the camera refused the login
    bool ReadEncoder();
    void ChooseEncoding();
    void ChooseRates();
    OnvifTransport ChooseOnvifTransport() const;
    void FollowUri(std::string_view text);
    int GetStreamIndex() const { return GetStreamId() > 1; }

    CQVPeriphONVIF& m_device;
    CQVOnvifClient m_client;
    CQVTimeout m_setUpWindow;
    TOnvifCapabilities m_capabilities;
    TOnvifVideoEncoderConfiguration m_encoder;             // as last read or written, for when the camera will not tell
    std::optional<TOnvifVideoEncoderConfiguration> m_held; // what the camera holds, as it reported or took it
    bool m_refusalLogged = false;
    std::string m_path;
};
