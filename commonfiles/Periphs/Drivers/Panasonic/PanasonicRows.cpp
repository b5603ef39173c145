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

// A model changes its generation's row: its model gives the type code, the name, the tested firmware and the I/O, and its extra
// how the streams, the PTZ and the sound differ.
struct TPanasonicExtra
{
    Sizes sizes;
    bool h264 = false;
    bool ptz = false;
    bool wvAudio = false;
    bool noRotations = false;
    bool noAudio = false;
};

using TPanasonicRow = TModelRow<TPanasonicExtra>;

TDeviceModel Apply(TDeviceModel row, const TPanasonicRow& model)
{
    row.type = model.model.type;
    row.name = model.model.name;
    row.testedFirmware = model.model.testedFirmware;
    const TPanasonicExtra& extra = model.extra;
    for (std::vector<TVideoCodecModel>* stream : {&row.firstStream, &row.secondStream})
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
        row.ptz.panTilt = true;
        row.ptz.zoom = true;
    }
    if (extra.wvAudio)
    {
        row.audioIn = {kCodecG711Mu, kCodecG726};
        row.audioOut = {kCodecG726};
    }
    if (extra.noRotations)
        row.rotations = {};
    if (extra.noAudio)
        row.audioIn = row.audioOut = {};
    row.io = model.model.io;
    return row;
}

template <class Driver>
TTypeRow MakeRow(const TPanasonicRow& model, TDeviceModel (*generation)())
{
    return {model.model.type, [model, generation] { return std::make_unique<Driver>(Apply(generation(), model)); }};
}

const TPanasonicRow kNS202A{{.type = 0x010e0001, .name = "Panasonic NS202A"}, {.sizes = Sizes::R2, .ptz = true}};
const TPanasonicRow kNP240{{.type = 0x010e0002, .name = "Panasonic NP240"}, {.sizes = Sizes::R2}};
const TPanasonicRow kNP304{{.type = 0x010e0003, .name = "Panasonic NP304"}, {.sizes = Sizes::R3}};
const TPanasonicRow kBLC1{{.type = 0x010e0004, .name = "Panasonic BL-C1"}, {.sizes = Sizes::R2}};
const TPanasonicRow kNF302E{{.type = 0x010e0005, .name = "Panasonic NF302E"}, {.sizes = Sizes::R3}};
const TPanasonicRow kNW502S{{.type = 0x010e0007, .name = "Panasonic WV-NW502S"}, {.sizes = Sizes::R3}};
const TPanasonicRow kSP105{{.type = 0x010e0008, .name = "Panasonic WV-SP105", .testedFirmware = "1.81 - 2.01"},
                           {.sizes = Sizes::R6, .h264 = true, .noRotations = true}};
const TPanasonicRow kSP306{{.type = 0x010e0009, .name = "Panasonic WV-SP306", .io = {.inputs = 1, .outputs = 1}},
                           {.sizes = Sizes::R6, .noAudio = true}};
const TPanasonicRow kSW395{{.type = 0x010e000a, .name = "Panasonic WV-SW395"},
                           {.sizes = Sizes::R7, .h264 = true, .ptz = true, .wvAudio = true}};
const TPanasonicRow kSW396{{.type = 0x010e000b, .name = "Panasonic WV-SW396"},
                           {.sizes = Sizes::R7, .h264 = true, .ptz = true, .wvAudio = true}};
const TPanasonicRow kSW355{{.type = 0x010e000d, .name = "Panasonic WV-SW355"},
                           {.sizes = Sizes::R6, .h264 = true, .wvAudio = true, .noRotations = true}};
const TPanasonicRow kSC384{{.type = 0x010e000e, .name = "Panasonic WV-SC384", .testedFirmware = "1.46 - 1.06 - 1.02"},
                           {.sizes = Sizes::R6, .h264 = true, .ptz = true, .wvAudio = true, .noRotations = true}};
const TPanasonicRow kSC385{{.type = 0x010e000f, .name = "Panasonic WV-SC385"},
                           {.sizes = Sizes::R6, .h264 = true, .ptz = true, .wvAudio = true, .noRotations = true}};

TDeviceModel DescribeSF336()
{
    return Apply(CQVPeriphPanasonicIPro::DescribeGeneration(),
                 {{.type = 0x010e0006, .name = "Panasonic WV-SF336"}, {.sizes = Sizes::R6}});
}

} // namespace

TDeviceModel DescribePanasonicSF336()
{
    return DescribeSF336();
}

namespace
{

std::vector<TTypeRow> ListTypes()
{
    return {
        MakeRow<CQVPeriphPanasonic>(kNS202A, CQVPeriphPanasonic::DescribeVendor),
        MakeRow<CQVPeriphPanasonic>(kNP240, CQVPeriphPanasonic::DescribeVendor),
        MakeRow<CQVPeriphPanasonic>(kNP304, CQVPeriphPanasonic::DescribeVendor),
        MakeRow<CQVPeriphPanasonicBB>(kBLC1, CQVPeriphPanasonic::DescribeVendor),
        MakeRow<CQVPeriphPanasonicBB>(kNF302E, CQVPeriphPanasonic::DescribeVendor),
        {CQVPeriphPanasonicSF336::kType, MakeDevice<CQVPeriphPanasonicSF336>},
        MakeRow<CQVPeriphPanasonicIPro>(kNW502S, CQVPeriphPanasonicIPro::DescribeGeneration),
        MakeRow<CQVPeriphPanasonicWV>(kSP105, CQVPeriphPanasonicWV::DescribeGeneration),
        MakeRow<CQVPeriphPanasonicIPro>(kSP306, CQVPeriphPanasonicIPro::DescribeGeneration),
        MakeRow<CQVPeriphPanasonicWV>(kSW395, CQVPeriphPanasonicWV::DescribeGeneration),
        MakeRow<CQVPeriphPanasonicWV>(kSW396, CQVPeriphPanasonicWV::DescribeGeneration),
        {CQVPeriphPanasonicWVSW458::kType, MakeDevice<CQVPeriphPanasonicWVSW458>},
        MakeRow<CQVPeriphPanasonicWV>(kSW355, CQVPeriphPanasonicWV::DescribeGeneration),
        MakeRow<CQVPeriphPanasonicWV>(kSC384, CQVPeriphPanasonicWV::DescribeGeneration),
        MakeRow<CQVPeriphPanasonicWV>(kSC385, CQVPeriphPanasonicWV::DescribeGeneration),
    };
}

std::vector<TModelRule> ListModelRules(const std::vector<TTypeRow>& types)
{
    const auto byType = [&](PeriphType type) { return GetRow(types, type, &TTypeRow::type, "a Panasonic type code").make; };
    const std::pair<std::string_view, PeriphType> names[] = {
        {"NS202A", 0x010e0001}, {"NP240", 0x010e0002}, {"NP304", 0x010e0003}, {"BB-NWC111", 0x010e0004}, {"SF336", 0x010e0006},
        {"NW502S", 0x010e0007}, {"SP105", 0x010e0008}, {"SP306", 0x010e0009}, {"SW395", 0x010e000a},     {"SW396", 0x010e000b},
        {"SW458", 0x010e000c},  {"SW355", 0x010e000d}, {"SC384", 0x010e000e}, {"SC385", 0x010e000f},
    };
    std::vector<TModelRule> rules;
    for (const auto& [announced, type] : names)
        rules.push_back({BrandIndex::Panasonic, ModelEquals({announced}), byType(type)});
    return rules;
}

} // namespace

TDriverRows ListPanasonicRows()
{
    std::vector<TTypeRow> types = ListTypes();
    std::vector<TModelRule> rules = ListModelRules(types);
    return {.types = std::move(types), .rules = std::move(rules)};
}
