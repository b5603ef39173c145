#include "Periphs/Audio/QVAudioSpeakerBasic.h"

#include "Periphs/QVPeriphBasic.h"

CQVAudioSpeakerBasic::CQVAudioSpeakerBasic() : CQVAudioFlux(FluxKind::AudioOut)
{
    WakeOn(GetDistributor()->GetWakeSource());
}

void CQVAudioSpeakerBasic::SetDevice(CQVPeriphBasic* device)
{
    CQVAudioFlux::SetDevice(device);
    if (device)
        SetName("Audio Out " + device->GetTypeName());
}
