#include "Periphs/Drivers/Linkcom/QVPeriphLinkcom.h"

#include "Periphs/Audio/QVSIPCall.h"

namespace
{

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr size_t kSpectralEndOffset = 12; // in a scan header of three components
constexpr uint8_t kSpectralEnd = 63;

std::string_view GetImagesPerSecond(int32_t frameRate)
{
    switch (frameRate)
    {
    case 1: return "1";
    case 2: return "2";
    case 3: return "3";
    case 4: return "4";
    default: return "5";
    }
}

} // namespace

// The received picture is left as it came; the copy gets the repair.
void CQVVideoLinkcom::PushJpeg(ByteSpan jpeg, int64_t timestamp)
{
    m_repaired.SetData(jpeg);
    uint8_t* bytes = m_repaired.GetData();
    for (size_t at = 0; at + kSpectralEndOffset < m_repaired.GetSize(); ++at)
    {
        if (bytes[at] == kMarker && bytes[at + 1] == kStartOfScan)
        {
            bytes[at + kSpectralEndOffset] = kSpectralEnd;
            break;
        }
    }
    WithDevicePaths::PushJpeg(m_repaired.GetSpan(), timestamp);
}

auto CQVVideoLinkcom::GetStreamRequest() -> TStreamRequest
{
    return {GetSlowRatePeriodMs(GetSettings().frameRate) ? GetPaths().GetSnapshotPath() : GetPaths().GetVideoPath()};
}

std::optional<TDeviceRequest> CQVVideoLinkcom::GetConfigRequest(int index)
{
    if (index != 0 || GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    std::string body = "ID=3&VID_0_VALUE=" + settings.resolutionText + "&VID_0_NAME=IMAGE_SIZE";
    if (static_cast<uint32_t>(settings.frameRate) <= static_cast<uint32_t>(kSlowFrameRateBase))
        body.append("&VID_1_VALUE=").append(GetImagesPerSecond(settings.frameRate)).append("&VID_1_NAME=IMAGE_PER_SEC");
    return TDeviceRequest{HttpMethod::Post, GetPaths().GetConfigPath(), body, "application/x-www-form-urlencoded"};
}

CQVVideoBasic* CQVPeriphLinkcom::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoLinkcom>(), listIndex);
}

CQVSIPBasic* CQVPeriphLinkcom::CreateSIP()
{
    return HasSIPAudioIn() ? Attach(std::make_unique<CQVSIPLinkcom>()) : nullptr;
}
