// The AVTECH models and the Digitus models built on them. They differ only in their names.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Avtech/QVPeriphAvtech.h"

namespace
{

TDeviceModel AvtechModel(PeriphType type, std::string name)
{
    TVideoCodecCaps caps{.resolutions =
                             SizeList({"1280x1024", "1280x960", "1280x720", "704x576", "640x480", "352x288", "320x240"}),
                         .qualities = kVendorQualities,
                         .frameRates = RateRange(1, 30)};
    TVideoCodecCaps coded = caps;
    coded.maxBitRates = {512, 1000, 2000, 4000};
    coded.vbrCbr = BitRateControl::Switchable;
    const std::vector<TVideoCodecModel> codecs{{kCodecMJPEG, caps}, {kCodecMPEG4, coded}, {kCodecH264, coded}};
    return {.type = type, .name = std::move(name), .firstStream = codecs, .secondStream = codecs, .audioIn = {kCodecG711Mu}};
}

} // namespace

TDriverRows ListAvtechRows()
{
    const std::pair<PeriphType, std::string_view> models[] = {
        {0x01150001, "AVTECH AVN212"}, {0x01150002, "AVTECH AVN252"},    {0x01150003, "AVTECH AVN211"},
        {0x01150004, "AVTECH AVN362"}, {0x01120001, "Digitus DN-16051"}, {0x01120002, "Digitus DN-16050"},
    };
    TDriverRows rows;
    for (const auto& [type, name] : models)
        rows.types.push_back(
            {type, [type, name] { return std::make_unique<CQVPeriphAvtech>(AvtechModel(type, std::string(name))); }});
    return rows;
}
