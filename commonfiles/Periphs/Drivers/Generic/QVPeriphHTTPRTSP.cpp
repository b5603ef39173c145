#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"

#include "Network/Protocols/HTTP/QVHTTPClient.h"
#include "Periphs/Videos/QVVideoHTTP.h"
#include "Periphs/Videos/QVVideoRTSP.h"
#include "System/App/QVDico.h"
#include "System/Config/SettingsArchive.h"

namespace
{

constexpr uint16_t kRtspPort = 554;

TDeviceModel Describe()
{
    const std::vector<TVideoCodecModel> codecs{{kCodecMJPEG}, {kCodecMPEG4}, {kCodecH264}};
    return {.type = CQVPeriphHTTPRTSP::kType,
            .name = Translate("Caméra HTTP/RTSP"),
            .streamCounts = {2, 2},
            .firstStream = codecs,
            .secondStream = codecs};
}

constexpr bool IsStream(int stream)
{
    return stream == 1 || stream == 2;
}

// Such a camera has nothing to reach but its streams, so the port that the operator gives it is theirs. Only an RTSP stream of
// a camera that kept the HTTP default goes to the RTSP default.
uint16_t GetStreamPortFor(StreamProtocol protocol, uint16_t devicePort)
{
    const bool httpDefault = devicePort == CQVHTTPClient::kHttpPort || devicePort == CQVHTTPClient::kHttpsPort;
    return protocol == StreamProtocol::Rtsp && httpDefault ? kRtspPort : devicePort;
}

bool IsGivenBy(uint16_t streamPort, uint16_t devicePort)
{
    return streamPort == GetStreamPortFor(StreamProtocol::Rtsp, devicePort) ||
           streamPort == GetStreamPortFor(StreamProtocol::Http, devicePort);
}

std::string Key(std::string_view stem, int index)
{
    return std::string(stem) + std::to_string(index);
}

} // namespace

CQVPeriphHTTPRTSP::CQVPeriphHTTPRTSP() : CQVPeriphModel(Describe()), m_followedPort(GetPort()) {}

StreamProtocol CQVPeriphHTTPRTSP::GetProtocol(int stream) const
{
    return IsStream(stream) ? m_protocols[stream - 1] : StreamProtocol::None;
}

void CQVPeriphHTTPRTSP::SetProtocol(int stream, StreamProtocol protocol)
{
    if (IsStream(stream))
        m_protocols[stream - 1] = protocol;
}

void CQVPeriphHTTPRTSP::SetRequestUrl(int stream, std::string_view request)
{
    if (IsStream(stream))
        m_streams[stream - 1].request = request;
}

void CQVPeriphHTTPRTSP::SetRtspTransport(int stream, RtspTransport transport)
{
    if (IsStream(stream))
        m_streams[stream - 1].transport = transport;
}

void CQVPeriphHTTPRTSP::SetRtspKeepAlive(int stream, RtspKeepAlive keepAlive)
{
    if (IsStream(stream))
        m_streams[stream - 1].keepAlive = keepAlive;
}

// Until the operator types its path there is no second stream, and detection would be blind if it waited for one.
void CQVPeriphHTTPRTSP::ChooseDefaultSettings()
{
    CQVPeriphModel::ChooseDefaultSettings();
    SetUseSecondStream(false);
    SetRebuildSecondStream(true);
}

uint16_t CQVPeriphHTTPRTSP::GetShownPort(uint16_t devicePort) const
{
    const uint16_t streamPort = GetVideoPort(0);
    if (streamPort == 0 || IsGivenBy(streamPort, GetPort()))
        return GetStreamPortFor(GetProtocol(1), devicePort);
    return streamPort;
}

std::string CQVPeriphHTTPRTSP::GetShownPath() const
{
    const std::string request = GetRequestUrl(1);
    return request.starts_with('/') && request != "/" ? request : std::string();
}

void CQVPeriphHTTPRTSP::CopyConnection(const CQVPeriphBasic& other)
{
    CQVPeriphModel::CopyConnection(other);
    m_followedPort = 0;
}

// A stream port that the device's port gave follows it when it changes; one set apart in the advanced settings stays. A loaded
// camera is taken as it was saved.
void CQVPeriphHTTPRTSP::FollowDevicePort()
{
    if (m_followedPort != 0 && m_followedPort != GetPort())
    {
        for (const int index : {0, 1})
        {
            // Until the settings first reach it, a stream's port is the one it was made with.
            const CQVVideoBasic* video = GetVideoList(index)->GetHead();
            const uint16_t port = GetVideoPort(index) != 0 ? GetVideoPort(index) : video ? video->GetPort() : 0;
            if (port != 0 && IsGivenBy(port, m_followedPort))
                SetVideoPort(index, GetStreamPortFor(GetProtocol(index + 1), GetPort()));
        }
    }
    m_followedPort = GetPort();
}

void CQVPeriphHTTPRTSP::ApplySettings()
{
    const Pause pause(*this);
    FollowDevicePort();
    const CQVVideoBasic* video = GetVideoList(0)->GetHead();
    if (video && (dynamic_cast<const CQVVideoRTSP*>(video) != nullptr) != (GetProtocol(1) == StreamProtocol::Rtsp))
        RebuildFirstStreams();
    CQVPeriphModel::ApplySettings();
}

CQVVideoBasic* CQVPeriphHTTPRTSP::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video;
    switch (GetProtocol(listIndex + 1))
    {
    case StreamProtocol::Http: video = std::make_unique<CQVVideoHTTPDirect>(m_streams); break;
    case StreamProtocol::Rtsp:
        video = std::make_unique<CQVVideoRTSPDirect>(m_streams);
        video->SetPort(GetStreamPortFor(StreamProtocol::Rtsp, GetPort()));
        break;
    default: return nullptr;
    }
    video->SetStreamId(listIndex + 1);
    return Attach(std::move(video), listIndex);
}

void CQVPeriphHTTPRTSP::Exchange(SettingsArchive& archive)
{
    if (!archive.IsLoading())
        return CQVPeriphModel::Exchange(archive);
    m_followedPort = 0;
    CQVPeriphModel::Exchange(archive);
    m_followedPort = GetPort();
}

// Stored files have the transport under "REQUEST" and the request under "RTSP_MODE". The protocols are read ahead of the base,
// which makes the streams.
void CQVPeriphHTTPRTSP::ExchangeDriverKeys(SettingsArchive& archive)
{
    for (const int index : {0, 1})
    {
        archive.Value({Key("PROTOCOL_", index), Key("protocol-", index)}, m_protocols[index]);
        archive.Value({Key("REQUEST_", index), Key("request-", index)}, m_streams[index].transport);
        archive.Value({Key("RTSP_MODE_", index), Key("rtsp-mode-", index)}, m_streams[index].request);
        archive.Value({Key("RTSP_KEEPALIVE_", index), Key("rtsp-keepalive-", index)}, m_streams[index].keepAlive);
    }
}
