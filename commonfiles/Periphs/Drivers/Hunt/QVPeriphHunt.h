// The Hunt cameras and the Aliansis models built on them, and their stream: interleaved RTSP on "/" for the first stream and
// "/v2" for the second, with no configuration. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/VendorStream.h"

class IHuntPaths
{
public:
    static constexpr std::string_view kName = "IHuntPaths";

    virtual ~IHuntPaths() = default;
    virtual std::string GetRtspPath(int stream) const = 0; // empty for a stream that the camera lacks
};

class CQVVideoHunt : public WithDevicePaths<CQVVideoRTSP, IHuntPaths>
{
public:
    CQVVideoHunt();

    std::string_view GetClassName() const override { return "CQVVideoHunt"; }

protected:
    std::string GetRtspUrl() override { return GetPaths().GetRtspPath(GetStreamId()); }
};

class CQVPeriphHunt : public CQVPeriphVendorModel, public IHuntPaths
{
public:
    explicit CQVPeriphHunt(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphHunt"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;

    std::string GetRtspPath(int stream) const override;
};
