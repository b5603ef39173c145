// The Zavio cameras and the NG models built on them. The base models stream MJPEG over HTTP and MPEG-4 over RTSP; the P5110
// family streams its three codecs over RTSP. The models are rows of ZavioRows.cpp. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Drivers/Zavio/QVVideoZavio.h"

enum class ZavioFamily
{
    Base,
    P5110
};

class CQVPeriphZavio : public CQVPeriphVendorModel, public IZavioPaths
{
public:
    CQVPeriphZavio(TDeviceModel model, ZavioFamily family);

    std::string_view GetClassName() const override { return "CQVPeriphZavio"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;

    std::string GetRtspPathMain() const override { return "/video.mjpg"; }
    std::string GetRtspPathMpeg4() const override { return "/video.mp4"; }
    std::string GetRtspPathH264() const override { return "/video.h264"; }
    std::string GetVideoPath() const override { return "/video.mjpg"; }
    std::string GetAdminParamPath() const override { return "/cgi-bin/admin/param?action=update"; }
    std::string GetOperatorParamPath() const override { return "/cgi-bin/operator/param?action=update"; }

private:
    const ZavioFamily m_family;
};
