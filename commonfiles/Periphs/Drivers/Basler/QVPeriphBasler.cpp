#include "Periphs/Drivers/Basler/QVPeriphBasler.h"

#include "Periphs/Drivers/Basler/QVVideoBasler.h"

CQVPeriphBasler::~CQVPeriphBasler()
{
    StopDevice();
}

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
    std::unique_ptr<CQVVideoBasic> video;
    if (codec == kCodecMJPEG)
        video = std::make_unique<CQVVideoBaslerMJPEG>();
    else if (codec == kCodecMPEG4)
        video = std::make_unique<CQVVideoBaslerMPEG4>();
    else if (codec == kCodecH264)
        video = std::make_unique<CQVVideoBaslerH264>();
    else
        video = std::make_unique<CQVVideoBasic>();
    video->SetStreamId(listIndex);
    return Attach(std::move(video), listIndex);
}
