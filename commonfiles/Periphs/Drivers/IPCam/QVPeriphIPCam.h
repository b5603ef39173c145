// The IPCam family: the Agix IPCamera models, their two video servers, and the models of other makers on the same firmware
// (Dynsa Dynlan 415, Hunt HLC-1NAD). The models are rows of IPCamRows.cpp; a row names the generation, which chooses the stream
// class and the paths, and how the camera names a size. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/IPCam/QVVideoIPCam.h"
#include "Periphs/Drivers/VendorModelLists.h"

enum class IPCamGeneration
{
    Plain, // CQVVideoIPCam
    HAI,
    HOEM,
    HTMP,
    Server // makes no stream: its channels do
};

enum class IPCamSizeNames
{
    None,
    Label,
    LowerLabel,
    Codes // of the CA0523 family
};

// What an IPCam model row holds beside its model.
struct TIPCamExtra
{
    IPCamGeneration generation;
    IPCamSizeNames sizes;
    bool talkBack = false;
    bool channel = false;       // of a video server
    PeriphType channelType = 0; // of a video server: the row of its channels
};

class CQVPeriphIPCam : public CQVPeriphVendorModel, public IIPCamPaths
{
public:
    using ChannelMaker = std::function<std::unique_ptr<CQVPeriphBasic>()>;

    static constexpr std::string_view kClientTokenKey = "HOEM_CLIENT_TOKEN";

    CQVPeriphIPCam(TDeviceModel model, TIPCamExtra extra, ChannelMaker makeChannel = {});

    std::string_view GetClassName() const override { return "CQVPeriphIPCam"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;
    CQVPeriphBasic* CreateChild(int channel) override;

    std::string GetRtspPathMain() const override { return IsHtmp() ? "/h264" : ""; }
    std::string GetRtspPathMpeg4() const override { return {}; }
    std::string GetRtspPathH264() const override { return {}; }
    std::string GetVideoPath() const override { return IsHtmp() ? "/mjpeg" : "/GetData.cgi"; }
    std::string GetSnapshotPath() const override { return "/Jpeg/CamImg*.jpg"; }
    std::string GetCommandPath() const override { return IsHtmp() ? "/apply.cgi" : "/Cmd.cgi?"; }
    std::string GetResolutionValue(std::string_view resolution) const override;
    std::string GetImagePath() const override { return "/GetImage.cgi"; }
    std::string GetMultimediaPath() const override { return "/SetMultimedia.cgi?"; }
    // A channel of a server uses the server's.
    std::string GetClientToken() const override;
    void SetClientToken(std::string token) { m_clientToken = std::move(token); } // kClientTokenSize bytes, or empty

private:
    void ExchangeDriverKeys(SettingsArchive& archive) override;
    bool IsHtmp() const { return m_extra.generation == IPCamGeneration::HTMP; }
    bool KeepsClientToken() const { return m_extra.generation == IPCamGeneration::HOEM || !!m_makeChannel; }

    const TIPCamExtra m_extra;
    const ChannelMaker m_makeChannel;
    std::string m_clientToken;
};
