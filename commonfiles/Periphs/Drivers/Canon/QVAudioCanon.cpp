#include "Periphs/Drivers/Canon/QVAudioCanon.h"

#include "Periphs/Drivers/Canon/QVPeriphCanon.h"

std::string CQVAudioCanon::GetStreamPath() const
{
    const auto* device = dynamic_cast<const CQVPeriphCanon*>(GetPeriph());
    if (!device)
        return {};
    std::string path = device->GetAudioSendPath();
    return path.append("t=win-n-300&c=g711ulaw");
}
