// The Panasonic cameras: the first HTTP models, the i-PRO and WV generations and the WV-SW458 fisheye. The vendor base gives the
// CGI paths that the streams request and builds the PTZ texts; a preset is a position that the server holds, read back from the
// camera. Every model is a row of PanasonicRows.cpp, which also describes each generation that the rows start from.
//
// Threads are as for CQVPeriphBasic. The request builders keep no state.
#pragma once

#include "Periphs/QVPeriphModel.h"

class CQVPeriphPanasonic : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x010e0000;
    static constexpr std::string_view kName = "CQVPeriphPanasonic"; // the interface of the Panasonic streams

    explicit CQVPeriphPanasonic(TDeviceModel model);

    std::string_view GetClassName() const override { return "CQVPeriphPanasonic"; }

    TCapabilityList GetAudioInBitRates(std::string_view codec) const override;
    TCapabilityList GetAudioOutBitRates(std::string_view codec) const override;

    // The paths of the interface, relative to the device's address.
    virtual std::string GetUidRequest() const { return "/cgi-bin/getuid?FILE=1&vcodec=mjpeg"; }
    virtual std::string GetJpegSettingsPath() const { return "/cgi-bin/set_jpeg"; }
    virtual std::string GetJpegStreamPath() const { return "/cgi-bin/jpeg?"; }
    virtual std::string GetCamCtrlPath() const { return "/cgi-bin/camctrl?"; }
    virtual std::string GetAbsCtrlPath() const { return "/cgi-bin/absctrl?"; }
    virtual std::string GetAbsGetRequest() const; // a fresh page number each time
    virtual std::string GetDirectCtrlPath() const { return "/cgi-bin/directctrl?"; }
    virtual std::string GetKeepAliveRequest() const { return "/cgi-bin/keep_alive?mode=jpeg&protocol=http"; }
    virtual std::string GetMotionJpegPath() const { return "/cgi-bin/nphMotionJpeg?"; }
    virtual std::string GetSnapshotPath() const { return "/SnapshotJPEG?"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const override;
    std::string BuildPtzPositionRequest(const CQVVideoBasic* video) const override;
    void ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& position) const override;
};

// The BL-C1 and the NF302E, whose stream is the Motion JPEG of the vendor's first interface.
class CQVPeriphPanasonicBB : public CQVPeriphPanasonic
{
public:
    using CQVPeriphPanasonic::CQVPeriphPanasonic;

    std::string_view GetClassName() const override { return "CQVPeriphPanasonicBB"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};

// The i-PRO generation: MJPEG over the vendor's CGI, MPEG-4 and H.264 over RTSP, and an I/O module.
class CQVPeriphPanasonicIPro : public CQVPeriphPanasonic
{
public:
    static constexpr std::string_view kName = "CQVPeriphPanasonicIPro";

    explicit CQVPeriphPanasonicIPro(TDeviceModel model);

    std::string_view GetClassName() const override { return "CQVPeriphPanasonicIPro"; }

    std::string GetUidRequest() const override;
    virtual std::string GetImgModePath() const { return "/cgi-bin/set_imgmode"; }
    virtual std::string GetImgModeParams() const { return {}; }
    virtual std::string GetMpeg4MediaPath() const { return "/MediaInput/mpeg4"; }
    virtual std::string GetH264MediaPath() const { return "/MediaInput/h264"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVModuleIOBasic* CreateModuleIO() override;
};

TDeviceModel DescribePanasonicSF336();

// The WV-SF336, which tells the camera the ratio of its first stream's picture.
class CQVPeriphPanasonicSF336 : public CQVPeriphPanasonicIPro
{
public:
    static constexpr PeriphType kType = 0x010e0006;

    CQVPeriphPanasonicSF336();

    std::string_view GetClassName() const override { return "CQVPeriphPanasonicSF336"; }

    std::string GetImgModeParams() const override;
};

// The WV generation: MJPEG over HTTP and H.264 over RTSP, both after an image-mode request; the RTSP stream carries the audio.
class CQVPeriphPanasonicWV : public CQVPeriphPanasonic
{
public:
    static constexpr std::string_view kName = "CQVPeriphPanasonicWV";

    explicit CQVPeriphPanasonicWV(TDeviceModel model);

    std::string_view GetClassName() const override { return "CQVPeriphPanasonicWV"; }

    virtual std::string GetStillImagePath() const { return "/SnapshotJPEG?"; }
    virtual std::string GetMotionJpegStreamPath() const { return "/nphMotionJpeg?"; }
    virtual std::string GetH264MediaPath() const { return "/MediaInput/h264/stream_1"; }
    virtual std::string GetImgModePath() const { return "/cgi-bin/set_imgmode"; }
    virtual std::string GetJpegSetupPath() const { return "/cgi-bin/set_jpeg"; }
    virtual std::string GetH264SetupPath() const { return "/cgi-bin/set_h264"; }
    virtual std::string GetStreamSetupPath() const { return "/cgi-bin/set_stream"; }
    virtual std::string GetImgModeParams() const; // by the ratio of the first stream's default size

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioBasic* CreateAudio() override;
};
