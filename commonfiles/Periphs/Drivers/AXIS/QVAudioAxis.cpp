#include "Periphs/Drivers/AXIS/QVAudioAxis.h"

#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "System/Text/Format.h"

std::optional<TDeviceRequest> CQVAudioAxis::GetConfigRequest(int index) const
{
    const auto* device = dynamic_cast<const CQVPeriphAXIS*>(GetPeriph());
    if (index != 0 || !device)
        return std::nullopt;
    const std::string channel = FormatInt32(GetChannel());
    const std::string source = "&AudioSource.A" + channel;
    const TAudioSettings& settings = GetSettings();
    std::string body = "action=update&Audio.A" + channel + ".Enabled=yes";
    if (settings.codec == kCodecG711Mu || settings.codec == "G.711")
        body += source + ".AudioEncoding=g711";
    else if (settings.codec == kCodecG726)
        body += source + ".AudioEncoding=g726";
    if (!device->UsesDefaultParameters())
        body += source + ".BitRate=" + FormatInt32(settings.bitRate) + source + ".SampleRate=" + FormatInt32(settings.frequency);
    return TDeviceRequest{.path = device->GetParamPath(), .body = body};
}
