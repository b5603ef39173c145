#include "Periphs/Drivers/Kamatec/QVPeriphKamatec.h"

CQVVideoKamatec::CQVVideoKamatec() : CQVVideoRTSP(RtspTransport::SeparateTcp)
{
    SetPort(kRtspPort);
    SetStreamId(1);
}

std::string CQVVideoKamatec::GetRtspUrl()
{
    return "/mpeg4/ch" + std::to_string(GetStreamId()) + "/main/av_stream";
}

CQVVideoBasic* CQVPeriphKamatec::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoKamatec>(), listIndex);
}
