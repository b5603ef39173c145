// The Arecont streams. Both put the size, the sensor window, the quality and the rate into the query of the video request; the
// only configuration request is the rotation, sent blind. The device owns them; everything runs on the stream's thread.
#pragma once

#include "Periphs/Drivers/Arecont/QVPeriphArecont.h"
#include "Periphs/Videos/VendorStream.h"

class CQVVideoArecont final : public WithDevicePaths<CQVVideoHTTP, IArecontPaths>
{
public:
    CQVVideoArecont() = default;

    std::string_view GetClassName() const override { return "CQVVideoArecont"; }

    TPollingMode GetPollingMode() const override { return PollAtSlowRates(); }
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVVideoArecontH264 final : public WithDevicePaths<CQVVideoRTSP, IArecontPaths>
{
public:
    static constexpr uint16_t kRtspPort = 554;

    CQVVideoArecontH264();

    std::string_view GetClassName() const override { return "CQVVideoArecontH264"; }

    std::string GetRtspUrl() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};
