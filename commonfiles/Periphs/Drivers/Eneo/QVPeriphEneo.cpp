#include "Periphs/Drivers/Eneo/QVPeriphEneo.h"

namespace
{

std::string_view GetResolution(std::string_view label)
{
    if (label == "352x288")
        return "%3Fresolution%3D0";
    if (label == "720x576")
        return "%3Fresolution%3D1";
    return label == "720x288" ? "%3Fresolution%3D2" : "";
}

std::string_view GetQuality(int32_t quality)
{
    switch (quality)
    {
    case 30: return "%26quality%3D4";
    case 50: return "%26quality%3D2";
    case 70: return "%26quality%3D0";
    default: return {};
    }
}

} // namespace

// 0 and the rates above 1000 poll back to back.
auto CQVVideoEneo::GetPollingMode() const -> TPollingMode
{
    const int32_t frameRate = GetSettings().frameRate;
    if (const auto slow = GetSlowRatePeriodMs(frameRate))
        return {Acquisition::Polling, *slow};
    return {Acquisition::Polling, frameRate == 0 ? 0U : 1000U / static_cast<uint32_t>(frameRate)};
}

// The form field carries the camera's own request line, encoded.
std::optional<TDeviceRequest> CQVVideoEneo::GetConfigRequest(int index)
{
    if (index != 0 || GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    std::string body = "POSTDATA=GET+img.htm";
    body.append(GetResolution(GetSettings().resolutionText)).append(GetQuality(GetSettings().quality));
    return TDeviceRequest{HttpMethod::Post, "/img.htm", body, "application/x-www-form-urlencoded"};
}
