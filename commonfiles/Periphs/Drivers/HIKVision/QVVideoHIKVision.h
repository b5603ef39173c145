// The live video of the HIKVision cameras: RTSP tunnelled in HTTP, after the ISAPI documents that set the camera's lens mode or
// image flip and its streaming channel. Every reply is read; one that asks for a reboot makes the next request the reboot.
//
// The device owns it; everything runs on the stream's thread. The pending reboot outlives a reconnection.
#pragma once

#include "Periphs/Videos/QVVideoRTSP.h"

class CQVVideoHIKVision : public CQVVideoRTSP
{
public:
    // The schema namespace of the vendor's published version-1.0 ISAPI documents.
    static constexpr std::string_view kIsapiNamespace = "http://www.hikvision.com/ver10/XMLSchema";

    CQVVideoHIKVision();

    std::string_view GetClassName() const override { return "CQVVideoHIKVision"; }

    // The ISAPI channel: the stream number on a camera, channel and stream ("201") on a view of a multi-view camera.
    std::string GetChannelId() const;

protected:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    bool IsReplyAccepted(int index, const CQVBuffer& reply) override;

private:
    TDeviceRequest MakeFishEyeRequest() const;
    TDeviceRequest MakeImageFlipRequest() const;
    TDeviceRequest MakeStreamingChannelRequest() const;

    bool m_rebootPending = false;
};
