#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"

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

std::string Key(std::string_view stem, int index)
{
    return std::string(stem) + std::to_string(index);
}

} // namespace

CQVPeriphHTTPRTSP::CQVPeriphHTTPRTSP() : CQVPeriphModel(Describe()) {}

CQVPeriphHTTPRTSP::~CQVPeriphHTTPRTSP()
{
    StopDevice();
}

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

void CQVPeriphHTTPRTSP::ApplySettings()
{
    const Pause pause(*this);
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
        video->SetPort(kRtspPort);
        break;
    default: return nullptr;
    }
    video->SetStreamId(listIndex + 1);
    return Attach(std::move(video), listIndex);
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
