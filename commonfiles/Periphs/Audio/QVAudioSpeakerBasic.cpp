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

// A file that has no port, as earlier ones, leaves it to the device to give (0).
void CQVAudioSpeakerBasic::Exchange(SettingsArchive& archive)
{
    CQVAudioFlux::Exchange(archive);
    uint16_t port = archive.IsLoading() ? 0 : GetPort();
    archive.Value({"PORT", "port"}, port);
    if (archive.IsLoading())
        SetPort(port);
}
