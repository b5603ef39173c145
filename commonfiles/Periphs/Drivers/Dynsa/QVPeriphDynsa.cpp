#include "Periphs/Drivers/Dynsa/QVPeriphDynsa.h"

#include "Periphs/Drivers/Dynsa/QVVideoDynsa.h"

// The camera numbers its MJPEG stream 3 and its H.264 stream 1.
CQVVideoBasic* CQVPeriphDynsa::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video;
    if (codec == kCodecMJPEG)
    {
        video = std::make_unique<CQVVideoDynsaMJPEG>();
        video->SetStreamId(3);
    }
    else if (codec == kCodecH264)
    {
        video = std::make_unique<CQVVideoDynsaH264>();
        video->SetStreamId(1);
    }
    else
    {
        video = std::make_unique<CQVVideoBasic>();
    }
    return Attach(std::move(video), listIndex);
}
