#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Zavio/QVPeriphZavio.h"

namespace
{

// How a search finds the model, and which of the two families it is.
struct TZavioExtra
{
    BrandIndex brand;
    std::string_view announced;
    ZavioFamily family;
};

using TZavioRow = TModelRow<TZavioExtra>;

const TZavioRow kModels[] = {
    {{.type = 0x010b0001, .name = "Zavio F312"}, {BrandIndex::Zavio, "F312A", ZavioFamily::Base}},
    {{.type = 0x010b0002, .name = "Zavio F721"}, {BrandIndex::Zavio, "F721A", ZavioFamily::Base}},
    {{.type = 0x010b0003, .name = "Zavio D510"}, {BrandIndex::Zavio, "D510E", ZavioFamily::Base}},
    {{.type = 0x010b0004, .name = "Zavio F731"}, {BrandIndex::Zavio, "F731E", ZavioFamily::Base}},
    {{.type = 0x010b0005, .name = "Zavio P5110"}, {BrandIndex::Zavio, "P5110", ZavioFamily::P5110}},
    {{.type = 0x010b0006, .name = "Zavio P5115"}, {BrandIndex::Zavio, "P5115", ZavioFamily::P5110}},
    {{.type = 0x01110001, .name = "NG N7000"}, {BrandIndex::NG, "N7000", ZavioFamily::Base}},
    {{.type = 0x01110002, .name = "NG N6720"}, {BrandIndex::NG, "N6720", ZavioFamily::Base}},
    {{.type = 0x01110003, .name = "NG N1250"}, {BrandIndex::NG, "N1250", ZavioFamily::Base}},
    {{.type = 0x01110004, .name = "NG 25110"}, {BrandIndex::NG, "25110", ZavioFamily::P5110}},
};

// The rates are the three that the camera's parameters know.
TDeviceModel Describe(const TZavioRow& row)
{
    const TVideoCodecCaps mjpeg{.resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = {5, 10, 15}};
    const TVideoCodecCaps coded = EncoderCaps(mjpeg, {.cbrBitRates = {256, 512, 1024, 2048, 4096}, .gov = false});
    std::vector<TVideoCodecModel> codecs{{kCodecMJPEG, mjpeg}, {kCodecMPEG4, coded}};
    if (row.extra.family == ZavioFamily::P5110)
        codecs.push_back({kCodecH264, coded});
    TDeviceModel model = row.model;
    model.streamCounts = {2, 2};
    model.rotations = {0, 180};
    model.firstStream = model.secondStream = codecs;
    model.audioIn = model.audioOut = {kCodecG711Mu};
    return model;
}

} // namespace

TDriverRows ListZavioRows()
{
    TDriverRows rows{.types = {}};
    for (const TZavioRow& row : kModels)
    {
        const DeviceMaker make = [&row] { return std::make_unique<CQVPeriphZavio>(Describe(row), row.extra.family); };
        rows.types.push_back({row.model.type, make});
        rows.rules.push_back({row.extra.brand, ModelEquals({row.extra.announced}), make});
    }
    return rows;
}
