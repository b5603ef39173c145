#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Etrovision/QVPeriphEtrovision.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

using TEtrovisionRow = TModelRow<EtrovisionSensor>;

const TEtrovisionRow kModels[] = {
    {{.type = 0x011c0001, .name = "Etrovision EV8180A"}, EtrovisionSensor::Megapixel},
    {{.type = 0x011c0002, .name = "Etrovision EV8580A"}, EtrovisionSensor::Megapixel},
    {{.type = 0x011c0003, .name = "Etrovision EV8781A"}, EtrovisionSensor::Megapixel},
    {{.type = 0x011c0004, .name = "Etrovision EV8581A"}, EtrovisionSensor::Megapixel},
    {{.type = 0x011c0005, .name = "Etrovision EV8582A"}, EtrovisionSensor::Megapixel},
    {{.type = 0x011c0006, .name = "Etrovision EV8180Q"}, EtrovisionSensor::Megapixel},
    {{.type = 0x011c0007, .name = "Etrovision N71U-ML"}, EtrovisionSensor::HdOrMegapixel},
    {{.type = 0x011c0008, .name = "Etrovision EV8580UL"}, EtrovisionSensor::HdOrMegapixelOnly},
    {{.type = 0x011c0009, .name = "Etrovision CM20-100"}, EtrovisionSensor::HdOrMegapixelOnly},
    {{.type = 0x01110005, .name = "NG IPCAM EV8180A"}, EtrovisionSensor::Megapixel},
    {{.type = 0x01110006, .name = "NG IPCAM EV8580A"}, EtrovisionSensor::Megapixel},
    {{.type = 0x01110007, .name = "NG IPCAM EV8781A"}, EtrovisionSensor::Megapixel},
    {{.type = 0x01110008, .name = "NG IPCAM EV8582AL"}, EtrovisionSensor::Megapixel},
    {{.type = 0x0111000a, .name = "NG IPCAM EV8180Q"}, EtrovisionSensor::Megapixel},
    {{.type = 0x0111000b, .name = "NG IPCAM EV8580UL"}, EtrovisionSensor::HdOrMegapixelOnly},
    {{.type = 0x0111000c, .name = "NG IPCAM CM20-100"}, EtrovisionSensor::HdOrMegapixelOnly},
};

struct TEtrovisionRule
{
    BrandIndex brand;
    bool contains; // else equals
    std::vector<std::string_view> texts;
    PeriphType type;
};

// The NG text of the EV8580UL makes the Etrovision model itself.
const TEtrovisionRule kRules[] = {
    {BrandIndex::Etrovision, true, {"EV8180A"}, 0x011c0001},
    {BrandIndex::Etrovision, true, {"EV8580A-B"}, 0x011c0002},
    {BrandIndex::Etrovision, true, {"EV8781A"}, 0x011c0003},
    {BrandIndex::Etrovision, true, {"EV8581A"}, 0x011c0004},
    {BrandIndex::Etrovision, true, {"EV8582A"}, 0x011c0005},
    {BrandIndex::Etrovision, true, {"EV8180Q"}, 0x011c0006},
    {BrandIndex::Etrovision, true, {"N71U-ML"}, 0x011c0007},
    {BrandIndex::Etrovision, true, {"EV8580UL"}, 0x011c0008},
    {BrandIndex::Etrovision, true, {"CM20-100"}, 0x011c0009},
    {BrandIndex::NG, false, {"NG-IPCAMEV8180A"}, 0x01110005},
    {BrandIndex::NG, false, {"NG-IPCAMEV8580A", "NG-IPCAMEV8580AL"}, 0x01110006},
    {BrandIndex::NG, false, {"NG-IPCAMEV8781A", "NG-IPCAMEV8781AL"}, 0x01110007},
    {BrandIndex::NG, false, {"NG-IPCAMEV8582AL"}, 0x01110008},
    {BrandIndex::NG, false, {"NG-IPCAMEV8180Q"}, 0x0111000a},
    {BrandIndex::NG, false, {"NG-IPCAMEV8580UL"}, 0x011c0008},
    {BrandIndex::NG, false, {"NG-CM20-100"}, 0x0111000c},
};

// The sizes are those of the sensor modes; the codecs those that the video form names. Sound comes in on the first stream.
TDeviceModel Describe(const TEtrovisionRow& row)
{
    const TVideoCodecCaps mjpeg{.resolutions = SizeList({"1920x1080", "1280x1024", "1280x720", "1024x768", "800x600"}),
                                .qualities = kVendorQualities,
                                .frameRates = RateRange(1, 30)};
    const TVideoCodecCaps coded = EncoderCaps(mjpeg, {.cbrBitRates = {256, 512, 1024, 2048, 4096}});
    const std::vector<TVideoCodecModel> codecs{{kCodecH264, coded}, {kCodecMPEG4, coded}, {kCodecMJPEG, mjpeg}};
    TDeviceModel model = row.model;
    model.streamCounts = {2, 2};
    model.firstStream = model.secondStream = codecs;
    model.audioIn = {kCodecG711Mu, kCodecG711A, kCodecG726};
    return model;
}

DeviceMaker Maker(PeriphType type)
{
    const TEtrovisionRow& row = GetRow(
        kModels, type, [](const TEtrovisionRow& row) { return row.model.type; }, "an Etrovision type code");
    return [&row] { return std::make_unique<CQVPeriphEtrovision>(Describe(row), row.extra); };
}

} // namespace

TDriverRows ListEtrovisionRows()
{
    TDriverRows rows{.types = {}};
    for (const TEtrovisionRow& row : kModels)
        rows.types.push_back({row.model.type, Maker(row.model.type)});
    for (const TEtrovisionRule& rule : kRules)
        rows.rules.push_back({rule.brand, rule.contains ? ModelContains(rule.texts) : ModelEquals(rule.texts), Maker(rule.type)});
    return rows;
}
