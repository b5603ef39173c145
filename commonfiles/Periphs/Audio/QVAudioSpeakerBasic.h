// The base of the talk-back objects; by itself a sink that another object of the device reads. QVAudioBasic.h has the rules.
// Any thread may push samples; the object that reads them does so on its own stream's thread.
#pragma once

#include "Periphs/Audio/QVAudioBasic.h"

class CQVAudioSpeakerBasic : public CQVAudioFlux
{
public:
    CQVAudioSpeakerBasic();

    std::string_view GetClassName() const override { return "CQVAudioSpeakerBasic"; }
    void SetDevice(CQVPeriphBasic* device) override;

    void Exchange(SettingsArchive& archive) override;
};

class CQVListAudioSpeakerBasic : public CQVListFlux<CQVAudioSpeakerBasic>
{
public:
    CQVListAudioSpeakerBasic() : CQVListFlux("SPEAKER", "audio-out") {}
};
