#include "Periphs/Drivers/Avtech/QVVideoDigitus.h"

#include "Periphs/Audio/QVAudioBasic.h"

#include <array>

namespace
{

struct TDigitusTexts
{
    std::string_view format;
    std::string_view group;
    bool bitRates;
};

constexpr std::array kTexts{
    TDigitusTexts{"&Video.I0.StreamFormat=MJPG", "Jpeg", false},
    TDigitusTexts{"&Video.I0.StreamFormat=MPEG4", "Mpeg4", true},
    TDigitusTexts{"&Video.I0.StreamFormat=H264", "H264", true},
};

struct TSizeName
{
    std::string_view size;
    std::string_view name;
};

constexpr std::array kSizeNames{TSizeName{"320x240", "QVGA"},  TSizeName{"640x480", "VGA"},   TSizeName{"352x288", "CIF"},
                                TSizeName{"704x576", "4CIF"},  TSizeName{"1280x720", "720P"}, TSizeName{"1280x960", "SXVGA"},
                                TSizeName{"1280x1024", "SXGA"}};

// The camera's step for a rate; 0 is its fastest, also for "unlimited" and the slow rates.
int RateStep(int32_t frameRate)
{
    const auto rate = static_cast<uint32_t>(frameRate);
    if (rate >= 1 && rate <= 6)
        return 4;
    if (rate == 7 || rate == 8)
        return 3;
    if (rate >= 9 && rate <= 11)
        return 2;
    return rate >= 12 && rate <= 15 ? 1 : 0;
}

std::string_view QualityWord(int32_t quality)
{
    switch (quality)
    {
    case 30: return "LOW";
    case 70: return "BEST";
    default: return "NORMAL";
    }
}

} // namespace

CQVVideoDigitusStream::CQVVideoDigitusStream(DigitusCodec codec) : WithDevicePaths(RtspTransport::HttpTunnel), m_codec(codec)
{
    SetPort(kRtspPort);
}

std::string CQVVideoDigitusStream::GetRtspUrl()
{
    const bool audio = GetPeriph()->GetAudioList().GetHead() != nullptr;
    switch (m_codec)
    {
    case DigitusCodec::Mjpeg: return GetPaths().GetMjpegPath(audio);
    case DigitusCodec::Mpeg4: return GetPaths().GetMpeg4Path(audio);
    case DigitusCodec::H264: break;
    }
    return GetPaths().GetH264Path(audio);
}

std::optional<TDeviceRequest> CQVVideoDigitusStream::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    const TDigitusTexts& texts = kTexts[static_cast<size_t>(m_codec)];
    std::string body = "?action=set" + std::string(texts.format);
    if (!GetPeriph()->UsesDefaultParameters())
    {
        const TVideoSettings& settings = GetSettings();
        const std::string key = "&Video.I0." + std::string(texts.group);
        const auto size = std::ranges::find(kSizeNames, std::string_view(settings.resolutionText), &TSizeName::size);
        if (size != kSizeNames.end())
            body += key + ".Resolution=" + std::string(size->name);
        body += "&Video.I0.Framerate=" + std::to_string(RateStep(settings.frameRate));
        body += key + ".Quality=" + std::string(QualityWord(settings.quality));
        if (texts.bitRates)
        {
            // A stored -1 means "not set", as 0 does.
            const bool unset = settings.maxBitRate == 0 || settings.maxBitRate == -1;
            body +=
                key + ".MaxBitrate=" + (unset ? std::string("4000") : std::to_string(static_cast<uint32_t>(settings.maxBitRate)));
            body += key + (settings.vbr ? ".RateCtrlMode=VBR" : ".RateCtrlMode=CBR");
        }
    }
    return TDeviceRequest{.path = GetPaths().GetConfigPath(), .body = std::move(body)};
}
