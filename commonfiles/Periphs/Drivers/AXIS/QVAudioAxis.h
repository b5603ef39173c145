// The audio input of an AXIS 5.x device with video. It opens no connection: the device's 5.x stream carries the sound, asks for
// it by this object's channel, and sends this object's configuration request before it opens.
// The device owns it. Settings change only while it is stopped; the stream reads them on its own thread.
#pragma once

#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/DeviceHttp.h"

class CQVAudioAxis : public CQVAudioGeneric
{
public:
    std::string_view GetClassName() const override { return "CQVAudioAxis"; }

    // Switches the camera's audio input on, with this object's coding; only index 0 exists.
    std::optional<TDeviceRequest> GetConfigRequest(int index) const;
};
