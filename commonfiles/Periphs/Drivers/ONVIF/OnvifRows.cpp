/*
 * Gives the factory two type codes and one rule for any model of the ONVIF brand, all made by one
 * driver class.
 */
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
                {BrandIndex::ONVIF, AnyModel(), MakeDevice<CQVPeriphONVIF>, "ONVIF - "},
            },
    };
}
