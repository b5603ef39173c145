#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Sony/SonyModels.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Sony/QVPeriphSonyVM772R.h"

namespace
{

constexpr PeriphType kCS3Type = 0x01080005;
constexpr PeriphType kRZ30Type = 0x01080006;

constexpr TSonyPtzRange kRZ30Range{.panScale = 0x1320, .tiltScale = 0x0678, .zoomScale = 0x4000};
constexpr TSonyPtzRange kCS3Range = kRZ30Range;

// The two first generations' models that differ from their generation in their sizes, and the RZ30 in its axes too.
enum class SonyGeneration
{
    V1,
    V2
};

struct TSonyExtra
{
    SonyGeneration generation;
    TSonyPtzRange range;
    bool ptzAxes = false;
};

using TSonyRow = TModelRow<TSonyExtra>;

const TSonyRow kModels[] = {
    {{.type = kCS3Type, .name = "Sony SNC-CS3"}, {SonyGeneration::V2, kCS3Range}},
    {{.type = kRZ30Type, .name = "Sony SNC-RZ30"}, {SonyGeneration::V1, kRZ30Range, true}},
};

// One MJPEG stream at the default qualities and every rate, unlimited included. Both generations centre on a point and move
// relatively and continuously; the second also goes to an absolute position.
TDeviceModel Describe(const TSonyRow& row)
{
    TVideoCodecCaps mjpeg{.resolutions = SizeList({"160x120", "256x192", "320x240", "384x288", "480x360", "640x480"})};
    FillDefaultQualities(mjpeg.qualities);
    FillFrameRates(mjpeg.frameRates, true);
    TDeviceModel model = row.model;
    FillDefaultRotations(model.rotations);
    model.firstStream = {{kCodecMJPEG, mjpeg}};
    model.ptz = {.relative = true, .continuous = true, .absolute = row.extra.generation == SonyGeneration::V2, .center = true};
    if (row.extra.ptzAxes)
        model.ptz.panTilt = model.ptz.zoom = true;
    return model;
}

DeviceMaker MakeRow(const TSonyRow& row)
{
    if (row.extra.generation == SonyGeneration::V1)
        return [&row] { return std::make_unique<CQVPeriphSony_V1>(Describe(row), row.extra.range); };
    return [&row] { return std::make_unique<CQVPeriphSony_V2>(Describe(row), row.extra.range); };
}

const TRowsByType kRows{kModels, MakeRow, "a Sony type code"};

} // namespace

TDeviceModel DescribeSonyRZ30()
{
    return Describe(kRows.Get(kRZ30Type));
}

TDeviceModel DescribeSonyCS3()
{
    return Describe(kRows.Get(kCS3Type));
}

TDriverRows ListSonyRows()
{
    return kRows.List(
        {
            {BrandIndex::Sony, ModelEquals({"SONY CS3"}), kRows.Maker(kCS3Type)},
            {BrandIndex::Sony, ModelEquals({"SONY RZ30"}), kRows.Maker(kRZ30Type)},
            {BrandIndex::Sony, ModelEquals({"SNC-HM662"}), MakeDevice<CQVPeriphSonyHM662>},
            {BrandIndex::Sony, ModelEquals({"SNC-VM772R"}), MakeDevice<CQVPeriphSonyVM772R>},
            {BrandIndex::Sony, ModelHasCharacter(6, '6', "SNC"), MakeDevice<CQVPeriphSony_V6>, "Sony "},
            {BrandIndex::Sony, ModelHasCharacter(6, '7', "SNC"), MakeDevice<CQVPeriphSony_V7>, "Sony "},
            {BrandIndex::Sony, AnyModel(), MakeDevice<CQVPeriphSony_Universal>, "Sony "},
        },
        {
            {CQVPeriphSony_Universal::kType, MakeDevice<CQVPeriphSony_Universal>},
            {CQVPeriphSonyHM662::kType, MakeDevice<CQVPeriphSonyHM662>},
            {CQVPeriphSony_V6::kType, MakeDevice<CQVPeriphSony_V6>},
            {CQVPeriphSony_V7::kType, MakeDevice<CQVPeriphSony_V7>},
            {CQVPeriphSonyVM772R::kType, MakeDevice<CQVPeriphSonyVM772R>},
            {CQVPeriphSonyVM772RSub::kType, MakeDevice<CQVPeriphSonyVM772RSub>, {}, CatalogueEntry::Hidden},
            {CQVPeriphSony_V5::kType, MakeDevice<CQVPeriphSony_V5>},
        });
}
