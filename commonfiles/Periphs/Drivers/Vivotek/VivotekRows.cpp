#include "Periphs/DeviceFactory.h"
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

// The 8000 cameras offered as the generic 8000 driver with their own capabilities.
const TDeviceModelChanges kTemplateCameras[] = {
    {.type = 0x01060004, .name = "Vivotek FD8134"}, {.type = 0x01060005, .name = "Vivotek FD8161"},
    {.type = 0x01060006, .name = "Vivotek FD8361"}, {.type = 0x01060008, .name = "Vivotek FE8171", .displayModes = kDewarpModes},
    {.type = 0x01060009, .name = "Vivotek SD8362"}, {.type = 0x0106000b, .name = "Vivotek MD7560"},
    {.type = 0x0106000c, .name = "Vivotek FD8136"}, {.type = 0x0106000d, .name = "Vivotek FD8151"},
    {.type = 0x0106000e, .name = "Vivotek FD8162"},
};

TDeviceModel Describe8000()
{
    const TVideoCodecCaps mjpeg{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    const TVideoCodecCaps coded = EncoderCaps(mjpeg, {.cbrBitRates = {512, 1024, 2048, 4096}, .cbrPriority = true});
    const std::vector<TVideoCodecModel> codecs{{kCodecMJPEG, mjpeg}, {kCodecMPEG4, coded}, {kCodecH264, coded}};
    return {.type = kVivotek8000,
            .name = "Vivotek 8000",
            .streamCounts = {2, 2},
            .rotations = {0, 180},
            .firstStream = codecs,
            .secondStream = codecs,
            .sipAudio = true};
}

// The rates and bit rates are the camera's own steps.
TDeviceModel Describe7000()
{
    const TCapabilityList rates{1, 2, 3, 5, 10, 15, 20, 25, 30};
    const TVideoCodecCaps mjpeg{.resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = rates};
    const TVideoCodecCaps mpeg4 =
        EncoderCaps(mjpeg, {.cbrBitRates = {32, 64, 128, 256, 512, 768, 1024, 1280, 1536, 2048, 4096}, .gov = false});
    return {.type = kVivotek7000,
            .name = "Vivotek (7000 serie)",
            .streamCounts = {1, 1},
            .rotations = {0, 180},
            .firstStream = {{kCodecMJPEG, mjpeg}, {kCodecMPEG4, mpeg4}}};
}

// The encoder request knows two sizes and the camera's own rate steps; the tunnel brings JPEG only.
DeviceMaker Camera6000(PeriphType type, std::string name)
{
    return [type, name] {
        const TVideoCodecCaps mjpeg{.resolutions = SizeList({"704x576", "352x288"}),
                                    .qualities = kVendorQualities,
                                    .frameRates = {1, 2, 3, 5, 10, 15, 20, 25}};
        return std::make_unique<CQVPeriphVivotek6000>(TDeviceModel{.type = type,
                                                                   .name = name,
                                                                   .rotations = {0, 180},
                                                                   .firstStream = {{kCodecMJPEG, mjpeg}},
                                                                   .secondStream = {{kCodecMJPEG, mjpeg}}});
    };
}

DeviceMaker Camera8000(TDeviceModelChanges changes, Vivotek8000PathStyle style = Vivotek8000PathStyle::Camera,
                       bool channel = false)
{
    return [=] { return std::make_unique<CQVPeriphVivotek8000>(DeriveModel(Describe8000(), changes), style, channel); };
}

DeviceMaker Camera7000(PeriphType type, std::string name)
{
    return [type, name] {
        return std::make_unique<CQVPeriphVivotek7000>(DeriveModel(Describe7000(), {.type = type, .name = name}));
    };
}

DeviceMaker VS8401Channel()
{
    return Camera8000({.type = kVS8401Child, .name = "Vivotek VS8401 channel"}, Vivotek8000PathStyle::VS8401Channel);
}

DeviceMaker VS8801Channel()
{
    return Camera8000({.type = kVS8801Child, .name = "Vivotek VS8801 channel"}, Vivotek8000PathStyle::VS8801Channel);
}

DeviceMaker UniversalServerChannel()
{
    return Camera8000({.type = kVivotek8000}, Vivotek8000PathStyle::Camera, true);
}

// Two of the stored codes of the channels are, to the server-wide factory, template cameras; the third is a camera.
const DeviceFactory& GetChannelFactory()
{
    static const DeviceFactory factory(
        {{kVS8401Child, VS8401Channel()}, {kVS8801Child, VS8801Channel()}, {kVivotek8000, UniversalServerChannel()}}, {});
    return factory;
}

DeviceMaker Server(PeriphType type, std::string name, int channels, DeviceMaker makeChannel)
{
    return [=] {
        return std::make_unique<CQVPeriphVivotekServer>(
            DeriveModel(Describe8000(), {.type = type, .name = name, .channelCount = channels}), makeChannel,
            GetChannelFactory());
    };
}

} // namespace

TDriverRows ListVivotekRows()
{
    const DeviceMaker generic = Camera8000({.type = kVivotek8000});
    const DeviceMaker vs8401Channel = VS8401Channel();
    const DeviceMaker vs8801Channel = VS8801Channel();
    const DeviceMaker fe8173 = Camera8000({.type = kFE8173, .name = "Vivotek FE8173", .displayModes = kDewarpModes});
    const DeviceMaker fe8181 = Camera8000({.type = kFE8181, .name = "Vivotek FE8181", .displayModes = kDewarpModes});
    const DeviceMaker universal = Camera8000({.type = kUniversal, .name = "Vivotek"});
    const DeviceMaker universalServer = Server(kUniversalServer, "Vivotek video server", 4, UniversalServerChannel());
    const DeviceMaker vivotek6000 = Camera6000(kVivotek6000, "Vivotek (6000 serie)");
    const DeviceMaker dlink3420 = Camera6000(kDLink3420, "D-Link DCS-3420");
    const DeviceMaker vivotek7000 = Camera7000(kVivotek7000, "Vivotek (7000 serie)");
    const DeviceMaker dlink6111 = Camera7000(kDLink6111, "D-Link DCS-6111");
    const DeviceMaker dcs6112 = Camera8000({.type = kDCS6112, .name = "D-Link DCS-6112"});
    const DeviceMaker dcs7110 = Camera8000({.type = kDCS7110, .name = "D-Link DCS-7110"});
    const DeviceMaker dcs6113 = Camera8000({.type = kDCS6113, .name = "D-Link DCS-6113"});

    TDriverRows rows{
        .types =
            {
                {kVivotek6000, vivotek6000},
                {kVivotek7000, vivotek7000},
                {kVivotek8000, generic},
                {kVS8801Child, generic, vs8801Channel, CatalogueEntry::Hidden},
                {kVS8401Child, generic, vs8401Channel, CatalogueEntry::Hidden},
                {kFE8173, fe8173},
                {kUniversal, universal},
                {kFE8181, fe8181},
                {kVS8801, Server(kVS8801, "Vivotek VS8801", 8, vs8801Channel)},
                {kVS8401, Server(kVS8401, "Vivotek VS8401", 4, vs8401Channel)},
                {kUniversalServer, universalServer},
                {kDLink3420, dlink3420},
                {kDLink6111, dlink6111},
                {kDLink5220B, Camera7000(kDLink5220B, "D-Link DCS-5220B")},
                {kDCS6112, dcs6112},
                {kDCS7110, dcs7110},
                {kDCS6113, dcs6113},
            },
        .rules =
            {
                {BrandIndex::Vivotek, ModelEquals({"FE8173"}), fe8173},
                {BrandIndex::Vivotek, ModelEquals({"FE8181", "FE8181V"}), fe8181},
                {BrandIndex::Vivotek, ModelHasCharacter(2, '6'), vivotek6000},
                {BrandIndex::Vivotek, ModelHasCharacter(2, '7'), vivotek7000},
                {BrandIndex::Vivotek, ModelBeginsWith({"VS8"}), universalServer},
                {BrandIndex::Vivotek, ModelHasCharacter(2, '8'), universal},
                {BrandIndex::DLink, ModelEquals({"FD7142"}), dlink6111},
                {BrandIndex::DLink, ModelEquals({"IP61x7"}), dlink3420},
                {BrandIndex::DLink, ModelEquals({"DCS-6112"}), dcs6112},
                {BrandIndex::DLink, ModelEquals({"DCS-7110"}), dcs7110},
                {BrandIndex::DLink, ModelEquals({"DCS-6113"}), dcs6113},
            },
    };
    for (const TDeviceModelChanges& model : kTemplateCameras)
        rows.types.push_back({model.type, generic, Camera8000(model), CatalogueEntry::Hidden});
    return rows;
}
