#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Zavio/QVPeriphZavio.h"

namespace
{

struct TZavioModel
{
    PeriphType type;
    BrandIndex brand;
    std::string_view announced;
    std::string_view name;
    ZavioFamily family;
};

const TZavioModel kModels[] = {
    {0x010b0001, BrandIndex::Zavio, "F312A", "Zavio F312", ZavioFamily::Base},
    {0x010b0002, BrandIndex::Zavio, "F721A", "Zavio F721", ZavioFamily::Base},
    {0x010b0003, BrandIndex::Zavio, "D510E", "Zavio D510", ZavioFamily::Base},
    {0x010b0004, BrandIndex::Zavio, "F731E", "Zavio F731", ZavioFamily::Base},
    {0x010b0005, BrandIndex::Zavio, "P5110", "Zavio P5110", ZavioFamily::P5110},
    {0x010b0006, BrandIndex::Zavio, "P5115", "Zavio P5115", ZavioFamily::P5110},
    {0x01110001, BrandIndex::NG, "N7000", "NG N7000", ZavioFamily::Base},
    {0x01110002, BrandIndex::NG, "N6720", "NG N6720", ZavioFamily::Base},
    {0x01110003, BrandIndex::NG, "N1250", "NG N1250", ZavioFamily::Base},
    {0x01110004, BrandIndex::NG, "25110", "NG 25110", ZavioFamily::P5110},
};

// The rates are the three that the camera's parameters know.
TDeviceModel Describe(const TZavioModel& model)
{
    const TVideoCodecCaps mjpeg{.resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = {5, 10, 15}};
    TVideoCodecCaps coded = mjpeg;
    coded.vbrCbr = BitRateControl::Switchable;
    coded.vbrQualities = kVendorQualities;
    coded.cbrBitRates = {256, 512, 1024, 2048, 4096};
    std::vector<TVideoCodecModel> codecs{{kCodecMJPEG, mjpeg}, {kCodecMPEG4, coded}};
    if (model.family == ZavioFamily::P5110)
        codecs.push_back({kCodecH264, coded});
    return {.type = model.type,
            .name = std::string(model.name),
            .streamCounts = {2, 2},
            .rotations = {0, 180},
            .firstStream = codecs,
            .secondStream = codecs,
            .audioIn = {kCodecG711Mu},
            .audioOut = {kCodecG711Mu}};
}

} // namespace

TDriverRows ListZavioRows()
{
    TDriverRows rows{.types = {}};
    for (const TZavioModel& model : kModels)
    {
        const DeviceMaker make = [&model] { return std::make_unique<CQVPeriphZavio>(Describe(model), model.family); };
        rows.types.push_back({model.type, make});
        rows.rules.push_back({model.brand, ModelEquals({model.announced}), make});
    }
    return rows;
}
