#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Sony/SonyModels.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Sony/QVPeriphSonyVM772R.h"

namespace
{

constexpr PeriphType kCS3Type = 0x01080005;
constexpr PeriphType kRZ30Type = 0x01080006;

constexpr TSonyPtzRange kRZ30Range{.panScale = 0x1320, .tiltScale = 0x0678, .zoomScale = 0x4000};
constexpr TSonyPtzRange kCS3Range = kRZ30Range;

TCapabilityList ListOldSizes()
{
    return SizeList({"160x120", "256x192", "320x240", "384x288", "480x360", "640x480"});
}

TDeviceModel WithOldSizes(TDeviceModel model, PeriphType type, std::string name)
{
    model.type = type;
    model.name = std::move(name);
    for (TVideoCodecModel& codec : model.firstStream)
        codec.caps.resolutions = ListOldSizes();
    return model;
}

} // namespace

TDeviceModel DescribeSonyRZ30()
{
    TDeviceModel model = WithOldSizes(CQVPeriphSony_V1::DescribeGeneration(), kRZ30Type, "Sony SNC-RZ30");
    model.ptz.panTilt = true;
    model.ptz.zoom = true;
    return model;
}

TDeviceModel DescribeSonyCS3()
{
    return WithOldSizes(CQVPeriphSony_V2::DescribeGeneration(), kCS3Type, "Sony SNC-CS3");
}

TDriverRows ListSonyRows()
{
    const DeviceMaker makeCS3 = [] { return std::make_unique<CQVPeriphSony_V2>(DescribeSonyCS3(), kCS3Range); };
    const DeviceMaker makeRZ30 = [] { return std::make_unique<CQVPeriphSony_V1>(DescribeSonyRZ30(), kRZ30Range); };
    std::vector<TTypeRow> types{
        {kCS3Type, makeCS3},
        {kRZ30Type, makeRZ30},
        {CQVPeriphSony_Universal::kType, MakeDevice<CQVPeriphSony_Universal>},
        {CQVPeriphSonyHM662::kType, MakeDevice<CQVPeriphSonyHM662>},
        {CQVPeriphSony_V6::kType, MakeDevice<CQVPeriphSony_V6>},
        {CQVPeriphSony_V7::kType, MakeDevice<CQVPeriphSony_V7>},
        {CQVPeriphSonyVM772R::kType, MakeDevice<CQVPeriphSonyVM772R>},
        {CQVPeriphSonyVM772RSub::kType, MakeDevice<CQVPeriphSonyVM772RSub>, {}, CatalogueEntry::Hidden},
        {CQVPeriphSony_V5::kType, MakeDevice<CQVPeriphSony_V5>},
    };
    std::vector<TModelRule> rules{
        {BrandIndex::Sony, ModelEquals({"SONY CS3"}), makeCS3},
        {BrandIndex::Sony, ModelEquals({"SONY RZ30"}), makeRZ30},
        {BrandIndex::Sony, ModelEquals({"SNC-HM662"}), MakeDevice<CQVPeriphSonyHM662>},
        {BrandIndex::Sony, ModelEquals({"SNC-VM772R"}), MakeDevice<CQVPeriphSonyVM772R>},
        {BrandIndex::Sony, ModelHasCharacter(6, '6', "SNC"), MakeDevice<CQVPeriphSony_V6>, "Sony "},
        {BrandIndex::Sony, ModelHasCharacter(6, '7', "SNC"), MakeDevice<CQVPeriphSony_V7>, "Sony "},
        {BrandIndex::Sony, AnyModel(), MakeDevice<CQVPeriphSony_Universal>, "Sony "},
    };
    return {.types = std::move(types), .rules = std::move(rules)};
}
