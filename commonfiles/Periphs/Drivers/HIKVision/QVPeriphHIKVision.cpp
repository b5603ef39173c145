#include "Periphs/Drivers/HIKVision/QVPeriphHIKVision.h"

#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/HIKVision/QVVideoHIKVision.h"

CQVPeriphHIKVision::CQVPeriphHIKVision(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

CQVVideoBasic* CQVPeriphHIKVision::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    auto video = std::make_unique<CQVVideoHIKVision>();
    video->SetStreamId(listIndex + 1);
    return Attach(std::move(video), listIndex);
}

CQVAudioSpeakerBasic* CQVPeriphHIKVision::CreateAudioSpeaker()
{
    return HasAudioOut() ? Attach(std::make_unique<CQVAudioSpeakerHIKVision>()) : nullptr;
}

CQVPeriphHIKVisionDS2CD6332FWDSub::CQVPeriphHIKVisionDS2CD6332FWDSub() : CQVPeriphHIKVision(DescribeHIKVisionMultiView(kType))
{
    MakeChannel();
}

CQVPeriphHIKVisionDS2CD6332FWD::CQVPeriphHIKVisionDS2CD6332FWD() : CQVPeriphHIKVision(DescribeHIKVisionMultiView(kType))
{
    MakeVideoServer(GetDeviceFactory());
}

CQVPeriphBasic* CQVPeriphHIKVisionDS2CD6332FWD::CreateChild(int channel)
{
    return AttachChannel(std::make_unique<CQVPeriphHIKVisionDS2CD6332FWDSub>(), channel);
}
