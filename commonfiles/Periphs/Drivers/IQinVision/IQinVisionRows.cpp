#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/IQinVision/QVPeriphIQ.h"

namespace
{

constexpr TIQGeneration kBase{};
constexpr TIQGeneration kIQ511{.downscales = std::array<std::string_view, 3>{"1280x1024", "320x256", "160x128"}};
constexpr TIQGeneration kIQ852{.downscales = std::array<std::string_view, 3>{"1600x1200", "400x296", "200x144"}};
constexpr TIQGeneration kGeneration04xx{.takesRotation = false};
constexpr TIQGeneration kGeneration73xx{.streamsH264 = true};

struct TIQModel
{
    PeriphType type;
    std::string_view model; // as the camera announces it, and the second text that a few also announce
    std::string_view alias;
    const TIQGeneration& generation;
};

const TIQModel kModels[] = {
    {0x01090001, "IQeye511", {}, kIQ511},           {0x01090002, "IQeye852", {}, kIQ852},
    {0x01090003, "IQeye041S", {}, kGeneration04xx}, {0x01090004, "IQeyeD41S", "IQeyeD41V", kGeneration04xx},
    {0x01090005, "IQeye040S", {}, kGeneration04xx}, {0x01090006, "IQeyeD40S", "IQeyeD40V", kGeneration04xx},
    {0x01090007, "IQeye042S", {}, kGeneration04xx}, {0x01090008, "IQeyeD42S", "IQeyeD42V", kGeneration04xx},
    {0x01090009, "IQeyeM32N", {}, kGeneration73xx}, {0x0109000a, "IQeyeM31N", {}, kGeneration73xx},
    {0x0109000b, "IQeye031S", {}, kGeneration73xx}, {0x0109000c, "IQeyeD31S", "IQeyeD31V", kGeneration73xx},
    {0x0109000d, "IQeye032S", {}, kGeneration73xx}, {0x0109000e, "IQeyeD32S", "IQeyeD32V", kGeneration73xx},
};

TCapabilityList GetSizes(const TIQGeneration& generation)
{
    if (&generation == &kIQ511)
        return SortedSizeList({"1280x1024", "640x512", "320x256", "160x128"});
    if (&generation == &kIQ852)
        return SortedSizeList({"1600x1200", "800x600", "400x296", "200x144"});
    return GenericVendorSizes();
}

// MJPEG on every camera; H.264 at the rates that its encoder knows on the generations that have it.
TDeviceModel Describe(PeriphType type, std::string name, const TIQGeneration& generation)
{
    const TVideoCodecCaps mjpeg{
        .resolutions = GetSizes(generation), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    std::vector<TVideoCodecModel> codecs{{kCodecMJPEG, mjpeg}};
    if (generation.streamsH264)
        codecs.push_back({kCodecH264, {.resolutions = mjpeg.resolutions, .frameRates = {1, 2, 3, 4, 5, 8, 10, 15, 30}}});
    return {.type = type,
            .name = std::move(name),
            .rotations = generation.takesRotation ? TCapabilityList{0, 180} : TCapabilityList{},
            .firstStream = codecs,
            .secondStream = codecs};
}

DeviceMaker Camera(PeriphType type, std::string name, const TIQGeneration& generation)
{
    return [type, name, &generation] { return std::make_unique<CQVPeriphIQ>(Describe(type, name, generation), generation); };
}

} // namespace

TDriverRows ListIQinVisionRows()
{
    TDriverRows rows{.types = {{0x01090000, Camera(0x01090000, "IQinVision", kBase)}}};
    for (const TIQModel& model : kModels)
    {
        const DeviceMaker make = Camera(model.type, "IQinVision " + std::string(model.model), model.generation);
        rows.types.push_back({model.type, make});
        std::vector<std::string_view> texts{model.model};
        if (!model.alias.empty())
            texts.push_back(model.alias);
        rows.rules.push_back({BrandIndex::IQinVision, ModelEquals(texts), make});
    }
    return rows;
}
