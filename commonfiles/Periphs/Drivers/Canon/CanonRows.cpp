// Every Canon model as a row. A row starts as a copy of its parent's, so the parent chain of the vendor's models survives.
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Canon/QVPeriphCanon.h"
#include "Periphs/Drivers/ModelRows.h"

#include <array>
#include <optional>
#include <span>

namespace
{

// In kbit/s.
constexpr std::array<int32_t, 17> kBitRatesH{64,   128,  256,  384,  512,   768,   1024,  1536, 2048,
                                             3070, 4096, 6144, 8192, 10240, 12288, 14336, 16384};
// The Mxx video form in CanonSettings.cpp has a code for 32 and sends no rate above 4096, the two
// ends of this list.
constexpr std::array<int32_t, 12> kBitRatesM{32, 64, 128, 256, 384, 512, 768, 1024, 1536, 2048, 3070, 4096};

// The optional value goes in front, so ListOf(kBitRatesH, 32) starts 32, 64, 128 and has 18
// entries.
TCapabilityList ListOf(std::span<const int32_t> values, std::optional<int32_t> first = {})
{
    TCapabilityList list;
    if (first)
        list.Add(*first);
    for (const int32_t value : values)
        list.Add(value);
    return list;
}

// For Hxx and Mxx, H.264 lacks the smallest MJPEG size. These lists match the sizes that the Hxx
// and Mxx video forms know in CanonSettings.cpp; a size added only here could be chosen but would
// not be sent. Sxx has no fixed list, as its rows carry a modeSizes value instead.
TCapabilityList GetFixedSizes(CanonGeneration generation, std::string_view codec)
{
    const bool mjpeg = codec == kCodecMJPEG;
    switch (generation)
    {
    case CanonGeneration::Cxx: return SizeList({"160x120", "320x240", "640x480"});
    case CanonGeneration::Hxx:
        return mjpeg ? SizeList({"320x240", "480x270", "960x540", "1920x1080"}) : SizeList({"480x270", "960x540", "1920x1080"});
    case CanonGeneration::Mxx:
        return mjpeg ? SizeList({"160x120", "320x240", "640x480", "1280x960"}) : SizeList({"320x240", "640x480", "1280x960"});
    case CanonGeneration::Sxx:
    case CanonGeneration::Vendor: break;
    }
    return {};
}

using Change = RowChange<TCanonRow>;
constexpr auto All = AllChanges<TCanonRow>;

const Change kAudio = [](TCanonRow& row) { row.model.audioIn = row.model.audioOut = {kCodecG711Mu}; };
// Leaves the output list as inherited, which is why VB-R11 can add the output alone later.
const Change kAudioIn = [](TCanonRow& row) { row.model.audioIn = {kCodecG711Mu}; };
const Change kPtzAxes = [](TCanonRow& row) { row.model.ptz.panTilt = row.model.ptz.zoom = true; };
// For a model that differs from its parent only in class name, type code and display name.
const Change kNothing = [](TCanonRow&) {};

// Replaces both counts together, so an inherited pair does not survive in part.
Change IO(int32_t inputs, int32_t outputs)
{
    return [=](TCanonRow& row) { row.model.io = {.inputs = inputs, .outputs = outputs}; };
}

// Without an initial mode the parent's stays: VB-M50B keeps 47 from Sxx. The arguments are
// captured by value because the change may run after this function has returned.
Change Modes(TCapabilityList modes, std::optional<int> initial = {})
{
    return [=](TCanonRow& row) {
        row.model.displayModes = modes;
        if (initial)
            row.extra.initialMode = *initial;
    };
}

Change Firmware(std::string firmware)
{
    return [=](TCanonRow& row) { row.model.testedFirmware = firmware; };
}

// The VB-H43 family: three modes, the S sizes, the stream parameters of the S generation and a video form of its own.
const Change kH43 = [](TCanonRow& row) {
    row.model.displayModes = {47, 48, 49};
    row.extra.initialMode = 49;
    // Only the forms and the modes move towards the S generation. The generation itself stays Hxx,
    // so DescribeCanon still takes the stream counts and fixed sizes of that generation.
    row.extra.modeSizes = CanonModeSizes::S;
    row.extra.streamForm = CanonStreamForm::Sxx;
    row.extra.videoForm = CanonVideoForm::H43;
};

// The M generation models that stream over RTSP.
const Change kM42 = [](TCanonRow& row) {
    // Beyond the transport, this flag makes DescribeCanon give an Mxx model the longer frame-rate
    // list, the key-frame setting and the higher bit rates.
    row.extra.rtspStreams = true;
    row.model.displayModes = {47, 48};
    row.extra.initialMode = 48;
    row.extra.modeSizes = CanonModeSizes::M;
    row.extra.streamForm = CanonStreamForm::M42;
    row.extra.videoForm = CanonVideoForm::M42;
};

Change Name(std::string name)
{
    return [name = std::move(name)](TCanonRow& row) { row.model.name = name; };
}

// Rows are derived by class name, and a row copies its parent as it is at that moment. A parent
// must therefore be added before its children, and a change made to it afterwards does not reach
// them.
class CanonTable : public TDerivedRows<TCanonRow>
{
public:
    CanonTable();
};

// Every model of its own is listed in the catalogue.
CanonTable::CanonTable() : TDerivedRows([](TCanonRow& row) { row.extra.listed = true; })
{
    const auto vendor = "CQVPeriphCanon";
    // Pushed directly because it has no parent to copy. It has to come first, since the four
    // generation rows start from it.
    m_rows.push_back({.model = {.type = 0x01190000, .name = "Canon"}, .extra = {.className = vendor, .listed = false}});
    Add(vendor, "CQVPeriphCanon_Cxx",
        All({Name("Canon Cxx"), [](TCanonRow& row) { row.extra.generation = CanonGeneration::Cxx; }}));
    Add(vendor, "CQVPeriphCanon_Hxx", All({Name("Canon Hxx"), [](TCanonRow& row) {
                                               row.extra.generation = CanonGeneration::Hxx;
                                               row.extra.streamForm = CanonStreamForm::Hxx;
                                               row.extra.videoForm = CanonVideoForm::Hxx;
                                           }}));
    Add(vendor, "CQVPeriphCanon_Mxx", All({Name("Canon Mxx"), [](TCanonRow& row) {
                                               row.extra.generation = CanonGeneration::Mxx;
                                               row.extra.videoForm = CanonVideoForm::Mxx;
                                           }}));
    Add(vendor, "CQVPeriphCanon_Sxx", All({Name("Canon Sxx"), [](TCanonRow& row) {
                                               row.extra.generation = CanonGeneration::Sxx;
                                               row.model.displayModes = {47, 48, 49};
                                               row.extra.initialMode = 47;
                                               row.extra.modeSizes = CanonModeSizes::S;
                                               row.extra.streamForm = CanonStreamForm::Sxx;
                                               row.extra.videoForm = CanonVideoForm::Sxx;
                                           }}));

    const auto cxx = "CQVPeriphCanon_Cxx";
    const auto hxx = "CQVPeriphCanon_Hxx";
    const auto mxx = "CQVPeriphCanon_Mxx";
    const auto sxx = "CQVPeriphCanon_Sxx";
    // From here each row has a type code of its own. Its first argument decides the generation,
    // and with it the codecs, sizes and rates that DescribeCanon fills in.
    Add(cxx, "CQVPeriphCanonVBC500", 0x01190001, "Canon VB-C500/D/VD", All({kAudio, IO(2, 2)}));
    Add(cxx, "CQVPeriphCanonVBC300", 0x01190003, "Canon VB-C300/PA", All({kAudio, kPtzAxes, IO(2, 1)}));
    Add(cxx, "CQVPeriphCanonVBC60", 0x01190005, "Canon VB-C60/B", All({kAudio, kPtzAxes}));
    Add(hxx, "CQVPeriphCanonVBH41", 0x01190007, "Canon VB-H41", All({kAudio, kPtzAxes, IO(2, 2)}));
    Add(hxx, "CQVPeriphCanonVBH610D", 0x01190008, "Canon VB-H610/D/VE", All({kAudio, IO(2, 2)}));
    Add(hxx, "CQVPeriphCanonVBH710F", 0x01190009, "Canon VB-H710/F", All({kAudio, IO(2, 2)}));
    Add(hxx, "CQVPeriphCanonVBH43", 0x01190010, "Canon VB-H43", All({kH43, kAudio, kPtzAxes, IO(2, 2)}));
    Add(hxx, "CQVPeriphCanonVBH730F", 0x01190012, "Canon VB-H730F", All({kH43, kAudio, IO(2, 2)}));
    Add(hxx, "CQVPeriphCanonVBH630D", 0x01190013, "Canon VB-H630D", All({kH43, kAudio, IO(2, 2)}));
    Add(mxx, "CQVPeriphCanonVBM40", 0x01190002, "Canon VB-M40", All({kAudio, kPtzAxes, IO(2, 2)}));
    Add(mxx, "CQVPeriphCanonVBM700F", 0x01190004, "Canon VB-M700F", All({kAudio, IO(2, 2)}));
    Add(mxx, "CQVPeriphCanonVBM600", 0x01190006, "Canon VB-M600/D/VE", All({kAudio, IO(2, 2)}));
    // The extra flag puts 32 in front of the constant bit rates, which VB-M620VE, otherwise of the
    // same family, does not get.
    Add(mxx, "CQVPeriphCanonVBM42", 0x01190011, "Canon VB-M42",
        All({kM42, [](TCanonRow& row) { row.extra.sxxCbrBitRates = true; }, kAudio, kPtzAxes, IO(2, 2)}));
    Add(mxx, "CQVPeriphCanonVBM620VE", 0x01190014, "Canon VB-M620VE", All({kM42, kAudio, IO(2, 2)}));
    Add(sxx, "CQVPeriphCanonVBM50B", 0x01190017, "Canon VB-M50B", All({Modes({47, 48}), kAudio, kPtzAxes, IO(2, 2)}));
    Add(sxx, "CQVPeriphCanonVBS30D", 0x0119000a, "Canon VB-S30D/VE", All({Firmware("1.0.0"), kAudioIn, kPtzAxes, IO(1, 1)}));
    Add("CQVPeriphCanonVBS30D", "CQVPeriphCanonVBS31D", 0x0119000c, "Canon VB-S31D", kNothing);
    // Six more models descend from this row, directly or through one another: VB-S900F, VB-S805D,
    // VB-S905F, VB-R11, VB-R10 and VB-R13. A change here reaches each of them unless a nearer row
    // overrides it.
    Add(sxx, "CQVPeriphCanonVBS800D", 0x0119000b, "Canon VB-S800D",
        All({Firmware("1.3.0"), Modes({47, 48, 49}, 49), kAudioIn, IO(1, 1)}));
    Add("CQVPeriphCanonVBS800D", "CQVPeriphCanonVBS900F", 0x0119000d, "Canon VB-S900F", kNothing);
    Add("CQVPeriphCanonVBS800D", "CQVPeriphCanonVBS805D", 0x0119000f, "Canon VB-S805D", Modes({47, 48}, 48));
    Add("CQVPeriphCanonVBS900F", "CQVPeriphCanonVBS905F", 0x0119000e, "Canon VB-S905F", Modes({47, 48}, 48));
    // Takes modes 47 and 48 with 48 as the initial one from VB-S905F, and the audio input from
    // VB-S800D further up. It adds the output and the axes, and IO(2, 2) replaces the inherited
    // single input and output.
    Add("CQVPeriphCanonVBS905F", "CQVPeriphCanonVBR11", 0x01190015, "Canon VB-R11/VE",
        All({[](TCanonRow& row) { row.model.audioOut = {kCodecG711Mu}; }, kPtzAxes, IO(2, 2)}));
    Add("CQVPeriphCanonVBR11", "CQVPeriphCanonVBR10", 0x01190016, "Canon VB-R10/VE", kNothing);
    // Mode 49 leads the list, but the initial mode is still the inherited 48.
    Add("CQVPeriphCanonVBR11", "CQVPeriphCanonVBR13", 0x01190018, "Canon VB-R13", Modes({49, 47, 48}));
}

// Built once, on the first call, and kept until the program ends, so references to its rows can be
// handed out freely. The CanonTable constructor must not call this function, even through
// GetCanonRow, since that would re-enter an initialisation still in progress.
const CanonTable& GetTable()
{
    static const CanonTable table;
    return table;
}

// The maker holds a reference and not a copy, so the row must outlive it and must not move. Rows
// of the static table meet this as long as none is added after construction.
DeviceMaker MakerOf(const TCanonRow& row)
{
    return [&row] { return std::make_unique<CQVPeriphCanon>(row); };
}

} // namespace

const std::vector<TCanonRow>& GetCanonRows()
{
    return GetTable().GetRows();
}

const TCanonRow* FindCanonRow(std::string_view className)
{
    return GetTable().Find(className);
}

const TCanonRow& GetCanonRow(std::string_view className)
{
    return GetTable().Get(className);
}

namespace
{

// The vendor's and the generations' rows are only parents.
TDerivedEntry EntryOf(const TCanonRow& row)
{
    return {.typeRow = row.extra.listed};
}

// Ties the model names to rows, several names often sharing one: "VB-C500", "VB-C500D" and
// "VB-C500VD" lead to the same row. The class names here are looked up at run time, so a misspelt
// one is not caught by the compiler.
std::vector<TModelRule> ListModelRules()
{
    const auto model = [](std::string_view className) { return MakerOf(GetCanonRow(className)); };
    constexpr auto canon = BrandIndex::Canon;
    return {
        {canon, ModelEquals({"VB-M40"}), model("CQVPeriphCanonVBM40")},
        {canon, ModelEquals({"VB-M700", "VB-M700F"}), model("CQVPeriphCanonVBM700F")},
        {canon, ModelEquals({"VB-C300", "VB-C300PA"}), model("CQVPeriphCanonVBC300")},
        {canon, ModelEquals({"VB-C500", "VB-C500D", "VB-C500VD"}), model("CQVPeriphCanonVBC500")},
        {canon, ModelEquals({"VB-C60", "VB-C60B"}), model("CQVPeriphCanonVBC60")},
        {canon, ModelEquals({"VB-M600", "VB-M600D", "VB-M600VE"}), model("CQVPeriphCanonVBM600")},
        {canon, ModelEquals({"VB-H41"}), model("CQVPeriphCanonVBH41")},
        {canon, ModelEquals({"VB-H610", "VB-H610D", "VB-H610VE"}), model("CQVPeriphCanonVBH610D")},
        {canon, ModelEquals({"VB-H710", "VB-H710F", "VB-H710VE"}), model("CQVPeriphCanonVBH710F")},
        {canon, ModelEquals({"VB-S800D"}), model("CQVPeriphCanonVBS800D")},
        {canon, ModelEquals({"VB-S30D", "VB-S30VE"}), model("CQVPeriphCanonVBS30D")},
        {canon, ModelEquals({"VB-S900F"}), model("CQVPeriphCanonVBS900F")},
        {canon, ModelEquals({"VB-S31D"}), model("CQVPeriphCanonVBS31D")},
        {canon, ModelEquals({"VB-S905F"}), model("CQVPeriphCanonVBS905F")},
        {canon, ModelEquals({"VB-S805D"}), model("CQVPeriphCanonVBS805D")},
        {canon, ModelEquals({"VB-H43"}), model("CQVPeriphCanonVBH43")},
        {canon, ModelEquals({"VB-M42"}), model("CQVPeriphCanonVBM42")},
        {canon, ModelEquals({"VB-H730F"}), model("CQVPeriphCanonVBH730F")},
        {canon, ModelEquals({"VB-H630D", "VB-H630VE"}), model("CQVPeriphCanonVBH630D")},
        {canon, ModelEquals({"VB-M620VE"}), model("CQVPeriphCanonVBM620VE")},
        {canon, ModelEquals({"VB-R11", "VB-R11VE"}), model("CQVPeriphCanonVBR11")},
        {canon, ModelEquals({"VB-M50B"}), model("CQVPeriphCanonVBM50B")},
        {canon, ModelEquals({"VB-R13"}), model("CQVPeriphCanonVBR13")},
    };
}

} // namespace

// Expands a row into a full description without touching the row. The generation sets the stream
// counts and codecs, then each codec gets its sizes, rates and qualities, adjusted by the row's
// own flags.
TDeviceModel DescribeCanon(const TCanonRow& row)
{
    const CanonGeneration generation = row.extra.generation;
    const bool rtspStreams = row.extra.rtspStreams;
    TDeviceModel model = row.model;
    switch (generation)
    {
    case CanonGeneration::Vendor: model.streamCounts = {}; break;
    case CanonGeneration::Cxx: model.streamCounts = {1, 1}; break;
    case CanonGeneration::Hxx:
    case CanonGeneration::Mxx: model.streamCounts = {2, 1}; break;
    case CanonGeneration::Sxx: model.streamCounts = {}; break;
    }
    FillDefaultRotations(model.rotations);
    // True also for the Mxx models that stream over RTSP, so VB-M42 is treated like an H model
    // here although its generation is Mxx.
    const bool hGeneration = generation == CanonGeneration::Hxx || generation == CanonGeneration::Sxx || rtspStreams;
    CodecNames codecs;
    // Cxx has MJPEG alone, and the vendor row has no codec, so the loop below adds nothing for it.
    if (generation == CanonGeneration::Cxx)
        codecs = {kCodecMJPEG};
    else if (generation != CanonGeneration::Vendor)
        codecs = {kCodecMJPEG, kCodecH264};
    for (const std::string_view codec : codecs)
    {
        const bool mjpeg = codec == kCodecMJPEG;
        TVideoCodecCaps caps;
        caps.resolutions = GetFixedSizes(generation, codec);
        if (mjpeg && generation != CanonGeneration::Cxx)
            FillDefaultQualities(caps.qualities);
        if (mjpeg || generation == CanonGeneration::Cxx)
            FillFrameRates(caps.frameRates, true);
        else
            caps.frameRates = hGeneration ? TCapabilityList{30, 15, 10, 6, 5, 3, 2, 1} : TCapabilityList{30, 15, 10};
        caps.gov = !mjpeg && hGeneration;
        if (!mjpeg)
        {
            caps.vbrCbr = BitRateControl::Switchable;
            FillDefaultQualities(caps.vbrQualities);
            // The order matters, as the flag must win over the generation. VB-M42 gets 32 and then
            // the H list, VB-M620VE the H list alone, VB-M40 the M list, and VB-H41 falls through
            // to the H list.
            if (row.extra.sxxCbrBitRates || generation == CanonGeneration::Sxx)
                caps.cbrBitRates = ListOf(kBitRatesH, 32);
            else if (generation == CanonGeneration::Mxx && !rtspStreams)
                caps.cbrBitRates = ListOf(kBitRatesM);
            else
                caps.cbrBitRates = ListOf(kBitRatesH);
        }
        model.firstStream.push_back({codec, caps});
    }
    // Copied after the loop, once the first stream is complete, so both streams offer the same
    // codecs and limits.
    model.secondStream = model.firstStream;
    // Rebuilds the whole structure: of the row's values only pan-tilt and zoom are kept, so
    // another PTZ field set in a row would be lost here.
    model.ptz = {.panTilt = row.model.ptz.panTilt,
                 .zoom = row.model.ptz.zoom,
                 .relative = true,
                 .continuous = generation != CanonGeneration::Cxx,
                 .absolute = true,
                 .preposition = false,
                 .center = true};
    return model;
}

TDriverRows ListCanonRows()
{
    return GetTable().List(MakerOf, EntryOf, ListModelRules());
}
