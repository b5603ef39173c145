#include "Periphs/Drivers/DLink/QVPeriphDLink.h"

#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/DeviceHttp.h"
#include "Periphs/Drivers/DLink/QVVideoDLink.h"
#include "Periphs/Drivers/ModelRows.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "System/Log.h"

#include <algorithm>
#include <array>

namespace
{

constexpr uint16_t kNipcaRtspPort = 554;
constexpr uint16_t kSetparamPort = 80;
constexpr int32_t kKilobitsPerMegabit = 1024;

struct TNipcaVersion
{
    std::string_view version;
    DLinkSeries series;
};

constexpr std::array kNipcaVersions{
    TNipcaVersion{"1.9", DLinkSeries::Nipca19},    TNipcaVersion{"1.9.3", DLinkSeries::Nipca193},
    TNipcaVersion{"1.9.4", DLinkSeries::Nipca194}, TNipcaVersion{"1.9.5", DLinkSeries::Nipca195},
    TNipcaVersion{"1.9.6", DLinkSeries::Nipca196},
};

// The value after `key` up to the end of its line, or nothing.
std::optional<std::string_view> FindLineValue(std::string_view text, std::string_view key)
{
    const size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = text.substr(at + key.size());
    return rest.substr(0, rest.find_first_of("\r\n"));
}

// The decoded reply to one GET, when it is a success; answers a challenge once.
std::optional<std::string> Ask(DeviceHttpClient& client, const std::string& path)
{
    CQVBuffer reply;
    do
    {
        if (!client.ConnectToDevice() || !client.SendDeviceRequest({.path = path}) || !client.WaitHttpReply(reply))
            return std::nullopt;
        client.Disconnect();
    } while (client.AcceptChallenge(reply));
    return IsSuccessReply(reply) ? GetDecodedReply(reply) : std::nullopt;
}

uint16_t GetSeriesPort(DLinkSeries series)
{
    return IsSetparamSeries(series) ? kSetparamPort : kNipcaRtspPort;
}

} // namespace

bool IsNipcaSeries(DLinkSeries series)
{
    return series >= DLinkSeries::Nipca19 && series <= DLinkSeries::Nipca196;
}

bool IsSetparamSeries(DLinkSeries series)
{
    return series == DLinkSeries::Setparam7 || series == DLinkSeries::Setparam8;
}

DLinkSeries ParseNipcaVersion(std::string_view version)
{
    const auto found = std::ranges::find(kNipcaVersions, version, &TNipcaVersion::version);
    return found == kNipcaVersions.end() ? DLinkSeries::Undetected : found->series;
}

// The series digit is the first digit after the hyphen of a name such as 'DCS-7010L'.
DLinkSeries ParseSetparamModelName(std::string_view name)
{
    const size_t hyphen = name.find('-');
    if (hyphen == std::string_view::npos)
        return DLinkSeries::Undetected;
    const size_t digit = name.find_first_of("0123456789", hyphen + 1);
    if (digit == std::string_view::npos)
        return DLinkSeries::Undetected;
    switch (name[digit])
    {
    case '7': return DLinkSeries::Setparam7;
    case '8': return DLinkSeries::Setparam8;
    default: return DLinkSeries::Undetected;
    }
}

CQVPeriphDLink::CQVPeriphDLink(TDLinkRow row) : CQVPeriphVendorModel(std::move(row.model)), m_extra(std::move(row.extra))
{
    if (m_extra.streams == DLinkStreams::Universal)
        SetAutoDetecting(true);
}

std::string CQVPeriphDLink::GetMjpegPath(int stream) const
{
    return m_extra.numberedMjpegPath ? "/video" + std::to_string(stream) + ".mjpg?" : "/video/mjpg.cgi?";
}

std::string CQVPeriphDLink::GetRtspPath(const TVideoSettings& settings, int stream) const
{
    if (m_extra.rtspPath == DLinkRtspPath::MjpegLive4 && settings.codec == kCodecMJPEG)
        return "/live4.sdp";
    if (m_extra.rtspPath != DLinkRtspPath::Numbered && stream == 1)
        return "/live.sdp";
    return "/live" + std::to_string(stream) + ".sdp";
}

std::string CQVPeriphDLink::GetRtspPathMpeg4(int stream) const
{
    return (m_extra.liveCodecPaths ? "/live" : "/play") + std::to_string(stream) + ".sdp";
}

std::string CQVPeriphDLink::GetQualityValue(int32_t quality) const
{
    switch (quality)
    {
    case 30: return m_extra.digitQualities ? "2" : "Standard";
    case 50: return m_extra.digitQualities ? "1" : "Good";
    case 70: return m_extra.digitQualities ? "0" : "Excellent";
    default: return {};
    }
}

std::string CQVPeriphDLink::GetBitRateValue(int32_t kbps) const
{
    if (!m_extra.megabitRates)
        return std::to_string(kbps);
    if (kbps < kKilobitsPerMegabit)
        return std::to_string(kbps) + "K";
    return std::to_string(kbps / kKilobitsPerMegabit) + "M";
}

DLinkSeries CQVPeriphDLink::Detect() const
{
    DeviceHttpClient client;
    client.Configure(*this);
    if (const std::optional<std::string> info = Ask(client, "/common/info.cgi"))
    {
        if (const std::optional<std::string_view> version = FindLineValue(*info, "nipca="))
        {
            if (const DLinkSeries series = ParseNipcaVersion(*version); series != DLinkSeries::Undetected)
                return series;
        }
    }
    const std::optional<std::string> reply = Ask(client, "/cgi-bin/admin/getparam.cgi?system_info_modelname");
    const std::optional<std::string_view> name = reply ? FindLineValue(*reply, "system_info_modelname=") : std::nullopt;
    if (!name)
        return DLinkSeries::Undetected;
    std::string bare(*name);
    std::erase_if(bare, [](char c) { return c == '\'' || c == '"'; });
    return ParseSetparamModelName(bare);
}

void CQVPeriphDLink::AdoptSeries(DLinkSeries series)
{
    m_series = series;
    // The streams take the port of the series, and follow its transport when the settings are applied.
    for (int index : {0, 1})
    {
        SetVideoPort(index, 0);
        for (const auto& video : *GetVideoList(index))
            video->SetPort(GetSeriesPort(series));
    }
}

bool CQVPeriphDLink::AutoDetect()
{
    if (m_extra.streams != DLinkStreams::Universal)
        return false;
    const DLinkSeries series = Detect();
    if (series == DLinkSeries::Undetected)
    {
        QV_WARNING("device", "%s : the D-Link interface was not recognised", GetLabel().c_str());
        return false;
    }
    AdoptDetectedModel([&] {
        AdoptSeries(series);
        SetConfigured(true);
    });
    return true;
}

namespace
{

int ChooseStreamId(DLinkStreamIds rule, std::string_view codec, int listIndex)
{
    switch (rule)
    {
    case DLinkStreamIds::IndexPlusOne: return listIndex + 1;
    case DLinkStreamIds::MjpegTwoElseOne: return codec == kCodecMJPEG ? 2 : 1;
    case DLinkStreamIds::ByCodec: return codec == kCodecMJPEG ? 3 : codec == kCodecMPEG4 ? 2 : 1;
    case DLinkStreamIds::ClassDefault: break;
    }
    return -1;
}

} // namespace

CQVVideoBasic* CQVPeriphDLink::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video;
    switch (m_extra.streams)
    {
    case DLinkStreams::Nipca: video = std::make_unique<CQVVideoDlinkNipca>(); break;
    case DLinkStreams::SingleCodec:
        video = MakeStreamOfCodec<CQVVideoDlinkNIPCAMJPEG, CQVVideoDlinkNIPCAMPEG4, CQVVideoDlinkNIPCAH264>(codec);
        break;
    case DLinkStreams::Dcs5220:
        if (codec == kCodecMPEG4)
            video = std::make_unique<CQVVideoDLink7000MPEG4_UDP>();
        break;
    case DLinkStreams::Universal:
        video = std::make_unique<CQVVideoDlinkUniversal>();
        if (m_series != DLinkSeries::Undetected)
            video->SetPort(GetSeriesPort(m_series));
        break;
    }
    if (!video)
        return Attach(std::make_unique<CQVVideoBasic>(), listIndex);
    if (const int id = ChooseStreamId(m_extra.streamIds, codec, listIndex); id >= 0)
        video->SetStreamId(id);
    return Attach(std::move(video), listIndex);
}

CQVAudioSpeakerBasic* CQVPeriphDLink::CreateAudioSpeaker()
{
    if (!HasAudioOut() || m_extra.speakerPath.empty())
        return nullptr;
    return Attach(std::make_unique<CQVAudioSpeakerDLinkNIPCAM>(m_extra.speakerPath));
}

void CQVPeriphDLink::ExchangeDriverKeys(SettingsArchive& archive)
{
    if (m_extra.streams == DLinkStreams::Universal)
        archive.Value({"SERIE", "serie"}, m_series);
}
