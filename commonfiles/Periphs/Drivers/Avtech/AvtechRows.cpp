// The AVTECH models and the Digitus models built on them. They differ only in their names.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Avtech/QVPeriphAvtech.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

const TDeviceModel kModels[] = {
    {.type = 0x01150001, .name = "AVTECH AVN212"},    {.type = 0x01150002, .name = "AVTECH AVN252"},
    {.type = 0x01150003, .name = "AVTECH AVN211"},    {.type = 0x01150004, .name = "AVTECH AVN362"},
    {.type = 0x01120001, .name = "Digitus DN-16051"}, {.type = 0x01120002, .name = "Digitus DN-16050"},
};

TDeviceModel Describe(const TDeviceModel& row)
{
    const TVideoCodecCaps caps =
        VendorCaps(SizeList({"1280x1024", "1280x960", "1280x720", "704x576", "640x480", "352x288", "320x240"}));
    TVideoCodecCaps coded = caps;
    coded.maxBitRates = {512, 1000, 2000, 4000};
    coded.vbrCbr = BitRateControl::Switchable;
    TDeviceModel model = row;
    model.firstStream = model.secondStream = MjpegAndEncoded(caps, coded);
    model.audioIn = {kCodecG711Mu};
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphAvtech, Describe>, "an Avtech type code"};

} // namespace

TDriverRows ListAvtechRows()
{
    return kRows.List();
}
