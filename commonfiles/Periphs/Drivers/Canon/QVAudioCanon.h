// The audio input of a Canon camera: what it asks for and how it sets the camera up. The camera's framing of the sound is not
// known, so the driver makes none of these; the class keeps the settings of a device that had one.
// The device owns it, and it runs no thread: its settings change only while it is stopped.
#pragma once

#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/DeviceHttp.h"

class CQVAudioCanon : public CQVAudioBasic
{
public:
    std::string_view GetClassName() const override { return "CQVAudioCanon"; }

    std::string GetStreamPath() const; // empty off a Canon device
    static TDeviceRequest GetConfigRequest() { return {.path = "/admin/-set-?", .body = "pt=4&hb00=1&em=2"}; }
};
