// The drivers of AVTECH cameras, the Digitus models among them: one class, a row per model (AvtechRows.cpp). Their streams set
// the camera up with one GET on the configuration interface and read RTSP tunnelled over HTTP, with the sound when the device
// has an audio-in object. Threads are as for CQVPeriphBasic; the path getters only read constants.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"

class IAvtechPaths
{
public:
    static constexpr std::string_view kName = "IAvtechPaths";

    virtual ~IAvtechPaths() = default;
    virtual std::string GetConfigPath() const = 0;
    // With `audio`, the path whose stream carries the sound as well.
    virtual std::string GetMjpegPath(bool audio) const = 0;
    virtual std::string GetMpeg4Path(bool audio) const = 0;
    virtual std::string GetH264Path(bool audio) const = 0;
};

class CQVPeriphAvtech : public CQVPeriphVendorModel, public IAvtechPaths
{
public:
    explicit CQVPeriphAvtech(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphAvtech"; }

    std::string GetConfigPath() const override { return "/cgi-bin/user/Config.cgi"; }
    std::string GetMjpegPath(bool audio) const override { return audio ? "/live/mjpeg_ulaw" : "/live/mjpeg"; }
    std::string GetMpeg4Path(bool audio) const override { return audio ? "/live/mpeg4_ulaw" : "/live/mpeg4"; }
    std::string GetH264Path(bool audio) const override { return audio ? "/live/h264_ulaw" : "/live/h264"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
