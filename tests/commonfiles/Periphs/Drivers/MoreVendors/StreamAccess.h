// What these tests ask of a stream that its bases keep to themselves, and a device of a type code ready to stream.
#pragma once

#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/QVVideoHTTP.h"
#include "Periphs/Videos/QVVideoRTSP.h"

#include <gtest/gtest.h>

namespace test
{

struct NetworkAccess : CQVVideoNetwork
{
    static std::optional<TDeviceRequest> Config(CQVVideoNetwork& video, int index)
    {
        return (video.*&NetworkAccess::GetConfigRequest)(index);
    }
    static bool Accept(CQVVideoNetwork& video, int index, const CQVBuffer& reply)
    {
        return (video.*&NetworkAccess::IsReplyAccepted)(index, reply);
    }
};

struct HttpAccess : CQVVideoHTTP
{
    static std::string Path(CQVVideoHTTP& video) { return (video.*&HttpAccess::GetStreamRequest)().path; }
    static std::optional<CQVBuffer> Raw(CQVVideoHTTP& video) { return (video.*&HttpAccess::GetStreamRequest)().rawBytes; }
    static TPollingMode Mode(const CQVVideoHTTP& video) { return (video.*&HttpAccess::GetPollingMode)(); }
    static bool Polls(const CQVVideoHTTP& video) { return Mode(video).acquisition == Acquisition::Polling; }
};

struct RtspAccess : CQVVideoRTSP
{
    static std::string Url(CQVVideoRTSP& video) { return (video.*&RtspAccess::GetRtspUrl)(); }
};

// With the camera's own settings off, so that every request goes out.
inline std::unique_ptr<CQVPeriphBasic> MakeConfiguredDevice(PeriphType type, std::string_view codec)
{
    std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
    EXPECT_NE(device, nullptr);
    if (!device)
        return device;
    device->SetAddress("127.0.0.1");
    device->SetDefaultParameters(false);
    device->SetStreamCodec(0, codec);
    device->CreateObjects(true);
    device->ApplySettings();
    return device;
}

} // namespace test
