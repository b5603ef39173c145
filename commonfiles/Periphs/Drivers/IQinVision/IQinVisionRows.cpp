#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/IQinVision/QVPeriphIQ.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr TIQGeneration kBase{};
constexpr TIQGeneration kIQ511{.downscales = std::array<std::string_view, 3>{"1280x1024", "320x256", "160x128"}};
constexpr TIQGeneration kIQ852{.downscales = std::array<std::string_view, 3>{"1600x1200", "400x296", "200x144"}};
constexpr TIQGeneration kGeneration04xx{.takesRotation = false};
constexpr TIQGeneration kGeneration73xx{.streamsH264 = true};

struct TIQExtra
{
    const TIQGeneration* generation;
};

constexpr PeriphType kIQeye511 = 0x01090001;
constexpr PeriphType kIQeye852 = 0x01090002;
constexpr PeriphType kIQeye041S = 0x01090003;
constexpr PeriphType kIQeyeD41S = 0x01090004;
constexpr PeriphType kIQeye040S = 0x01090005;
constexpr PeriphType kIQeyeD40S = 0x01090006;
constexpr PeriphType kIQeye042S = 0x01090007;
constexpr PeriphType kIQeyeD42S = 0x01090008;
constexpr PeriphType kIQeyeM32N = 0x01090009;
constexpr PeriphType kIQeyeM31N = 0x0109000a;
constexpr PeriphType kIQeye031S = 0x0109000b;
constexpr PeriphType kIQeyeD31S = 0x0109000c;
constexpr PeriphType kIQeye032S = 0x0109000d;
constexpr PeriphType kIQeyeD32S = 0x0109000e;

using TIQRow = TModelRow<TIQExtra>;

const TIQRow kModels[] = {
    {{.type = 0x01090000, .name = "IQinVision"}, {&kBase}},
    {{.type = kIQeye511, .name = "IQinVision IQeye511"}, {&kIQ511}},
    {{.type = kIQeye852, .name = "IQinVision IQeye852"}, {&kIQ852}},
    {{.type = kIQeye041S, .name = "IQinVision IQeye041S"}, {&kGeneration04xx}},
    {{.type = kIQeyeD41S, .name = "IQinVision IQeyeD41S"}, {&kGeneration04xx}},
    {{.type = kIQeye040S, .name = "IQinVision IQeye040S"}, {&kGeneration04xx}},
    {{.type = kIQeyeD40S, .name = "IQinVision IQeyeD40S"}, {&kGeneration04xx}},
    {{.type = kIQeye042S, .name = "IQinVision IQeye042S"}, {&kGeneration04xx}},
    {{.type = kIQeyeD42S, .name = "IQinVision IQeyeD42S"}, {&kGeneration04xx}},
    {{.type = kIQeyeM32N, .name = "IQinVision IQeyeM32N"}, {&kGeneration73xx}},
    {{.type = kIQeyeM31N, .name = "IQinVision IQeyeM31N"}, {&kGeneration73xx}},
    {{.type = kIQeye031S, .name = "IQinVision IQeye031S"}, {&kGeneration73xx}},
    {{.type = kIQeyeD31S, .name = "IQinVision IQeyeD31S"}, {&kGeneration73xx}},
    {{.type = kIQeye032S, .name = "IQinVision IQeye032S"}, {&kGeneration73xx}},
    {{.type = kIQeyeD32S, .name = "IQinVision IQeyeD32S"}, {&kGeneration73xx}},
};

TCapabilityList GetSizes(const TIQGeneration& generation)
{
    if (&generation == &kIQ511)
        return SizeList({"1280x1024", "640x512", "320x256", "160x128"});
    if (&generation == &kIQ852)
        return SizeList({"1600x1200", "800x600", "400x296", "200x144"});
    return GenericVendorSizes();
}

// MJPEG on every camera; H.264 at the rates that its encoder knows on the generations that have it.
TDeviceModel Describe(const TIQRow& row)
{
    const TIQGeneration& generation = *row.extra.generation;
    const TVideoCodecCaps mjpeg = VendorCaps(GetSizes(generation));
    std::vector<TVideoCodecModel> codecs{{kCodecMJPEG, mjpeg}};
    if (generation.streamsH264)
        codecs.push_back({kCodecH264, {.resolutions = mjpeg.resolutions, .frameRates = {1, 2, 3, 4, 5, 8, 10, 15, 30}}});
    TDeviceModel model = row.model;
    model.rotations = generation.takesRotation ? TCapabilityList{0, 180} : TCapabilityList{};
    model.firstStream = model.secondStream = codecs;
    return model;
}

DeviceMaker MakeRow(const TIQRow& row)
{
    return [&row] { return std::make_unique<CQVPeriphIQ>(Describe(row), *row.extra.generation); };
}

const TRowsByType kRows{kModels, MakeRow, "an IQinVision type code"};

} // namespace

TDriverRows ListIQinVisionRows()
{
    constexpr auto iq = BrandIndex::IQinVision;
    return kRows.List({
        {iq, ModelEquals({"IQeye511"}), kRows.Maker(kIQeye511)},
        {iq, ModelEquals({"IQeye852"}), kRows.Maker(kIQeye852)},
        {iq, ModelEquals({"IQeye041S"}), kRows.Maker(kIQeye041S)},
        {iq, ModelEquals({"IQeyeD41S", "IQeyeD41V"}), kRows.Maker(kIQeyeD41S)},
        {iq, ModelEquals({"IQeye040S"}), kRows.Maker(kIQeye040S)},
        {iq, ModelEquals({"IQeyeD40S", "IQeyeD40V"}), kRows.Maker(kIQeyeD40S)},
        {iq, ModelEquals({"IQeye042S"}), kRows.Maker(kIQeye042S)},
        {iq, ModelEquals({"IQeyeD42S", "IQeyeD42V"}), kRows.Maker(kIQeyeD42S)},
        {iq, ModelEquals({"IQeyeM32N"}), kRows.Maker(kIQeyeM32N)},
        {iq, ModelEquals({"IQeyeM31N"}), kRows.Maker(kIQeyeM31N)},
        {iq, ModelEquals({"IQeye031S"}), kRows.Maker(kIQeye031S)},
        {iq, ModelEquals({"IQeyeD31S", "IQeyeD31V"}), kRows.Maker(kIQeyeD31S)},
        {iq, ModelEquals({"IQeye032S"}), kRows.Maker(kIQeye032S)},
        {iq, ModelEquals({"IQeyeD32S", "IQeyeD32V"}), kRows.Maker(kIQeyeD32S)},
    });
}
