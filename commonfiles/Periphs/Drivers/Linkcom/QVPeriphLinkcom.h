// The Linkcom IP door phone, and its stream: multipart JPEG over HTTP, or one picture a period at the slow rates, after one
// form post of size and rate sent blind. Every picture is pushed as a copy whose scan header is repaired, since the door phone
// writes 0 where a decoder expects 63. The door phone's intercom is a SIP call. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/VendorStream.h"

class ILinkcomPaths
{
public:
    static constexpr std::string_view kName = "ILinkcomPaths";

    virtual ~ILinkcomPaths() = default;
    virtual std::string GetConfigPath() const = 0;
    virtual std::string GetVideoPath() const = 0;
    virtual std::string GetSnapshotPath() const = 0;
};

class CQVVideoLinkcom : public WithDevicePaths<CQVVideoHTTP, ILinkcomPaths>
{
public:
    CQVVideoLinkcom() : WithDevicePaths(false) {}

    std::string_view GetClassName() const override { return "CQVVideoLinkcom"; }
    TPollingMode GetPollingMode() const override { return PollAtSlowRates(); }

    void PushJpeg(ByteSpan jpeg, int64_t timestamp) override;

protected:
    TStreamRequest GetStreamRequest() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

private:
    CQVBuffer m_repaired; // the stream thread's
};

class CQVPeriphLinkcom : public CQVPeriphVendorModel, public ILinkcomPaths
{
public:
    explicit CQVPeriphLinkcom(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphLinkcom"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVSIPBasic* CreateSIP() override;

    std::string GetConfigPath() const override { return "/cgi-bin/save_video.sh"; }
    std::string GetVideoPath() const override { return "/video.mjpg"; }
    std::string GetSnapshotPath() const override { return "/video.jpg"; }
};
