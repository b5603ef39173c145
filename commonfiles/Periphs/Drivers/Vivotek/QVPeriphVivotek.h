// The Vivotek cameras and video servers, and the D-Link models built on them. The 8000 series, its channels and the universal
// drivers share one class whose RTSP paths follow the model's path style; the 7000 series has one stream, MJPEG or MPEG-4; the
// 6000 series one JPEG stream over its own tunnel; a
// video server streams from its channels only. The models are rows of VivotekRows.cpp. QVPeriphBasic.h has the owner and the
// threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Drivers/Vivotek/VivotekPaths.h"

#include <functional>

// How a model names the RTSP path of a channel and stream.
enum class Vivotek8000PathStyle
{
    Camera,
    VS8401Channel,
    VS8801Channel
};

class CQVPeriphVivotek8000 : public CQVPeriphVendorModel, public IVivotek8000Paths
{
public:
    // `channel` for a channel of a video server; the two video-server styles always are.
    CQVPeriphVivotek8000(TDeviceModel model, Vivotek8000PathStyle style = Vivotek8000PathStyle::Camera, bool channel = false);

    std::string_view GetClassName() const override { return "CQVPeriphVivotek8000"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVSIPBasic* CreateSIP() override;

    std::string GetRtspPath(const TVideoSettings& settings, int channel, int stream) const override;
    std::string GetSetParamPath() const override { return "/cgi-bin/admin/setparam.cgi?"; }

private:
    const Vivotek8000PathStyle m_style;
};

class CQVPeriphVivotek7000 : public CQVPeriphVendorModel, public IVivotek7000Paths
{
public:
    explicit CQVPeriphVivotek7000(TDeviceModel model);

    std::string_view GetClassName() const override { return "CQVPeriphVivotek7000"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    std::string GetStreamPath() const override;
    std::string GetSnapshotPath() const override { return "/cgi-bin/viewer/video.jpg"; }
};

// The 6000 series and the D-Link cameras built on it: one JPEG stream over the VCM tunnel.
class CQVPeriphVivotek6000 : public CQVPeriphVendorModel
{
public:
    explicit CQVPeriphVivotek6000(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphVivotek6000"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};

// A video server: its channels are devices of their own, each made by `makeChannel`. A load makes them from `channels`, whose
// rows give the channel classes under their stored codes, where the server-wide factory would give the cameras of those codes.
class CQVPeriphVivotekServer : public CQVPeriphVendorModel
{
public:
    using ChannelMaker = std::function<std::unique_ptr<CQVPeriphBasic>()>;

    CQVPeriphVivotekServer(TDeviceModel model, ChannelMaker makeChannel, const DeviceFactory& channels);

    std::string_view GetClassName() const override { return "CQVPeriphVivotekServer"; }

    CQVVideoBasic* CreateVideo(std::string_view /*codec*/, int /*listIndex*/) override { return nullptr; }
    CQVPeriphBasic* CreateChild(int channel) override;

private:
    const ChannelMaker m_makeChannel;
};
