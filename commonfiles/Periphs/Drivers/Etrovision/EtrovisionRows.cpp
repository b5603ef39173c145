#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Etrovision/QVPeriphEtrovision.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kNgIpcamEV8180A = 0x01110005;
constexpr PeriphType kNgIpcamEV8580A = 0x01110006;
constexpr PeriphType kNgIpcamEV8781A = 0x01110007;
constexpr PeriphType kNgIpcamEV8582AL = 0x01110008;
constexpr PeriphType kNgIpcamEV8180Q = 0x0111000a;
constexpr PeriphType kNgIpcamCM20100 = 0x0111000c;
constexpr PeriphType kEV8180A = 0x011c0001;
constexpr PeriphType kEV8580A = 0x011c0002;
constexpr PeriphType kEV8781A = 0x011c0003;
constexpr PeriphType kEV8581A = 0x011c0004;
constexpr PeriphType kEV8582A = 0x011c0005;
constexpr PeriphType kEV8180Q = 0x011c0006;
constexpr PeriphType kN71UML = 0x011c0007;
constexpr PeriphType kEV8580UL = 0x011c0008;
constexpr PeriphType kCM20100 = 0x011c0009;

using TEtrovisionRow = TModelRow<EtrovisionSensor>;

const TEtrovisionRow kModels[] = {
    {{.type = kEV8180A, .name = "Etrovision EV8180A"}, EtrovisionSensor::Megapixel},
    {{.type = kEV8580A, .name = "Etrovision EV8580A"}, EtrovisionSensor::Megapixel},
    {{.type = kEV8781A, .name = "Etrovision EV8781A"}, EtrovisionSensor::Megapixel},
    {{.type = kEV8581A, .name = "Etrovision EV8581A"}, EtrovisionSensor::Megapixel},
    {{.type = kEV8582A, .name = "Etrovision EV8582A"}, EtrovisionSensor::Megapixel},
    {{.type = kEV8180Q, .name = "Etrovision EV8180Q"}, EtrovisionSensor::Megapixel},
    {{.type = kN71UML, .name = "Etrovision N71U-ML"}, EtrovisionSensor::HdOrMegapixel},
    {{.type = kEV8580UL, .name = "Etrovision EV8580UL"}, EtrovisionSensor::HdOrMegapixelOnly},
    {{.type = kCM20100, .name = "Etrovision CM20-100"}, EtrovisionSensor::HdOrMegapixelOnly},
    {{.type = kNgIpcamEV8180A, .name = "NG IPCAM EV8180A"}, EtrovisionSensor::Megapixel},
    {{.type = kNgIpcamEV8580A, .name = "NG IPCAM EV8580A"}, EtrovisionSensor::Megapixel},
    {{.type = kNgIpcamEV8781A, .name = "NG IPCAM EV8781A"}, EtrovisionSensor::Megapixel},
    {{.type = kNgIpcamEV8582AL, .name = "NG IPCAM EV8582AL"}, EtrovisionSensor::Megapixel},
    {{.type = kNgIpcamEV8180Q, .name = "NG IPCAM EV8180Q"}, EtrovisionSensor::Megapixel},
    {{.type = 0x0111000b, .name = "NG IPCAM EV8580UL"}, EtrovisionSensor::HdOrMegapixelOnly},
    {{.type = kNgIpcamCM20100, .name = "NG IPCAM CM20-100"}, EtrovisionSensor::HdOrMegapixelOnly},
};

// The sizes are those of the sensor modes; the codecs those that the video form names. Sound comes in on the first stream.
TDeviceModel Describe(const TEtrovisionRow& row)
{
    const TVideoCodecCaps mjpeg = VendorCaps(SizeList({"1920x1080", "1280x1024", "1280x720", "1024x768", "800x600"}));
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
    return kRows.List({
        {BrandIndex::Etrovision, ModelContains({"EV8180A"}), kRows.Maker(kEV8180A)},
        {BrandIndex::Etrovision, ModelContains({"EV8580A-B"}), kRows.Maker(kEV8580A)},
        {BrandIndex::Etrovision, ModelContains({"EV8781A"}), kRows.Maker(kEV8781A)},
        {BrandIndex::Etrovision, ModelContains({"EV8581A"}), kRows.Maker(kEV8581A)},
        {BrandIndex::Etrovision, ModelContains({"EV8582A"}), kRows.Maker(kEV8582A)},
        {BrandIndex::Etrovision, ModelContains({"EV8180Q"}), kRows.Maker(kEV8180Q)},
        {BrandIndex::Etrovision, ModelContains({"N71U-ML"}), kRows.Maker(kN71UML)},
        {BrandIndex::Etrovision, ModelContains({"EV8580UL"}), kRows.Maker(kEV8580UL)},
        {BrandIndex::Etrovision, ModelContains({"CM20-100"}), kRows.Maker(kCM20100)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8180A"}), kRows.Maker(kNgIpcamEV8180A)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8580A", "NG-IPCAMEV8580AL"}), kRows.Maker(kNgIpcamEV8580A)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8781A", "NG-IPCAMEV8781AL"}), kRows.Maker(kNgIpcamEV8781A)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8582AL"}), kRows.Maker(kNgIpcamEV8582AL)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8180Q"}), kRows.Maker(kNgIpcamEV8180Q)},
        {BrandIndex::NG, ModelEquals({"NG-IPCAMEV8580UL"}), kRows.Maker(kEV8580UL)},
        {BrandIndex::NG, ModelEquals({"NG-CM20-100"}), kRows.Maker(kNgIpcamCM20100)},
    });
}
