#include "Periphs/Drivers/IQinVision/QVVideoIQ.h"

#include "Periphs/Drivers/VendorModelLists.h"

#include <array>
#include <charconv>

namespace
{

// The streaming mode, when the driver chose one, opens the query.
std::string OpenQuery(const IIQPaths& paths)
{
    const std::string mode = paths.GetStreamMode();
    return mode.empty() ? std::string() : "OidSB1.17.2.6=" + mode + "&";
}

std::string_view GetRotation(int32_t rotation)
{
    return rotation == 180 ? "180" : "none";
}

std::string_view GetQuality(int32_t quality)
{
    return ByVendorQuality(quality, "30", "60", "70");
}

// The rates that the camera offers, each for the settings that go down to it; any other setting asks for 30.
std::string_view GetH264Rate(int32_t frameRate)
{
    struct TRate
    {
        int32_t setting;
        std::string_view sent;
    };
    constexpr std::array<TRate, 12> kRates{{{1, "1"},
                                            {2, "2"},
                                            {3, "3"},
                                            {4, "4"},
                                            {5, "5"},
                                            {6, "5"},
                                            {8, "7.5"},
                                            {10, "10"},
                                            {12, "10"},
                                            {15, "15"},
                                            {20, "15"},
                                            {25, "15"}}};
    for (const TRate& rate : kRates)
    {
        if (rate.setting == frameRate)
            return rate.sent;
    }
    return "30";
}

// The interval between two pushed pictures, in seconds with six decimals, whatever the locale.
std::string FormatInterval(int32_t frameRate)
{
    char text[32];
    const float interval = 1.0F / static_cast<float>(frameRate);
    const auto result = std::to_chars(std::begin(text), std::end(text), interval, std::chars_format::fixed, 6);
    return {text, result.ptr};
}

} // namespace

auto CQVVideoIQ::GetStreamRequest() -> TStreamRequest
{
    const TVideoSettings& settings = GetSettings();
    const bool ownSettings = GetPeriph()->UsesDefaultParameters();
    std::string path = "/now.jpg?";
    if (!GetSlowRatePeriodMs(settings.frameRate))
    {
        path += "snap=spush";
        if (!ownSettings && settings.frameRate != 0)
            path += FormatInterval(settings.frameRate);
    }
    if (!ownSettings)
    {
        if (const std::string factor = GetPaths().GetDownscale(settings.codec, settings.resolutionText); !factor.empty())
            path += "&ds=" + factor;
    }
    return {path};
}

std::optional<TDeviceRequest> CQVVideoIQ::GetConfigRequest(int index)
{
    if (index != 0 || GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    std::string body = OpenQuery(GetPaths());
    body.append("OidSB1.2.7=").append(GetQuality(GetSettings().quality));
    if (GetPaths().HasRotationSetting())
        body.append("&OidSB1.2.4=").append(GetRotation(GetSettings().rotation));
    return TDeviceRequest{HttpMethod::Get, GetPaths().GetConfigPath(), body};
}

CQVVideoIQH264::CQVVideoIQH264() : WithDevicePaths(RtspTransport::HttpTunnel, false)
{
    GetRtspClient().SetKeepAlive(RtspKeepAlive::None);
}

// No quality: the camera's H.264 encoder keeps its own.
std::optional<TDeviceRequest> CQVVideoIQH264::GetConfigRequest(int index)
{
    if (index != 0 || GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    std::string body = OpenQuery(GetPaths());
    body.append("OidSB1.2.4=").append(GetRotation(GetSettings().rotation));
    body.append("&OidSB1.17.2.4=").append(GetH264Rate(GetSettings().frameRate));
    return TDeviceRequest{HttpMethod::Get, GetPaths().GetConfigPath(), body};
}
