// The Kamatec cameras, and their stream: RTSP with the media on a second TCP connection to the port that the camera names,
// on "/mpeg4/chN/main/av_stream" (N the stream id, 1 unless changed), with no configuration. QVPeriphBasic.h has the owner
// and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/QVVideoRTSP.h"

class CQVVideoKamatec : public CQVVideoRTSP
{
public:
    static constexpr uint16_t kRtspPort = 554;

    CQVVideoKamatec();

    std::string_view GetClassName() const override { return "CQVVideoKamatec"; }

protected:
    std::string GetRtspUrl() override;
};

class CQVPeriphKamatec : public CQVPeriphVendorModel
{
public:
    explicit CQVPeriphKamatec(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphKamatec"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
