// What the tests of the vendor drivers ask of a stream that its bases keep to themselves: its configuration requests and what it
// makes of their replies, its video request or RTSP path, its polling, its delay; and a device of a type code ready to stream.
#pragma once

#include "Periphs/Capabilities/Resolutions.h"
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
    static uint32_t Delay(const CQVVideoNetwork& video) { return (video.*&NetworkAccess::GetStreamDelay)(); }
    // Between its configuration and the opening of its video.
    static bool IsWaitingToOpen(const CQVVideoNetwork& video) { return (video.*&NetworkAccess::GetPhase)() == Phase::Delay; }
};

struct RtspAccess : CQVVideoRTSP
{
    static std::string Url(CQVVideoRTSP& video) { return (video.*&RtspAccess::GetRtspUrl)(); }
};

struct HttpAccess : CQVVideoHTTP
{
    static std::string Path(CQVVideoHTTP& video) { return (video.*&HttpAccess::GetStreamRequest)().path; }
    static std::optional<CQVBuffer> Raw(CQVVideoHTTP& video) { return (video.*&HttpAccess::GetStreamRequest)().rawBytes; }
    static bool HasRawRequest(CQVVideoHTTP& video) { return Raw(video).has_value(); }
    static TPollingMode Mode(const CQVVideoHTTP& video) { return (video.*&HttpAccess::GetPollingMode)(); }
    static bool Polls(const CQVVideoHTTP& video) { return Mode(video).acquisition == Acquisition::Polling; }
};

struct FluxAccess : CQVFluxBasic
{
    static bool Open(CQVFluxBasic& flux) { return (flux.*&FluxAccess::Connect)(); }
    static bool Close(CQVFluxBasic& flux) { return (flux.*&FluxAccess::Disconnect)(); }
};

// "GET /path?query" or "POST /path body", for each request that the stream would send at its opening.
inline std::vector<std::string> ListConfigRequests(CQVVideoBasic& video)
{
    std::vector<std::string> texts;
    auto* network = dynamic_cast<CQVVideoNetwork*>(&video);
    for (int index = 0; network && index < 8; ++index)
    {
        const std::optional<TDeviceRequest> request = NetworkAccess::Config(*network, index);
        if (!request)
            break;
        if (request->method == HttpMethod::Get)
            texts.push_back("GET " + request->path + request->body);
        else
            texts.push_back("POST " + request->path + " " + request->body +
                            (request->contentType.empty() ? "" : " " + request->contentType));
    }
    return texts;
}

// The RTSP path, or the path of the video GET.
inline std::string GetVideoTarget(CQVVideoBasic& video)
{
    if (auto* rtsp = dynamic_cast<CQVVideoRTSP*>(&video))
        return RtspAccess::Url(*rtsp);
    if (auto* http = dynamic_cast<CQVVideoHTTP*>(&video))
        return HttpAccess::Path(*http);
    return {};
}

// Settings that every expectation starts from: 640x480, quality 50, the fastest rate, upright, nothing else.
inline TVideoSettings PlainSettings(std::string_view codec)
{
    TVideoSettings settings;
    settings.codec = codec;
    settings.SetResolution(FindResolutionId("640x480"));
    settings.quality = 50;
    return settings;
}

// A device of the type, with its first stream of the codec, at 127.0.0.1:port.
inline std::unique_ptr<CQVPeriphBasic> MakeDevice(PeriphType type, std::string_view codec, bool ownSettings, uint16_t port = 80)
{
    std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
    EXPECT_NE(device, nullptr);
    if (!device)
        return device;
    device->SetAddress("127.0.0.1");
    device->SetPort(port);
    device->SetDefaultParameters(ownSettings);
    device->SetStreamCodec(0, codec);
    device->CreateObjects(false);
    device->ApplySettings();
    return device;
}

// With the camera's own settings off, so that every request goes out, and the objects of all its channels.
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
