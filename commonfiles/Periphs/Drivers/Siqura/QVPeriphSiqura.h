// The Siqura cameras, and their stream: RTSP in HTTP on a path chosen by the codec, after two requests that select the camera's
// video protocol and its image flip, sent whatever the camera's own settings say. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/VendorStream.h"

class CQVVideoSiqura : public CQVVideoRTSP
{
public:
    CQVVideoSiqura();

    std::string_view GetClassName() const override { return "CQVVideoSiqura"; }

protected:
    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVPeriphSiqura : public CQVPeriphVendorModel
{
public:
    explicit CQVPeriphSiqura(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphSiqura"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
