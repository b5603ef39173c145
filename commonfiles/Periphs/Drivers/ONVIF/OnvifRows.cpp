#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"

TDriverRows ListOnvifRows()
{
    return {
        .types =
            {
                {CQVPeriphONVIF::kCameraType, MakeDevice<CQVPeriphONVIF>},
                {CQVPeriphONVIF::kServerType, MakeDevice<CQVPeriphONVIF>},
            },
        .rules =
            {
                {BrandIndex::DLink, ModelBeginsWith({"DCS-4701E"}), MakeDevice<CQVPeriphONVIF>, "D-Link "},
                {BrandIndex::ONVIF, AnyModel(), MakeDevice<CQVPeriphONVIF>, "ONVIF - "},
            },
    };
}
