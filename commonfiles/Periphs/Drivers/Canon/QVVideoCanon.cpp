#include "Periphs/Drivers/Canon/QVVideoCanon.h"

#include "Periphs/Drivers/Canon/QVPeriphCanon.h"

std::optional<TDeviceRequest> GetCanonConfigRequest(const CQVPeriphCanon& device, const CQVVideoBasic& video, int index)
{
    if (index != 0 || device.UsesDefaultParameters() || video.GetStreamId() != 0)
        return std::nullopt;
    const TVideoSettings& settings = video.GetSettings();
    const TVideoSettings* second = video.GetSecondSettings();
    return TDeviceRequest{.path = "/admin/-set-?",
                          .body = "pt=4" + device.BuildStreamSettingsParams(settings, second) +
                                  device.BuildVideoSettingsParams(settings, second) + "&em=2"};
}

auto CQVVideoCanonHTTP::GetStreamRequest() -> TStreamRequest
{
    return {GetPaths().GetStreamPath(GetStreamId(), GetSettings())};
}

std::optional<TDeviceRequest> CQVVideoCanonHTTP::GetConfigRequest(int index)
{
    return GetCanonConfigRequest(GetPaths(), *this, index);
}

std::string CQVVideoCanonRTSP::GetRtspUrl()
{
    return GetPaths().GetStreamPath(GetStreamId(), GetSettings());
}

std::optional<TDeviceRequest> CQVVideoCanonRTSP::GetConfigRequest(int index)
{
    return GetCanonConfigRequest(GetPaths(), *this, index);
}
