#include "Periphs/Drivers/Avtech/QVPeriphAvtech.h"

#include "Periphs/Drivers/Avtech/QVVideoDigitus.h"

CQVPeriphAvtech::~CQVPeriphAvtech()
{
    StopDevice();
}

CQVVideoBasic* CQVPeriphAvtech::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video;
    if (codec == kCodecMJPEG)
        video = std::make_unique<CQVVideoDigitus>();
    else if (codec == kCodecMPEG4)
        video = std::make_unique<CQVVideoDigitusMPEG4>();
    else if (codec == kCodecH264)
        video = std::make_unique<CQVVideoDigitusH264>();
    else
        video = std::make_unique<CQVVideoBasic>();
    return Attach(std::move(video), listIndex);
}
