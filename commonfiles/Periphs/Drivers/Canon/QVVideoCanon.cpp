#include "Periphs/Drivers/Canon/QVVideoCanon.h"

#include "Periphs/Drivers/Canon/QVPeriphCanon.h"
#include "System/Log.h"

namespace
{

bool CheckCanonDevice(const CQVVideoBasic& video, const CQVPeriphCanon* device)
{
    if (!device)
        QV_ERROR("stream", "stream %s: its device is no Canon device", video.GetName().c_str());
    return device != nullptr;
}

} // namespace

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

CQVVideoCanonHTTP::~CQVVideoCanonHTTP()
{
    CQVFluxBasic::Stop();
}

void CQVVideoCanonHTTP::SetDevice(CQVPeriphBasic* device)
{
    CQVVideoHTTP::SetDevice(device);
    m_canon = dynamic_cast<const CQVPeriphCanon*>(device);
}

bool CQVVideoCanonHTTP::Connect()
{
    return CheckCanonDevice(*this, m_canon) && CQVVideoHTTP::Connect();
}

auto CQVVideoCanonHTTP::GetStreamRequest() -> TStreamRequest
{
    return {m_canon->GetStreamPath(GetStreamId(), GetSettings())};
}

std::optional<TDeviceRequest> CQVVideoCanonHTTP::GetConfigRequest(int index)
{
    return GetCanonConfigRequest(*m_canon, *this, index);
}

CQVVideoCanonRTSP::~CQVVideoCanonRTSP()
{
    CQVFluxBasic::Stop();
}

void CQVVideoCanonRTSP::SetDevice(CQVPeriphBasic* device)
{
    CQVVideoRTSP::SetDevice(device);
    m_canon = dynamic_cast<const CQVPeriphCanon*>(device);
}

bool CQVVideoCanonRTSP::Connect()
{
    if (!CheckCanonDevice(*this, m_canon) || !CQVVideoRTSP::Connect())
        return false;
    SetCarriesAudioIn(false);
    SetCarriesAudioOut(false);
    return true;
}

std::string CQVVideoCanonRTSP::GetRtspUrl()
{
    return m_canon->GetStreamPath(GetStreamId(), GetSettings());
}

std::optional<TDeviceRequest> CQVVideoCanonRTSP::GetConfigRequest(int index)
{
    return GetCanonConfigRequest(*m_canon, *this, index);
}
