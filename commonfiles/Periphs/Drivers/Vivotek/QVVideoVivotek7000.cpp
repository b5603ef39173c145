#include "Periphs/Drivers/Vivotek/QVVideoVivotek7000.h"

#include <array>

namespace
{

constexpr std::string_view kSetParamPath = "/cgi-bin/admin/setparam.cgi?";

struct TStep
{
    int32_t setting;
    std::string_view sent;
};

// The frame rates that the camera knows, each for the settings up to it; 0 and the rest ask for 25.
std::string_view GetFrameRateStep(int32_t frameRate)
{
    constexpr std::array<TStep, 9> kSteps{
        {{1, "1"}, {2, "2"}, {3, "3"}, {5, "5"}, {10, "10"}, {15, "15"}, {20, "20"}, {25, "25"}, {30, "30"}}};
    for (const TStep& step : kSteps)
    {
        if (frameRate >= 1 && frameRate <= step.setting)
            return step.sent;
    }
    return "25";
}

std::string_view GetQuant(int32_t quality)
{
    switch (quality)
    {
    case 30: return "1";
    case 70: return "5";
    default: return "3";
    }
}

std::string_view GetTurn(const TVideoSettings& settings)
{
    return settings.rotation == 180 ? "1" : "0";
}

// `stream` names the camera's stream ("videoin_c0_s0"); `tail` is the quality or rate control, which goes before the flip.
std::string BuildBody(const CQVVideoBasic& video, std::string_view stream, std::string_view codec, std::string_view tail)
{
    std::string body;
    body.append(stream).append("_codectype=").append(codec);
    if (video.GetPeriph()->UsesDefaultParameters())
        return body;
    const TVideoSettings& settings = video.GetSettings();
    body.append("&").append(stream).append("_resolution=").append(settings.resolutionText);
    body.append("&").append(stream).append("_").append(codec).append("_maxframe=").append(GetFrameRateStep(settings.frameRate));
    body.append(tail);
    body.append("&videoin_c0_flip=").append(GetTurn(settings)).append("&videoin_c0_mirror=").append(GetTurn(settings));
    return body;
}

} // namespace

uint32_t GetVivotek7000BitRate(int32_t kbits)
{
    constexpr std::array<std::pair<int32_t, uint32_t>, 10> kSteps{{{32, 30'000},
                                                                   {64, 64'000},
                                                                   {128, 128'000},
                                                                   {256, 256'000},
                                                                   {512, 512'000},
                                                                   {768, 768'000},
                                                                   {1024, 1'000'000},
                                                                   {1280, 1'200'000},
                                                                   {1536, 1'500'000},
                                                                   {2048, 2'000'000}}};
    for (const auto& [setting, sent] : kSteps)
    {
        if (kbits == setting)
            return sent;
    }
    return 4'000'000;
}

auto CQVVideoVivotek7000::GetStreamRequest() -> TStreamRequest
{
    return {GetSlowRatePeriodMs(GetSettings().frameRate) ? GetPaths().GetSnapshotPath() : GetPaths().GetStreamPath()};
}

std::optional<TDeviceRequest> CQVVideoVivotek7000::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    const std::string quant = "&videoin_c0_s0_mjpeg_quant=" + std::string(GetQuant(GetSettings().quality));
    return TDeviceRequest{HttpMethod::Get, std::string(kSetParamPath), BuildBody(*this, "videoin_c0_s0", "mjpeg", quant)};
}

std::optional<TDeviceRequest> CQVVideoVivotek7000MPEG4::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    const std::string rate = settings.vbr ? "&videoin_c0_s1_mpeg4_ratecontrolmode=vbr&videoin_c0_s1_mpeg4_quant=" +
                                                std::string(GetQuant(settings.vbrQuality))
                                          : "&videoin_c0_s1_mpeg4_ratecontrolmode=cbr&videoin_c0_s1_mpeg4_bitrate=" +
                                                std::to_string(GetVivotek7000BitRate(settings.cbrBitRate));
    return TDeviceRequest{HttpMethod::Get, std::string(kSetParamPath), BuildBody(*this, "videoin_c0_s1", "mpeg4", rate)};
}
