// The FLIR cameras and the NG model built on them, and their stream: RTSP in HTTP on the path "/ch" and the stream number, with
// no configuration. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/VendorStream.h"

class CQVVideoFlir : public CQVVideoRTSP
{
public:
    CQVVideoFlir();

    std::string_view GetClassName() const override { return "CQVVideoFlir"; }

protected:
    std::string GetRtspUrl() override { return "/ch" + std::to_string(GetStreamId()); }
};

class CQVPeriphFlir : public CQVPeriphVendorModel
{
public:
    explicit CQVPeriphFlir(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphFlir"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
