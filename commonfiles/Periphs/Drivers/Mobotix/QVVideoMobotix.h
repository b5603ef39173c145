// The live video of the MOBOTIX cameras: the first stream sets the camera's image section through its control page, and waits
// for a success; then each stream reads multipart JPEG or MxPEG from the fast-stream page, whatever its rate (the rate goes out
// with the stream request). The display mode chooses the lens and the view of the dual-lens and hemispheric models.
//
// In a mode that puts several views in one picture the visible streams, one a view, do not connect: their opening and closing
// count them as users of the device's hidden source of their channel, a stream of this class marked as the shared source, and
// the source's own thread hands each of its frames to the device, which splits it and pushes the pieces to the views that are
// open, from the opening to the closing, and to no other. That thread is then the views' only pusher.
//
// The device owns them; everything else runs on the stream's own thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

#include <atomic>

class IMobotixModel
{
public:
    static constexpr std::string_view kName = "IMobotixModel";

    virtual ~IMobotixModel() = default;
    virtual bool RotatesBothImages() const = 0; // the M12/D12 names the rotation of each of its two

    // A view's opening counts it as a user of its channel's shared source, which starts with the first; the last closing stops
    // it. False for a channel that has no source.
    virtual bool OpenSharedStream(int channel) = 0;
    virtual bool CloseSharedStream(int channel) = 0;
    // On the source's thread: one of its frames, to split and push to the views.
    virtual void DispatchSharedFrame(int channel, ByteSpan frame, int64_t timestamp) = 0;
};

enum class MxPEGSplitMode;

// Whole in a mode of one view.
MxPEGSplitMode GetMobotixSplitMode(int displayMode);
int GetMobotixViewCount(int displayMode); // 1 in a mode of one view

// "&camera=…" and "&display_mode=…" of a display mode; empty for a mode that has none.
std::string_view GetMobotixDisplayModeText(int displayMode);

// The key-frame interval of MxPEG: GOV over the rate (25 when the rate is 0), kept between 2 and 100.
uint32_t GetMobotixKeyFrameRefresh(int32_t gov, int32_t frameRate);

class CQVVideoMobotix : public WithDevicePaths<CQVVideoHTTP, IMobotixModel>
{
public:
    CQVVideoMobotix() : WithDevicePaths(true) {}

    std::string_view GetClassName() const override { return "CQVVideoMobotix"; }
    TPollingMode GetPollingMode() const override { return {}; }

    void SetDevice(CQVPeriphBasic* device) override;
    void SetSharedSource(bool shared) { m_sharedSource = shared; } // while stopped; never saved
    bool IsSharedSource() const { return m_sharedSource; }
    bool IsViewing() const { return m_viewing; } // counted as a user of the shared source; any thread

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    void PushJpeg(ByteSpan jpeg, int64_t timestamp) override;
    void PushMxpeg(ByteSpan frame, int64_t timestamp) override;

private:
    IMobotixModel* m_device = nullptr; // the same as the paths, for the operations that change it
    bool m_sharedSource = false;
    std::atomic<bool> m_viewing{false}; // a view of the shared source, from its opening to its closing
};
