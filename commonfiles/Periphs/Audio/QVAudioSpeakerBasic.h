// The base of the talk-back objects; by itself a sink that another object of the device reads. QVAudioBasic.h has the rules.
// That rule holds here: any thread may push samples, and the reader runs on its own object's thread.
#pragma once

#include "Periphs/Audio/QVAudioBasic.h"

class CQVAudioSpeakerBasic : public CQVAudioFlux
{
public:
    CQVAudioSpeakerBasic();

    std::string_view GetClassName() const override { return "CQVAudioSpeakerBasic"; }
    void SetDevice(CQVPeriphBasic* device) override;
};

class CQVListAudioSpeakerBasic : public CQVListFlux<CQVAudioSpeakerBasic>
{
public:
    CQVListAudioSpeakerBasic() : CQVListFlux("SPEAKER", "audio-out") {}
};
