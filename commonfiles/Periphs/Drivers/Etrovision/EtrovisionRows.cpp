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

DeviceMaker MakeRow(const TEtrovisionRow& row)
{
    return [&row] { return std::make_unique<CQVPeriphEtrovision>(Describe(row), row.extra); };
}

const TRowsByType kRows{kModels, MakeRow, "an Etrovision type code"};

} // namespace

// The NG text of the EV8580UL makes the Etrovision model itself.
TDriverRows ListEtrovisionRows()
{
    TDriverRows rows{.types = kRows.Types()};
    rows.rules = {
        {BrandIndex::Etrovision, ModelContains({"EV8180A"}), kRows.Maker(0x011c0001)},
        {BrandIndex::Etrovision, ModelContains({"EV8580A-B"}), kRows.Maker(0x011c0002)},
        {BrandIndex::Etrovision, ModelContains({"EV8781A"}), kRows.Maker(0x011c0003)},
        {BrandIndex::Etrovision, ModelContains({"EV8581A"}), kRows.Maker(0x011c0004)},
        {BrandIndex::Etrovision, ModelContains({"EV8582A"}), kRows.Maker(0x011c0005)},
        {BrandIndex::Etrovision, ModelContains({"EV8180Q"}), kRows.Maker(0x011c0006)},
        {BrandIndex::Etrovision, ModelContains({"N71U-ML"}), kRows.Maker(0x011c0007)},
        {BrandIndex::Etrovision, ModelContains({"EV8580UL"}), kRows.Maker(0x011c0008)},
        {BrandIndex::Etrovision, ModelContains({"CM20-100"}), kRows.Maker(0x011c0009)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8180A"}), kRows.Maker(0x01110005)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8580A", "NG-IPCAMEV8580AL"}), kRows.Maker(0x01110006)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8781A", "NG-IPCAMEV8781AL"}), kRows.Maker(0x01110007)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8582AL"}), kRows.Maker(0x01110008)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8180Q"}), kRows.Maker(0x0111000a)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8580UL"}), kRows.Maker(0x011c0008)},
        {BrandIndex::NG, ModelEquals({"NG-CM20-100"}), kRows.Maker(0x0111000c)},
    };
    return rows;
}
