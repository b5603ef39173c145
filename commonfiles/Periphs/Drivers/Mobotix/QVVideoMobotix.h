// The live video of the MOBOTIX cameras: the first stream sets the camera's image section through its control page, and waits
// for a success; then each stream reads multipart JPEG or MxPEG from the fast-stream page, whatever its rate (the rate goes out
// with the stream request). The display mode chooses the lens and the view of the dual-lens and hemispheric models; only the
// modes that give one view a picture are built.
//
// The device owns it; everything runs on the stream's thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

class IMobotixModel
{
public:
    static constexpr std::string_view kName = "IMobotixModel";

    virtual ~IMobotixModel() = default;
    virtual bool RotatesBothImages() const = 0; // the M12/D12 names the rotation of each of its two
};

// "&camera=…" and "&display_mode=…" of a display mode; empty for a mode that has none.
std::string_view GetMobotixDisplayModeText(int displayMode);

// The key-frame interval of MxPEG: GOV over the rate (25 when the rate is 0), kept between 2 and 100.
uint32_t GetMobotixKeyFrameRefresh(int32_t gov, int32_t frameRate);

class CQVVideoMobotix : public WithDevicePaths<CQVVideoHTTP, IMobotixModel>
{
public:
    CQVVideoMobotix() : WithDevicePaths(true) {}
    ~CQVVideoMobotix() override { CQVFluxBasic::Stop(); }

    std::string_view GetClassName() const override { return "CQVVideoMobotix"; }
    TPollingMode GetPollingMode() const override { return {}; }

protected:
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};
