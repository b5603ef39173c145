#include "Periphs/Drivers/Samsung/QVPeriphSamsung.h"

#include "Periphs/Audio/VendorSpeakers.h"

CQVPeriphSamsung::CQVPeriphSamsung(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

CQVVideoBasic* CQVPeriphSamsung::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoSamsung>(), listIndex);
}

CQVVideoBasic* CQVPeriphSamsungSNC550::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoSamsungOld>(), listIndex);
}

CQVPeriphSamsungSUNAPI20::CQVPeriphSamsungSUNAPI20(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

// The camera's talk-back goes only through the RTSP connection of the first stream.
CQVVideoBasic* CQVPeriphSamsungSUNAPI20::CreateVideo(std::string_view codec, int listIndex)
{
    auto video = std::make_unique<CQVVideoSamsungSUNAPI20>();
    if (codec == kCodecMJPEG)
        video->SetStreamId(kMjpegProfile);
    else if (codec == kCodecMPEG4 || codec == kCodecH264)
        video->SetStreamId(kCodedProfile);
    video->SetCarriesAudioOut(listIndex == 0);
    return Attach(std::move(video), listIndex);
}

CQVAudioSpeakerBasic* CQVPeriphSamsungSUNAPI20::CreateAudioSpeaker()
{
    return HasAudioOut() ? Attach(std::make_unique<CQVAudioSpeakerGeneric>()) : nullptr;
}
