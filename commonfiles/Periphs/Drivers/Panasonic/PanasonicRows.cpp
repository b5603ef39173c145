#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Panasonic/QVPeriphPanasonic.h"
#include "Periphs/Drivers/Panasonic/QVPeriphPanasonicWVSW458.h"

namespace
{

enum class Sizes
{
    R2,
    R3,
    R6,
    R7
};

TCapabilityList ListSizes(Sizes sizes)
{
    switch (sizes)
    {
    case Sizes::R2: return SizeList({"320x240", "640x480"});
    case Sizes::R3: return SizeList({"320x240", "640x480", "1280x960"});
    case Sizes::R6: return SizeList({"320x240", "640x480", "1280x960", "320x180", "640x360", "1280x720"});
    case Sizes::R7: return SizeList({"320x240", "640x480", "800x600", "1280x960", "320x180", "640x360", "1280x720"});
    }
    return {};
}

// The driver class of a model, and so the generation whose row it starts from. SF336 and SW458 are classes of their own.
enum class PanasonicDriver
{
    Vendor,
    BB,
    SF336,
    IPro,
    WV,
    SW458
};

// A model's row gives its type code, name, tested firmware and I/O; its extra how the streams, the PTZ and the sound differ
// from its generation's.
struct TPanasonicExtra
{
    PanasonicDriver driver;
    Sizes sizes = Sizes::R2;
    bool h264 = false;
    bool ptz = false;
    bool wvAudio = false;
    bool noRotations = false;
    bool noAudio = false;
};

constexpr PeriphType kNS202A = 0x010e0001;
constexpr PeriphType kNP240 = 0x010e0002;
constexpr PeriphType kNP304 = 0x010e0003;
constexpr PeriphType kBLC1 = 0x010e0004;
constexpr PeriphType kWVNW502S = 0x010e0007;
constexpr PeriphType kWVSP105 = 0x010e0008;
constexpr PeriphType kWVSP306 = 0x010e0009;
constexpr PeriphType kWVSW395 = 0x010e000a;
constexpr PeriphType kWVSW396 = 0x010e000b;
constexpr PeriphType kWVSW355 = 0x010e000d;
constexpr PeriphType kWVSC384 = 0x010e000e;
constexpr PeriphType kWVSC385 = 0x010e000f;

using TPanasonicRow = TModelRow<TPanasonicExtra>;

constexpr auto kVendor = PanasonicDriver::Vendor;
constexpr auto kBB = PanasonicDriver::BB;
constexpr auto kIPro = PanasonicDriver::IPro;
constexpr auto kWV = PanasonicDriver::WV;

const TPanasonicRow kModels[] = {
    {{.type = kNS202A, .name = "Panasonic NS202A"}, {.driver = kVendor, .sizes = Sizes::R2, .ptz = true}},
    {{.type = kNP240, .name = "Panasonic NP240"}, {kVendor, Sizes::R2}},
    {{.type = kNP304, .name = "Panasonic NP304"}, {kVendor, Sizes::R3}},
    {{.type = kBLC1, .name = "Panasonic BL-C1"}, {kBB, Sizes::R2}},
    {{.type = 0x010e0005, .name = "Panasonic NF302E"}, {kBB, Sizes::R3}},
    {{.type = CQVPeriphPanasonicSF336::kType, .name = "Panasonic WV-SF336"}, {PanasonicDriver::SF336, Sizes::R6}},
    {{.type = kWVNW502S, .name = "Panasonic WV-NW502S"}, {kIPro, Sizes::R3}},
    {{.type = kWVSP105, .name = "Panasonic WV-SP105", .testedFirmware = "1.81 - 2.01"},
     {.driver = kWV, .sizes = Sizes::R6, .h264 = true, .noRotations = true}},
    {{.type = kWVSP306, .name = "Panasonic WV-SP306", .io = {.inputs = 1, .outputs = 1}},
     {.driver = kIPro, .sizes = Sizes::R6, .noAudio = true}},
    {{.type = kWVSW395, .name = "Panasonic WV-SW395"},
     {.driver = kWV, .sizes = Sizes::R7, .h264 = true, .ptz = true, .wvAudio = true}},
    {{.type = kWVSW396, .name = "Panasonic WV-SW396"},
     {.driver = kWV, .sizes = Sizes::R7, .h264 = true, .ptz = true, .wvAudio = true}},
    {{.type = CQVPeriphPanasonicWVSW458::kType, .name = "Panasonic WV-SW458"},
     {.driver = PanasonicDriver::SW458, .h264 = true, .wvAudio = true}},
    {{.type = kWVSW355, .name = "Panasonic WV-SW355"},
     {.driver = kWV, .sizes = Sizes::R6, .h264 = true, .wvAudio = true, .noRotations = true}},
    {{.type = kWVSC384, .name = "Panasonic WV-SC384", .testedFirmware = "1.46 - 1.06 - 1.02"},
     {.driver = kWV, .sizes = Sizes::R6, .h264 = true, .ptz = true, .wvAudio = true, .noRotations = true}},
    {{.type = kWVSC385, .name = "Panasonic WV-SC385"},
     {.driver = kWV, .sizes = Sizes::R6, .h264 = true, .ptz = true, .wvAudio = true, .noRotations = true}},
};

// The first HTTP models: MJPEG on both streams at the default qualities and the vendor's rates, PTZ to a point, by steps, in a
// continuous move and to a position.
TDeviceModel DescribeVendor()
{
    TVideoCodecCaps mjpeg{.frameRates = {1, 2, 3, 5, 6, 10, 15, 30}};
    FillDefaultQualities(mjpeg.qualities);
    return {.type = CQVPeriphPanasonic::kType,
            .name = "Panasonic",
            .firstStream = {{kCodecMJPEG, mjpeg}},
            .secondStream = {{kCodecMJPEG, mjpeg}},
            .ptz = {.relative = true, .continuous = true, .absolute = true}};
}

// The i-PRO generation: the vendor's, with one second stream.
TDeviceModel DescribeIPro()
{
    TDeviceModel model = DescribeVendor();
    model.streamCounts = {2, 1};
    return model;
}

// The WV generation: the vendor's with one second stream, the default rotations and every rate.
TDeviceModel DescribeWV()
{
    TDeviceModel model = DescribeVendor();
    model.streamCounts = {2, 1};
    FillDefaultRotations(model.rotations);
    for (std::vector<TVideoCodecModel>* stream : {&model.firstStream, &model.secondStream})
    {
        TVideoCodecCaps& mjpeg = stream->front().caps;
        ClearCapabilityList(mjpeg.frameRates);
        FillFrameRates(mjpeg.frameRates, false);
    }
    return model;
}

TDeviceModel DescribeGeneration(PanasonicDriver driver)
{
    switch (driver)
    {
    case PanasonicDriver::Vendor:
    case PanasonicDriver::BB: return DescribeVendor();
    case PanasonicDriver::SF336:
    case PanasonicDriver::IPro: return DescribeIPro();
    case PanasonicDriver::WV:
    case PanasonicDriver::SW458: break;
    }
    return DescribeWV();
}

TDeviceModel Describe(const TPanasonicRow& row)
{
    TDeviceModel model = DescribeGeneration(row.extra.driver);
    model.type = row.model.type;
    model.name = row.model.name;
    model.testedFirmware = row.model.testedFirmware;
    const TPanasonicExtra& extra = row.extra;
    for (std::vector<TVideoCodecModel>* stream : {&model.firstStream, &model.secondStream})
    {
        if (extra.h264)
        {
            TVideoCodecCaps h264 = stream->front().caps;
            h264.frameRates = {1, 3, 5, 10, 12, 15, 20, 30};
            stream->push_back({kCodecH264, h264});
        }
        for (TVideoCodecModel& codec : *stream)
            codec.caps.resolutions = ListSizes(extra.sizes);
    }
    if (extra.ptz)
    {
        model.ptz.panTilt = true;
        model.ptz.zoom = true;
    }
    if (extra.wvAudio)
    {
        model.audioIn = {kCodecG711Mu, kCodecG726};
        model.audioOut = {kCodecG726};
    }
    if (extra.noRotations)
        model.rotations = {};
    if (extra.noAudio)
        model.audioIn = model.audioOut = {};
    model.io = row.model.io;
    if (extra.driver == PanasonicDriver::SW458)
    {
        // The fisheye offers the sizes of its first mode, and moves in steps and continuously; the driver gives each mode's.
        using Fisheye = CQVPeriphPanasonicWVSW458;
        for (int mode = Fisheye::kFirstMode; mode <= Fisheye::kQuadStreams; ++mode)
            model.displayModes.Add(mode);
        for (std::vector<TVideoCodecModel>* stream : {&model.firstStream, &model.secondStream})
        {
            for (TVideoCodecModel& codec : *stream)
                codec.caps.resolutions = Fisheye::GetModeResolutions(Fisheye::kFirstMode);
        }
        model.ptz = {.relative = true, .continuous = true};
    }
    return model;
}

DeviceMaker MakeRow(const TPanasonicRow& row)
{
    switch (row.extra.driver)
    {
    case PanasonicDriver::Vendor: return [&row] { return std::make_unique<CQVPeriphPanasonic>(Describe(row)); };
    case PanasonicDriver::BB: return [&row] { return std::make_unique<CQVPeriphPanasonicBB>(Describe(row)); };
    case PanasonicDriver::SF336: return MakeDevice<CQVPeriphPanasonicSF336>;
    case PanasonicDriver::IPro: return [&row] { return std::make_unique<CQVPeriphPanasonicIPro>(Describe(row)); };
    case PanasonicDriver::WV: return [&row] { return std::make_unique<CQVPeriphPanasonicWV>(Describe(row)); };
    case PanasonicDriver::SW458: break;
    }
    return MakeDevice<CQVPeriphPanasonicWVSW458>;
}

const TRowsByType kRows{kModels, MakeRow, "a Panasonic type code"};

} // namespace

TDeviceModel DescribePanasonicSF336()
{
    return Describe(kRows.Get(CQVPeriphPanasonicSF336::kType));
}

TDeviceModel DescribePanasonicSW458()
{
    return Describe(kRows.Get(CQVPeriphPanasonicWVSW458::kType));
}

TDriverRows ListPanasonicRows()
{
    constexpr auto panasonic = BrandIndex::Panasonic;
    return kRows.List({
        {panasonic, ModelEquals({"NS202A"}), kRows.Maker(kNS202A)},
        {panasonic, ModelEquals({"NP240"}), kRows.Maker(kNP240)},
        {panasonic, ModelEquals({"NP304"}), kRows.Maker(kNP304)},
        {panasonic, ModelEquals({"BB-NWC111"}), kRows.Maker(kBLC1)},
        {panasonic, ModelEquals({"SF336"}), kRows.Maker(CQVPeriphPanasonicSF336::kType)},
        {panasonic, ModelEquals({"NW502S"}), kRows.Maker(kWVNW502S)},
        {panasonic, ModelEquals({"SP105"}), kRows.Maker(kWVSP105)},
        {panasonic, ModelEquals({"SP306"}), kRows.Maker(kWVSP306)},
        {panasonic, ModelEquals({"SW395"}), kRows.Maker(kWVSW395)},
        {panasonic, ModelEquals({"SW396"}), kRows.Maker(kWVSW396)},
        {panasonic, ModelEquals({"SW458"}), kRows.Maker(CQVPeriphPanasonicWVSW458::kType)},
        {panasonic, ModelEquals({"SW355"}), kRows.Maker(kWVSW355)},
        {panasonic, ModelEquals({"SC384"}), kRows.Maker(kWVSC384)},
        {panasonic, ModelEquals({"SC385"}), kRows.Maker(kWVSC385)},
    });
}
