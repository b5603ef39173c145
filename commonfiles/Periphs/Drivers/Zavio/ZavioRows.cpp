#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Zavio/QVPeriphZavio.h"

namespace
{

// Which of the two families the model is.
struct TZavioExtra
{
    ZavioFamily family;
};

using TZavioRow = TModelRow<TZavioExtra>;

const TZavioRow kModels[] = {
    {{.type = 0x010b0001, .name = "Zavio F312"}, {ZavioFamily::Base}},
    {{.type = 0x010b0002, .name = "Zavio F721"}, {ZavioFamily::Base}},
    {{.type = 0x010b0003, .name = "Zavio D510"}, {ZavioFamily::Base}},
    {{.type = 0x010b0004, .name = "Zavio F731"}, {ZavioFamily::Base}},
    {{.type = 0x010b0005, .name = "Zavio P5110"}, {ZavioFamily::P5110}},
    {{.type = 0x010b0006, .name = "Zavio P5115"}, {ZavioFamily::P5110}},
    {{.type = 0x01110001, .name = "NG N7000"}, {ZavioFamily::Base}},
    {{.type = 0x01110002, .name = "NG N6720"}, {ZavioFamily::Base}},
    {{.type = 0x01110003, .name = "NG N1250"}, {ZavioFamily::Base}},
    {{.type = 0x01110004, .name = "NG 25110"}, {ZavioFamily::P5110}},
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

DeviceMaker MakeRow(const TZavioRow& row)
{
    return [&row] { return std::make_unique<CQVPeriphZavio>(Describe(row), row.extra.family); };
}

const TRowsByType kRows{kModels, MakeRow, "a Zavio type code"};

} // namespace

TDriverRows ListZavioRows()
{
    TDriverRows rows{.types = kRows.Types()};
    rows.rules = {
        {BrandIndex::Zavio, ModelEquals({"F312A"}), kRows.Maker(0x010b0001)},
        {BrandIndex::Zavio, ModelEquals({"F721A"}), kRows.Maker(0x010b0002)},
        {BrandIndex::Zavio, ModelEquals({"D510E"}), kRows.Maker(0x010b0003)},
        {BrandIndex::Zavio, ModelEquals({"F731E"}), kRows.Maker(0x010b0004)},
        {BrandIndex::Zavio, ModelEquals({"P5110"}), kRows.Maker(0x010b0005)},
        {BrandIndex::Zavio, ModelEquals({"P5115"}), kRows.Maker(0x010b0006)},
        {BrandIndex::NG, ModelEquals({"N7000"}), kRows.Maker(0x01110001)},
        {BrandIndex::NG, ModelEquals({"N6720"}), kRows.Maker(0x01110002)},
        {BrandIndex::NG, ModelEquals({"N1250"}), kRows.Maker(0x01110003)},
        {BrandIndex::NG, ModelEquals({"25110"}), kRows.Maker(0x01110004)},
    };
    return rows;
}
