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
    std::vector<std::string_view> labels{"320x240", "640x480"};
    if (sizes == Sizes::R7)
        labels.push_back("800x600");
    if (sizes != Sizes::R2)
        labels.push_back("1280x960");
    if (sizes == Sizes::R6 || sizes == Sizes::R7)
        labels.insert(labels.end(), {"320x180", "640x360", "1280x720"});
    return SizeList(labels);
}

// What a model changes on its generation's row.
struct TPanasonicModel
{
    PeriphType type;
    std::string_view name;
    Sizes sizes;
    std::string_view testedFirmware = {};
    bool h264 = false;
    bool ptz = false;
    bool wvAudio = false;
    bool noRotations = false;
    bool noAudio = false;
    TIOCaps io = {};
};

TDeviceModel Apply(TDeviceModel row, const TPanasonicModel& model)
{
    row.type = model.type;
    row.name = model.name;
    row.testedFirmware = model.testedFirmware;
    for (std::vector<TVideoCodecModel>* stream : {&row.firstStream, &row.secondStream})
    {
        if (model.h264)
        {
            TVideoCodecCaps h264 = stream->front().caps;
            h264.frameRates = {1, 3, 5, 10, 12, 15, 20, 30};
            stream->push_back({kCodecH264, h264});
        }
        for (TVideoCodecModel& codec : *stream)
            codec.caps.resolutions = ListSizes(model.sizes);
    }
    if (model.ptz)
    {
        row.ptz.panTilt = true;
        row.ptz.zoom = true;
    }
    if (model.wvAudio)
    {
        row.audioIn = {kCodecG711Mu, kCodecG726};
        row.audioOut = {kCodecG726};
    }
    if (model.noRotations)
        row.rotations = {};
    if (model.noAudio)
        row.audioIn = row.audioOut = {};
    row.io = model.io;
    return row;
}

template <class Driver>
TTypeRow MakeRow(const TPanasonicModel& model, TDeviceModel (*generation)())
{
    return {model.type, [model, generation] { return std::make_unique<Driver>(Apply(generation(), model)); }};
}

constexpr TPanasonicModel kNS202A{0x010e0001, "Panasonic NS202A", Sizes::R2, {}, false, true};
constexpr TPanasonicModel kNP240{0x010e0002, "Panasonic NP240", Sizes::R2};
constexpr TPanasonicModel kNP304{0x010e0003, "Panasonic NP304", Sizes::R3};
constexpr TPanasonicModel kBLC1{0x010e0004, "Panasonic BL-C1", Sizes::R2};
constexpr TPanasonicModel kNF302E{0x010e0005, "Panasonic NF302E", Sizes::R3};
constexpr TPanasonicModel kNW502S{0x010e0007, "Panasonic WV-NW502S", Sizes::R3};
constexpr TPanasonicModel kSP105{0x010e0008, "Panasonic WV-SP105", Sizes::R6, "1.81 - 2.01", true, false, false, true};
constexpr TPanasonicModel kSP306{
    .type = 0x010e0009, .name = "Panasonic WV-SP306", .sizes = Sizes::R6, .noAudio = true, .io = {.inputs = 1, .outputs = 1}};
constexpr TPanasonicModel kSW395{0x010e000a, "Panasonic WV-SW395", Sizes::R7, {}, true, true, true};
constexpr TPanasonicModel kSW396{0x010e000b, "Panasonic WV-SW396", Sizes::R7, {}, true, true, true};
constexpr TPanasonicModel kSW355{0x010e000d, "Panasonic WV-SW355", Sizes::R6, {}, true, false, true, true};
constexpr TPanasonicModel kSC384{0x010e000e, "Panasonic WV-SC384", Sizes::R6, "1.46 - 1.06 - 1.02", true, true, true, true};
constexpr TPanasonicModel kSC385{0x010e000f, "Panasonic WV-SC385", Sizes::R6, {}, true, true, true, true};

struct TModelName
{
    std::string_view announced;
    const TPanasonicModel* model;
};

TDeviceModel DescribeSF336()
{
    return Apply(CQVPeriphPanasonicIPro::DescribeGeneration(), {0x010e0006, "Panasonic WV-SF336", Sizes::R6});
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
