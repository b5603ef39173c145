// The driver of Brickcom cameras (one model, BrickcomRows.cpp). Its streams play the RTSP paths that it gives, tunnelled over
// HTTP, after one form POST to its channel interface. Threads are as for CQVPeriphBasic.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/VendorStream.h"

class CQVPeriphBrickcom : public CQVPeriphVendorModel, public IRtspPaths
{
public:
    static constexpr std::string_view kChannelsPath = "/cgi-bin/channels.cgi";

    explicit CQVPeriphBrickcom(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphBrickcom"; }

    std::string GetRtspPathMain() const override { return "/stream/bidirect/channel1"; }
    std::string GetRtspPathMpeg4() const override { return "/stream/bidirect/channel2"; }
    std::string GetRtspPathH264() const override { return "/stream/bidirect/channel2"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
