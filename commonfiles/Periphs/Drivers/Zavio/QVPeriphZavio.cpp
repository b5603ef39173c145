#include "Periphs/Drivers/Zavio/QVPeriphZavio.h"

#include "Periphs/Audio/VendorSpeakers.h"

CQVPeriphZavio::CQVPeriphZavio(TDeviceModel model, ZavioFamily family) : CQVPeriphVendorModel(std::move(model)), m_family(family)
{
}

CQVVideoBasic* CQVPeriphZavio::CreateVideo(std::string_view codec, int listIndex)
{
    const TZavioStyle* rtsp = nullptr;
    if (m_family == ZavioFamily::Base)
    {
        if (codec == kCodecMJPEG)
            return Attach(std::make_unique<CQVVideoZavio>(), listIndex);
        if (codec == kCodecMPEG4)
            rtsp = &kZavioMpeg4Style;
    }
    else if (codec == kCodecMJPEG)
        rtsp = &kZavioMjpegStyle;
    else if (codec == kCodecMPEG4)
        rtsp = &kZavioMpeg4MgStyle;
    else if (codec == kCodecH264)
        rtsp = &kZavioH264Style;
    if (!rtsp)
        return Attach(std::make_unique<CQVVideoBasic>(), listIndex);
    return Attach(std::make_unique<CQVVideoZavioRTSP>(*rtsp), listIndex);
}

CQVAudioSpeakerBasic* CQVPeriphZavio::CreateAudioSpeaker()
{
    return HasAudioOut() ? Attach(std::make_unique<CQVAudioSpeakerZavio>()) : nullptr;
}
