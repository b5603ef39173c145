#include "Periphs/Drivers/Etrovision/QVPeriphEtrovision.h"

namespace
{

bool IsHd(std::string_view resolution)
{
    return resolution == "1280x720" || resolution == "1920x1080";
}

bool IsMegapixel(std::string_view resolution)
{
    return resolution == "800x600" || resolution == "1024x768" || resolution == "1280x1024";
}

} // namespace

CQVVideoBasic* CQVPeriphEtrovision::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    auto video = std::make_unique<CQVVideoEtrovision>();
    video->SetStreamId(listIndex);
    return Attach(std::move(video), listIndex);
}

std::string CQVPeriphEtrovision::GetSensorMode(std::string_view resolution) const
{
    switch (m_sensor)
    {
    case EtrovisionSensor::Megapixel: return "1mp";
    case EtrovisionSensor::HdOrMegapixel: return IsHd(resolution) ? "1080p" : "1mp";
    case EtrovisionSensor::HdOrMegapixelOnly:
        if (IsHd(resolution))
            return "1080p";
        return IsMegapixel(resolution) ? "1mp" : "";
    }
    return {};
}
