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

using TIQRow = TModelRow<TIQExtra>;

const TIQRow kModels[] = {
    {{.type = 0x01090000, .name = "IQinVision"}, {&kBase}},
    {{.type = 0x01090001, .name = "IQinVision IQeye511"}, {&kIQ511}},
    {{.type = 0x01090002, .name = "IQinVision IQeye852"}, {&kIQ852}},
    {{.type = 0x01090003, .name = "IQinVision IQeye041S"}, {&kGeneration04xx}},
    {{.type = 0x01090004, .name = "IQinVision IQeyeD41S"}, {&kGeneration04xx}},
    {{.type = 0x01090005, .name = "IQinVision IQeye040S"}, {&kGeneration04xx}},
    {{.type = 0x01090006, .name = "IQinVision IQeyeD40S"}, {&kGeneration04xx}},
    {{.type = 0x01090007, .name = "IQinVision IQeye042S"}, {&kGeneration04xx}},
    {{.type = 0x01090008, .name = "IQinVision IQeyeD42S"}, {&kGeneration04xx}},
    {{.type = 0x01090009, .name = "IQinVision IQeyeM32N"}, {&kGeneration73xx}},
    {{.type = 0x0109000a, .name = "IQinVision IQeyeM31N"}, {&kGeneration73xx}},
    {{.type = 0x0109000b, .name = "IQinVision IQeye031S"}, {&kGeneration73xx}},
    {{.type = 0x0109000c, .name = "IQinVision IQeyeD31S"}, {&kGeneration73xx}},
    {{.type = 0x0109000d, .name = "IQinVision IQeye032S"}, {&kGeneration73xx}},
    {{.type = 0x0109000e, .name = "IQinVision IQeyeD32S"}, {&kGeneration73xx}},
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
    const TVideoCodecCaps mjpeg{
        .resolutions = GetSizes(generation), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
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
    TDriverRows rows{.types = kRows.Types()};
    constexpr auto iq = BrandIndex::IQinVision;
    rows.rules = {
        {iq, ModelEquals({"IQeye511"}), kRows.Maker(0x01090001)},
        {iq, ModelEquals({"IQeye852"}), kRows.Maker(0x01090002)},
        {iq, ModelEquals({"IQeye041S"}), kRows.Maker(0x01090003)},
        {iq, ModelEquals({"IQeyeD41S", "IQeyeD41V"}), kRows.Maker(0x01090004)},
        {iq, ModelEquals({"IQeye040S"}), kRows.Maker(0x01090005)},
        {iq, ModelEquals({"IQeyeD40S", "IQeyeD40V"}), kRows.Maker(0x01090006)},
        {iq, ModelEquals({"IQeye042S"}), kRows.Maker(0x01090007)},
        {iq, ModelEquals({"IQeyeD42S", "IQeyeD42V"}), kRows.Maker(0x01090008)},
        {iq, ModelEquals({"IQeyeM32N"}), kRows.Maker(0x01090009)},
        {iq, ModelEquals({"IQeyeM31N"}), kRows.Maker(0x0109000a)},
        {iq, ModelEquals({"IQeye031S"}), kRows.Maker(0x0109000b)},
        {iq, ModelEquals({"IQeyeD31S", "IQeyeD31V"}), kRows.Maker(0x0109000c)},
        {iq, ModelEquals({"IQeye032S"}), kRows.Maker(0x0109000d)},
        {iq, ModelEquals({"IQeyeD32S", "IQeyeD32V"}), kRows.Maker(0x0109000e)},
    };
    return rows;
}
