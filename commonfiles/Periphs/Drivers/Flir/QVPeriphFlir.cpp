#include "Periphs/Drivers/Flir/QVPeriphFlir.h"

namespace
{

constexpr uint16_t kRtspPort = 8080;

} // namespace

CQVVideoFlir::CQVVideoFlir() : CQVVideoRTSP(RtspTransport::HttpTunnel, false)
{
    SetPort(kRtspPort);
}

CQVVideoBasic* CQVPeriphFlir::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    auto video = std::make_unique<CQVVideoFlir>();
    video->SetStreamId(listIndex);
    return Attach(std::move(video), listIndex);
}
