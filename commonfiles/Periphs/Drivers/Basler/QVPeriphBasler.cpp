#include "Periphs/Drivers/Basler/QVPeriphBasler.h"

#include "Periphs/Drivers/Basler/QVVideoBasler.h"

std::string CQVPeriphBasler::GetStreamPath(std::string_view codec) const
{
    if (codec == kCodecMJPEG)
        return "/cgi-bin/mjpeg?";
    if (codec == kCodecMPEG4)
        return "/cgi-bin/rtsptunnel.cgi/mpeg4?";
    return codec == kCodecH264 ? "/cgi-bin/rtsptunnel.cgi/h264?" : "";
}

CQVVideoBasic* CQVPeriphBasler::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video = MakeStreamOfCodec<CQVVideoBaslerMJPEG, CQVVideoBaslerMPEG4, CQVVideoBaslerH264>(codec);
    video->SetStreamId(listIndex);
    return Attach(std::move(video), listIndex);
}
