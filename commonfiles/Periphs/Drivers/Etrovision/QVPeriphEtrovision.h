// The Etrovision cameras and the NG models built on them (EtrovisionRows.cpp). They differ only in the sensor modes that their
// video form takes. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/Etrovision/QVVideoEtrovision.h"
#include "Periphs/Drivers/VendorModelLists.h"

enum class EtrovisionSensor
{
    Megapixel,        // "1mp" whatever the size
    HdOrMegapixel,    // "1080p" for the HD sizes, "1mp" for the others
    HdOrMegapixelOnly // "1080p" and "1mp" for the sizes of each, nothing for the rest
};

class CQVPeriphEtrovision : public CQVPeriphVendorModel, public IEtrovisionPaths
{
public:
    CQVPeriphEtrovision(TDeviceModel model, EtrovisionSensor sensor) : CQVPeriphVendorModel(std::move(model)), m_sensor(sensor) {}

    std::string_view GetClassName() const override { return "CQVPeriphEtrovision"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    std::string GetVideoConfigPath() const override { return "/config/video.cgi?"; }
    std::string GetSensorMode(std::string_view resolution) const override;

private:
    const EtrovisionSensor m_sensor;
};
