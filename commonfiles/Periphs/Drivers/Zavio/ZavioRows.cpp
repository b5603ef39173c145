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

constexpr PeriphType kF312 = 0x010b0001;
constexpr PeriphType kF721 = 0x010b0002;
constexpr PeriphType kD510 = 0x010b0003;
constexpr PeriphType kF731 = 0x010b0004;
constexpr PeriphType kP5110 = 0x010b0005;
constexpr PeriphType kP5115 = 0x010b0006;
constexpr PeriphType kNgN7000 = 0x01110001;
constexpr PeriphType kNgN6720 = 0x01110002;
constexpr PeriphType kNgN1250 = 0x01110003;
constexpr PeriphType kNg25110 = 0x01110004;

using TZavioRow = TModelRow<TZavioExtra>;

const TZavioRow kModels[] = {
    {{.type = kF312, .name = "Zavio F312"}, {ZavioFamily::Base}},
    {{.type = kF721, .name = "Zavio F721"}, {ZavioFamily::Base}},
    {{.type = kD510, .name = "Zavio D510"}, {ZavioFamily::Base}},
    {{.type = kF731, .name = "Zavio F731"}, {ZavioFamily::Base}},
    {{.type = kP5110, .name = "Zavio P5110"}, {ZavioFamily::P5110}},
    {{.type = kP5115, .name = "Zavio P5115"}, {ZavioFamily::P5110}},
    {{.type = kNgN7000, .name = "NG N7000"}, {ZavioFamily::Base}},
    {{.type = kNgN6720, .name = "NG N6720"}, {ZavioFamily::Base}},
    {{.type = kNgN1250, .name = "NG N1250"}, {ZavioFamily::Base}},
    {{.type = kNg25110, .name = "NG 25110"}, {ZavioFamily::P5110}},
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
    return kRows.List({
        {BrandIndex::Zavio, ModelEquals({"F312A"}), kRows.Maker(kF312)},
        {BrandIndex::Zavio, ModelEquals({"F721A"}), kRows.Maker(kF721)},
        {BrandIndex::Zavio, ModelEquals({"D510E"}), kRows.Maker(kD510)},
        {BrandIndex::Zavio, ModelEquals({"F731E"}), kRows.Maker(kF731)},
        {BrandIndex::Zavio, ModelEquals({"P5110"}), kRows.Maker(kP5110)},
        {BrandIndex::Zavio, ModelEquals({"P5115"}), kRows.Maker(kP5115)},
        {BrandIndex::NG, ModelEquals({"N7000"}), kRows.Maker(kNgN7000)},
        {BrandIndex::NG, ModelEquals({"N6720"}), kRows.Maker(kNgN6720)},
        {BrandIndex::NG, ModelEquals({"N1250"}), kRows.Maker(kNgN1250)},
        {BrandIndex::NG, ModelEquals({"25110"}), kRows.Maker(kNg25110)},
    });
}
