#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Vivotek/QVPeriphVivotek.h"

namespace
{

constexpr PeriphType kVivotek6000 = 0x01060001;
constexpr PeriphType kVivotek7000 = 0x01060002;
constexpr PeriphType kVivotek8000 = 0x01060003;
constexpr PeriphType kVS8801Child = 0x01060007;
constexpr PeriphType kVS8401Child = 0x0106000a;
constexpr PeriphType kFE8173 = 0x0106000f;
constexpr PeriphType kUniversal = 0x01060010;
constexpr PeriphType kFE8181 = 0x01060011;
constexpr PeriphType kVS8801 = 0x02030001;
constexpr PeriphType kVS8401 = 0x02030002;
constexpr PeriphType kUniversalServer = 0x02030003;
constexpr PeriphType kDLink3420 = 0x01050001;
constexpr PeriphType kDLink6111 = 0x01050005;
constexpr PeriphType kDLink5220B = 0x01050006;
constexpr PeriphType kDCS6112 = 0x01050007;
constexpr PeriphType kDCS7110 = 0x0105000b;
constexpr PeriphType kDCS6113 = 0x01050010;

// The fisheye models cut their picture in one of five ways.
const TCapabilityList kDewarpModes{42, 43, 44, 45, 46};

enum class VivotekSeries
{
    S6000,
    S7000,
    S8000,
    Server // of 8000 channels
};

struct TVivotekExtra
{
    VivotekSeries series = VivotekSeries::S8000;
    Vivotek8000PathStyle style = Vivotek8000PathStyle::Camera;
    bool lendsToGeneric = false; // made as the generic 8000 driver with the row's capabilities
    PeriphType channelType = 0;  // of a server: the row of its channels
};

using TVivotekRow = TModelRow<TVivotekExtra>;

constexpr TVivotekExtra k6000{.series = VivotekSeries::S6000};
constexpr TVivotekExtra k7000{.series = VivotekSeries::S7000};
constexpr TVivotekExtra kTemplate{.lendsToGeneric = true};

constexpr TVivotekExtra ServerOf(PeriphType channel)
{
    return {.series = VivotekSeries::Server, .channelType = channel};
}

const TVivotekRow kModels[] = {
    {{.type = kVivotek6000, .name = "Vivotek (6000 serie)"}, k6000},
    {{.type = kVivotek7000, .name = "Vivotek (7000 serie)"}, k7000},
    {{.type = kVivotek8000, .name = "Vivotek 8000"}},
    {{.type = kVS8801Child, .name = "Vivotek VS8801 channel"},
     {.style = Vivotek8000PathStyle::VS8801Channel, .lendsToGeneric = true}},
    {{.type = kVS8401Child, .name = "Vivotek VS8401 channel"},
     {.style = Vivotek8000PathStyle::VS8401Channel, .lendsToGeneric = true}},
    {{.type = kFE8173, .name = "Vivotek FE8173", .displayModes = kDewarpModes}},
    {{.type = kUniversal, .name = "Vivotek"}},
    {{.type = kFE8181, .name = "Vivotek FE8181", .displayModes = kDewarpModes}},
    {{.type = kVS8801, .name = "Vivotek VS8801", .channelCount = 8}, ServerOf(kVS8801Child)},
    {{.type = kVS8401, .name = "Vivotek VS8401", .channelCount = 4}, ServerOf(kVS8401Child)},
    {{.type = kUniversalServer, .name = "Vivotek video server", .channelCount = 4}, ServerOf(kVivotek8000)},
    {{.type = kDLink3420, .name = "D-Link DCS-3420"}, k6000},
    {{.type = kDLink6111, .name = "D-Link DCS-6111"}, k7000},
    {{.type = kDLink5220B, .name = "D-Link DCS-5220B"}, k7000},
    {{.type = kDCS6112, .name = "D-Link DCS-6112"}},
    {{.type = kDCS7110, .name = "D-Link DCS-7110"}},
    {{.type = kDCS6113, .name = "D-Link DCS-6113"}},
    {{.type = 0x01060004, .name = "Vivotek FD8134"}, kTemplate},
    {{.type = 0x01060005, .name = "Vivotek FD8161"}, kTemplate},
    {{.type = 0x01060006, .name = "Vivotek FD8361"}, kTemplate},
    {{.type = 0x01060008, .name = "Vivotek FE8171", .displayModes = kDewarpModes}, kTemplate},
    {{.type = 0x01060009, .name = "Vivotek SD8362"}, kTemplate},
    {{.type = 0x0106000b, .name = "Vivotek MD7560"}, kTemplate},
    {{.type = 0x0106000c, .name = "Vivotek FD8136"}, kTemplate},
    {{.type = 0x0106000d, .name = "Vivotek FD8151"}, kTemplate},
    {{.type = 0x0106000e, .name = "Vivotek FD8162"}, kTemplate},
};

DeviceMaker MakeRow(const TVivotekRow& row);

// A row that lends its capabilities, a template or a channel, is made as the generic 8000 camera, which takes them.
TRowEntry EntryOf(const TVivotekRow& row)
{
    if (row.extra.lendsToGeneric)
        return {.catalogue = CatalogueEntry::Hidden, .lendsTo = kVivotek8000};
    return {};
}

const TRowsByType kRows{kModels, MakeRow, "a Vivotek type code", EntryOf};

// Each series offers what its requests set. The 7000's rates and bit rates are the camera's own steps; the 6000's encoder
// request knows two sizes and its rate steps, and its tunnel brings JPEG only.
TDeviceModel Describe(const TVivotekRow& row)
{
    TDeviceModel model = row.model;
    model.rotations = {0, 180};
    switch (row.extra.series)
    {
    case VivotekSeries::S6000: {
        const TVideoCodecCaps mjpeg{.resolutions = SizeList({"704x576", "352x288"}),
                                    .qualities = kVendorQualities,
                                    .frameRates = {1, 2, 3, 5, 10, 15, 20, 25}};
        model.firstStream = model.secondStream = {{kCodecMJPEG, mjpeg}};
        break;
    }
    case VivotekSeries::S7000: {
        const TCapabilityList rates{1, 2, 3, 5, 10, 15, 20, 25, 30};
        const TVideoCodecCaps mjpeg{.resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = rates};
        const TVideoCodecCaps mpeg4 =
            EncoderCaps(mjpeg, {.cbrBitRates = {32, 64, 128, 256, 512, 768, 1024, 1280, 1536, 2048, 4096}, .gov = false});
        model.firstStream = {{kCodecMJPEG, mjpeg}, {kCodecMPEG4, mpeg4}};
        break;
    }
    case VivotekSeries::S8000:
    case VivotekSeries::Server: {
        const TVideoCodecCaps mjpeg = GenericVendorCaps();
        model.streamCounts = {2, 2};
        model.firstStream = model.secondStream =
            MjpegAndEncoded(mjpeg, EncoderCaps(mjpeg, {.cbrBitRates = {512, 1024, 2048, 4096}, .cbrPriority = true}));
        model.sipAudio = true;
        break;
    }
    }
    return model;
}

const DeviceFactory& GetChannelFactory();

// A channel of the universal server is the generic 8000 camera, made as a channel.
DeviceMaker MakeSeries(const TVivotekRow& row, bool channel)
{
    switch (row.extra.series)
    {
    case VivotekSeries::S6000: return [&row] { return std::make_unique<CQVPeriphVivotek6000>(Describe(row)); };
    case VivotekSeries::S7000: return [&row] { return std::make_unique<CQVPeriphVivotek7000>(Describe(row)); };
    case VivotekSeries::S8000:
        return [&row, channel] { return std::make_unique<CQVPeriphVivotek8000>(Describe(row), row.extra.style, channel); };
    case VivotekSeries::Server: break;
    }
    const DeviceMaker makeChannel = MakeSeries(kRows.Get(row.extra.channelType), row.extra.channelType == kVivotek8000);
    return
        [&row, makeChannel] { return std::make_unique<CQVPeriphVivotekServer>(Describe(row), makeChannel, GetChannelFactory()); };
}

DeviceMaker MakeRow(const TVivotekRow& row)
{
    return MakeSeries(row, false);
}

// Two of the stored codes of the channels are, to the server-wide factory, template cameras; the third is a camera.
const DeviceFactory& GetChannelFactory()
{
    static const DeviceFactory factory({{kVS8401Child, kRows.Maker(kVS8401Child)},
                                        {kVS8801Child, kRows.Maker(kVS8801Child)},
                                        {kVivotek8000, MakeSeries(kRows.Get(kVivotek8000), true)}},
                                       {});
    return factory;
}

} // namespace

TDriverRows ListVivotekRows()
{
    constexpr auto vivotek = BrandIndex::Vivotek;
    constexpr auto dlink = BrandIndex::DLink;
    return kRows.List({
        {vivotek, ModelEquals({"FE8173"}), kRows.Maker(kFE8173)},
        {vivotek, ModelEquals({"FE8181", "FE8181V"}), kRows.Maker(kFE8181)},
        {vivotek, ModelHasCharacter(2, '6'), kRows.Maker(kVivotek6000)},
        {vivotek, ModelHasCharacter(2, '7'), kRows.Maker(kVivotek7000)},
        {vivotek, ModelBeginsWith({"VS8"}), kRows.Maker(kUniversalServer)},
        {vivotek, ModelHasCharacter(2, '8'), kRows.Maker(kUniversal)},
        {dlink, ModelEquals({"FD7142"}), kRows.Maker(kDLink6111)},
        {dlink, ModelEquals({"IP61x7"}), kRows.Maker(kDLink3420)},
        {dlink, ModelEquals({"DCS-6112"}), kRows.Maker(kDCS6112)},
        {dlink, ModelEquals({"DCS-7110"}), kRows.Maker(kDCS7110)},
        {dlink, ModelEquals({"DCS-6113"}), kRows.Maker(kDCS6113)},
    });
}
