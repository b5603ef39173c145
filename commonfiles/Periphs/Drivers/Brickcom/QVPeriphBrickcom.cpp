#include "Periphs/Drivers/Brickcom/QVPeriphBrickcom.h"

#include "Periphs/Drivers/Brickcom/QVVideoBrickcom.h"

CQVPeriphBrickcom::~CQVPeriphBrickcom()
{
    StopDevice();
}

// The stream keeps its class's channel number.
CQVVideoBasic* CQVPeriphBrickcom::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video;
    if (codec == kCodecMJPEG)
        video = std::make_unique<CQVVideoBrickcom>();
    else if (codec == kCodecMPEG4)
        video = std::make_unique<CQVVideoBrickcomMPEG4>();
    else if (codec == kCodecH264)
        video = std::make_unique<CQVVideoBrickcomH264>();
    else
        video = std::make_unique<CQVVideoBasic>();
    return Attach(std::move(video), listIndex);
}
