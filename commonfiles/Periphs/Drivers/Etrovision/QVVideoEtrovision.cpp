#include "Periphs/Drivers/Etrovision/QVVideoEtrovision.h"

#include "Periphs/Audio/QVAudioBasic.h"
#include "System/Text/NetworkText.h"

namespace
{

constexpr uint16_t kRtspPort = 554;
// The camera answers in HTTP/1.0 and ends its JSON with these; a reply is whole when it holds both.
constexpr std::string_view kProfileReplyStatus = "HTTP/1.0 200 OK";
constexpr std::string_view kProfileReplyEnd = "}]}";
constexpr std::string_view kProfileMarker = "profile_id_";
// The camera writes "key":"value": the closing quote of the key, the colon and the opening quote of the value lie between.
constexpr size_t kValueOffset = 3;

std::string Unsigned(int32_t value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

std::string_view QualityWord(int32_t quality)
{
    switch (quality)
    {
    case 30: return "=bad";
    case 70: return "=excellent";
    default: return "=normal";
    }
}

std::string_view CodecWord(std::string_view codec)
{
    if (codec == kCodecMJPEG)
        return "=MJPEG";
    if (codec == kCodecMPEG4)
        return "=MPEG4";
    if (codec == kCodecH264)
        return "=H264";
    return {};
}

std::string_view AudioCodecParameter(std::string_view codec)
{
    if (codec == kCodecG711Mu)
        return "&codec=ulaw";
    if (codec == kCodecG711A)
        return "&codec=alaw";
    if (codec == kCodecG726)
        return "&codec=adpcm";
    return {};
}

} // namespace

CQVVideoEtrovision::CQVVideoEtrovision() : WithDevicePaths(RtspTransport::Interleaved, false)
{
    SetPort(kRtspPort);
}

std::string CQVVideoEtrovision::ReadProfileValue(std::string_view reply, std::string_view key, size_t start)
{
    const size_t found = reply.find(key, start);
    if (found == std::string_view::npos)
        return {};
    const size_t begin = found + key.size() + kValueOffset;
    if (begin > reply.size())
        return {};
    const size_t end = reply.find('"', begin);
    return std::string(reply.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

// A reply without the second profile gives it the first one's values.
CQVVideoEtrovision::TProfileValues CQVVideoEtrovision::ReadProfiles(std::string_view reply)
{
    TProfileValues profiles;
    for (int profile = 1; profile <= kProfileCount; ++profile)
    {
        auto& values = profiles[profile - 1];
        const size_t marker = reply.find(std::string(kProfileMarker) + std::to_string(profile));
        if (marker != std::string_view::npos)
        {
            for (size_t key = 0; key < kKeptKeys.size(); ++key)
                values[key] = ReadProfileValue(reply, kKeptKeys[key], marker);
        }
        else if (profile == 2)
            values = profiles[0];
    }
    return profiles;
}

void CQVVideoEtrovision::AppendProfileParameters(int profile, const TVideoSettings& settings, std::string& body)
{
    const std::string n = std::to_string(profile);
    const auto add = [&](std::string_view name, std::string_view value) { body.append(name).append(n).append(value); };
    if (const std::string_view codec = CodecWord(settings.codec); !codec.empty())
        add("&codec_p", codec);
    add("&resolution_p", "=" + settings.resolutionText);
    add("&framerate_p", "=" + Unsigned(settings.frameRate));
    if (settings.codec == kCodecMJPEG)
    {
        add("&quality_p", QualityWord(settings.quality));
        add("&gopsize_p", "=" + std::to_string(4u * static_cast<uint32_t>(settings.frameRate))); // 32 bits, as the camera counts
        add("&ratecontrol_p", "=CBR");
        add("&bitrate_p", "=2000");
        return;
    }
    add("&gopsize_p", "=" + Unsigned(settings.gov));
    if (settings.vbr)
    {
        add("&ratecontrol_p", "=VBR");
        add("&quality_p", QualityWord(settings.vbrQuality));
        add("&bitrate_p", "=2000");
    }
    else
    {
        add("&ratecontrol_p", "=CBR");
        add("&bitrate_p", "=" + Unsigned(settings.cbrBitRate));
        add("&quality_p", "=normal");
    }
}

// Every stream reads the profiles, though only the first one's request sends them back.
bool CQVVideoEtrovision::Connect()
{
    if (!WithDevicePaths::Connect())
        return false;
    if (GetStreamId() != 0)
    {
        SetCarriesAudioIn(false);
        SetCarriesAudioOut(false);
    }
    m_profilesRequested = false;
    SetPhase(Phase::Prelude);
    return true;
}

bool CQVVideoEtrovision::Process()
{
    if (GetPhase() == Phase::Prelude)
    {
        if (!m_profilesRequested)
        {
            m_profilesRequested = RequestProfiles();
            return true;
        }
        if (!ReceiveProfiles())
            return true;
        GetHttpClient().Disconnect();
        SetPhase(Phase::Start);
    }
    return WithDevicePaths::Process();
}

bool CQVVideoEtrovision::RequestProfiles()
{
    DeviceHttpClient& client = GetHttpClient();
    client.Disconnect();
    m_reply.Clear();
    if (!client.ConnectToDevice() || !client.SendGet(GetPaths().GetVideoConfigPath()))
    {
        Fail("the camera's encoder profiles cannot be read");
        return false;
    }
    return true;
}

// No Digest retry and no other status: a camera that answers otherwise is given up at the connection's time-out.
bool CQVVideoEtrovision::ReceiveProfiles()
{
    DeviceHttpClient& client = GetHttpClient();
    client.GetSocket().ReceiveWaiting();
    client.AppendAvailable(m_reply);
    if (m_reply.FindString(kProfileReplyStatus) != CQVBuffer::npos && m_reply.FindString(kProfileReplyEnd) != CQVBuffer::npos)
    {
        m_kept = ReadProfiles(m_reply.ToString());
        return true;
    }
    if (m_reply.GetSize() > kMaxProfileReply)
        Fail("the camera's profile reply passes " + std::to_string(kMaxProfileReply) + " bytes without ending");
    else if (client.HasError())
        Fail("the camera closed its profile reply before it ended");
    return false;
}

std::optional<TDeviceRequest> CQVVideoEtrovision::GetConfigRequest(int index)
{
    if (GetPeriph()->UsesDefaultParameters() || GetStreamId() != 0)
        return std::nullopt;
    if (index == 0)
        return TDeviceRequest{HttpMethod::Get, GetPaths().GetVideoConfigPath(), BuildVideoBody()};
    if (index == 1)
        return BuildAudioRequest();
    return std::nullopt;
}

// The camera's own values go back as they came, encoded where a byte would change the query.
std::string CQVVideoEtrovision::BuildVideoBody() const
{
    const TVideoSettings& settings = GetSettings();
    std::string body = "sensor_mode=" + GetPaths().GetSensorMode(settings.resolutionText);
    AppendProfileParameters(GetStreamId() + 1, settings, body);
    if (const TVideoSettings* second = GetSecondSettings())
        AppendProfileParameters(GetStreamId() + 2, *second, body);
    for (int profile = 1; profile <= kProfileCount; ++profile)
    {
        for (size_t key = 0; key < kKeptKeys.size(); ++key)
        {
            const std::string& value = m_kept[profile - 1][key];
            if (!value.empty())
                body.append("&")
                    .append(kKeptKeys[key])
                    .append("_p")
                    .append(std::to_string(profile))
                    .append("=")
                    .append(UrlEncode(value));
        }
    }
    return body;
}

std::optional<TDeviceRequest> CQVVideoEtrovision::BuildAudioRequest() const
{
    CQVListAudioBasic& audios = GetPeriph()->GetAudioList();
    const auto lock = audios.Lock();
    const CQVAudioBasic* audio = audios.GetHead();
    if (!audio)
        return std::nullopt;
    const TAudioSettings& settings = audio->GetSettings();
    std::string body = "profileid=1";
    body.append(AudioCodecParameter(settings.codec));
    body.append("&samplerate=").append(Unsigned(settings.frequency));
    body.append("&bitrate=").append(std::to_string(static_cast<uint32_t>(settings.bitRate) / 1000));
    body.append("&channel=").append(Unsigned(settings.channels));
    return TDeviceRequest{HttpMethod::Get, "/config/audio.cgi?", body};
}
