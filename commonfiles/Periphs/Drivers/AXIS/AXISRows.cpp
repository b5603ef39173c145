// Every AXIS model as a row. A row starts as a copy of its parent's and changes what the model does differently, so the
// parent chain of the vendor's model classes survives as data. The shared size sets are named by series: Sizes 1 to 3 for the
// 2xx cameras, Sizes A to F for the servers and the M series, sets A to Z for the P and Q series.
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXISViews.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr int32_t kMaxBitRate = 10240;

// Two codes that name no row of their own: the AXIS 206's second code, which makes the 206, and a code that gives the generic
// driver with the M1011's capabilities.
constexpr PeriphType kAxis206SecondType = 0x01010007;
constexpr PeriphType kM1011TemplateType = 0x01010024;

TVideoCodecCaps DescribeCodec(std::string_view codec, const TCapabilityList& sizes, AxisGeneration generation)
{
    TVideoCodecCaps caps;
    caps.resolutions = sizes;
    caps.qualities = generation == AxisGeneration::V5 ? TCapabilityList{90, 70, 50, 30, 10} : TCapabilityList{70, 50, 30};
    FillFrameRates(caps.frameRates, true);
    if (codec == kCodecMJPEG)
        return caps;
    caps.gov = true;
    caps.maxBitRateRange = caps.cbrBitRateRange = {0, kMaxBitRate};
    FillBitRates(caps.maxBitRates, caps.maxBitRateRange, true);
    caps.cbrBitRates = caps.maxBitRates;
    caps.vbrCbr = BitRateControl::Switchable;
    caps.cbrPriority = true;
    return caps;
}

TCapabilityList Plus(TCapabilityList list, const TCapabilityList& added)
{
    for (const int32_t id : added.GetValues())
    {
        if (!CapabilityListContains(id, list))
            list.Add(id);
    }
    return list;
}

TCapabilityList Minus(const TCapabilityList& list, const TCapabilityList& removed)
{
    TCapabilityList kept;
    for (const int32_t id : list.GetValues())
    {
        if (!CapabilityListContains(id, removed))
            kept.Add(id);
    }
    return kept;
}

// The 2xx and 2xxx series.
const TCapabilityList kSizes1 = SizeList({"160x120", "320x240", "640x480"});
const TCapabilityList kSizes2 = SizeList({"160x120", "240x180", "320x240", "480x360", "640x480"});
const TCapabilityList kSizes3 = SizeList({"320x240", "480x360", "640x480", "800x600", "1024x768", "1280x1024"});

// The video servers, A and M series.
const TCapabilityList kSizesA = SizeList({"QCIF", "CIF", "2CIF", "2CIFEXP", "4CIF"});
const TCapabilityList kSizesB = SizeList({"QCIF", "CIF", "2CIF", "4CIF", "D1"});
const TCapabilityList kSizesC = SizeList({"160x90", "160x120", "176x144", "240x180", "320x180", "320x240", "480x270", "480x360",
                                          "640x360", "640x480", "800x450", "800x600"});
const TCapabilityList kSizesD =
    SizeList({"160x90", "160x100", "160x120", "176x144", "240x180", "320x180", "320x200", "320x240", "480x270", "480x300",
              "480x360", "640x360", "640x400", "640x480", "800x450", "800x500", "800x600"});
const TCapabilityList kSizesE = Plus(kSizesD, SizeList({"1024x640", "1024x768", "1280x720", "1280x800"}));
const TCapabilityList kSizesF =
    SizeList({"320x180", "320x240", "480x270", "480x360", "640x360", "640x480", "800x450", "800x600", "1280x720"});
const TCapabilityList kM1013Sizes = SizeList(
    {"320x240", "352x240", "480x270", "480x300", "480x360", "640x360", "640x400", "640x480", "800x450", "800x500", "800x600"});
const TCapabilityList kM1033Sizes = SizeList({"352x240", "380x270", "480x360", "640x360", "640x400", "640x480", "800x600"});
const TCapabilityList kM1103Sizes =
    SizeList({"160x90",  "160x120", "176x120", "176x144", "176x240", "176x288", "192x144", "240x180", "320x180",
              "320x240", "352x240", "352x288", "384x288", "480x270", "480x360", "640x360", "640x480", "704x240",
              "704x288", "704x480", "704x576", "720x576", "768x576", "800x450", "800x600"});
const TCapabilityList kM1143Sizes =
    SizeList({"352x240", "480x270", "480x300", "480x360", "640x360", "640x400", "640x480", "800x450", "800x500", "800x600"});

// The P and Q series.
const TCapabilityList kSetA = SizeList({"640x480", "480x360", "320x240"});
const TCapabilityList kSetB =
    SizeList({"800x600", "800x450", "640x480", "640x360", "480x360", "480x270", "320x240", "320x180", "240x180", "176x144"});
const TCapabilityList kSetC =
    SizeList({"1280x960", "1280x800", "1280x720", "1024x768", "1024x640", "800x600", "800x500", "800x450",
              "640x480",  "640x400",  "640x360",  "480x360",  "480x300",  "480x270", "320x240", "320x200",
              "320x180",  "240x180",  "176x144",  "160x120",  "160x100",  "160x90"});
const TCapabilityList kSetD =
    SizeList({"2048x1536", "1920x1080", "1600x1200", "1280x1024", "1280x960", "1280x720", "1024x768", "800x600", "800x450",
              "640x480", "640x360", "480x360", "480x270", "320x240", "320x180", "240x180", "176x144", "160x120", "160x90"});
const TCapabilityList kSetE = Plus(kSetD, SizeList({"2560x1920"}));
const TCapabilityList kSetF = SizeList({"800x600", "800x450", "640x480", "640x360", "480x360", "480x270", "320x240", "320x180",
                                        "240x180", "176x144", "160x120", "160x90"});
const TCapabilityList kSetG = Plus(kSetF, SizeList({"1280x960", "1280x800", "1024x768"}));
const TCapabilityList kSetH = Plus(kSetG, SizeList({"1920x1080"}));
const TCapabilityList kSetI = Plus(kSetA, SizeList({"1280x800", "800x600"}));
const TCapabilityList kSetJ = SizeList({"800x600", "800x500", "800x450", "640x480", "640x400", "640x360", "480x360", "480x300",
                                        "480x270", "320x240", "320x200", "320x180", "240x180", "176x144"});
const TCapabilityList kSetK = SizeList({"1280x800", "1280x720", "1024x768", "1024x640", "800x600", "800x500", "800x450",
                                        "640x480",  "640x400",  "640x360",  "480x360",  "480x300", "480x270", "320x240",
                                        "320x200",  "320x180",  "240x180",  "176x144",  "160x120", "160x100", "160x90"});
const TCapabilityList kSetL = Plus(kSetD, SizeList({"1920x1200"}));
const TCapabilityList kSetM = Plus(kSetF, SizeList({"1280x960", "1280x800", "1280x720", "1024x768"}));
const TCapabilityList kSetN = Plus(kSetF, SizeList({"1280x960", "1280x800", "1280x720", "1024x768", "1024x640"}));
const TCapabilityList kSetO = Plus(kSetD, SizeList({"2592x1944", "2592x1458"}));
const TCapabilityList kSetP = Plus(Minus(kSetK, SizeList({"1280x800"})), SizeList({"1280x960"}));
const TCapabilityList kSetQ = SizeList({"4CIF", "2CIF", "CIF", "QCIF"});
const TCapabilityList kSetR = SizeList({"D1", "4CIF", "2CIF", "CIF", "QCIF"});
const TCapabilityList kSetS = SizeList({"1280x720", "800x450", "480x270", "320x180"});
const TCapabilityList kSetS2 = Plus(kSetS, SizeList({"1920x1080"}));
const TCapabilityList kSetT = SizeList({"XGA", "D1", "4CIF", "2CIF", "CIF", "QCIF"});
const TCapabilityList kSetU = Minus(kSetK, SizeList({"1280x800", "1280x720", "1024x768", "1024x640"}));
const TCapabilityList kSetV = SizeList({"768x576", "720x576", "640x480", "640x400", "640x360", "480x360", "480x300", "480x270",
                                        "320x240", "320x200", "320x180", "240x180", "176x144", "160x120", "160x100", "160x90"});
const TCapabilityList kSetW = SizeList({"1920x1080", "1280x720", "800x450", "480x270", "320x180"});
const TCapabilityList kSetX = SizeList({"720x576", "640x512", "640x480", "480x360", "320x256", "320x240", "240x180"});
const TCapabilityList kSetY = Plus(kSetX, SizeList({"768x576"}));
const TCapabilityList kSetZ = SizeList({"800x600", "720x576", "640x512", "640x480", "480x360", "384x288", "320x256", "320x240",
                                        "240x180", "176x144", "160x128", "160x120"});
const TCapabilityList kSetQ3708 = SizeList({"2560x1440", "1920x1080", "1280x720", "800x450", "640x360", "480x270"});
const TCapabilityList kSetQ6000 = SizeList({"1280x720", "960x720", "800x600", "800x450", "640x480", "480x270"});

const CodecNames kCodecs2{kCodecMJPEG, kCodecMPEG4};
const CodecNames kCodecsMH{kCodecMJPEG, kCodecH264};
const CodecNames kCodecsMMH{kCodecMJPEG, kCodecMPEG4, kCodecH264};

using Change = RowChange<TAxisRow>;
constexpr auto All = AllChanges<TAxisRow>;

Change Video(CodecNames codecs, const TCapabilityList& sizes)
{
    return [=](TAxisRow& row) {
        row.extra.codecs = codecs;
        row.extra.sizes = sizes;
    };
}

Change SizesOnly(const TCapabilityList& sizes)
{
    return [=](TAxisRow& row) { row.extra.sizes = sizes; };
}

Change Audio(CodecNames codecs)
{
    return [=](TAxisRow& row) { row.model.audioIn = row.model.audioOut = codecs; };
}

const Change kAudioG711 = Audio({kCodecG711Mu});
const Change kTwoWayAudio = Audio({kCodecG711Mu, kCodecG726});
const Change kPtzAxes = [](TAxisRow& row) { row.model.ptz.panTilt = row.model.ptz.zoom = true; };

Change IO(int32_t inputs, int32_t outputs, int32_t configurable = 0)
{
    return [=](TAxisRow& row) { row.model.io = {.inputs = inputs, .outputs = outputs, .configurable = configurable}; };
}

Change Firmware(std::string firmware)
{
    return [=](TAxisRow& row) { row.model.testedFirmware = firmware; };
}

Change Server(int channels, std::string_view channelClass)
{
    return [=](TAxisRow& row) {
        row.model.channelCount = channels;
        row.extra.channelClass = channelClass;
        row.extra.asTemplate = false;
    };
}

const Change kChannel = [](TAxisRow& row) { row.extra.channel = AxisChannelKind::UsesServerAddress; };
const Change kOwnAddressChannel = [](TAxisRow& row) { row.extra.channel = AxisChannelKind::OwnAddress; };

Change Driver(AxisDriver driver)
{
    return [=](TAxisRow& row) {
        row.extra.driver = driver;
        row.extra.asTemplate = false;
    };
}

const Change kNothing = [](TAxisRow&) {};

// The modes of a row's PTZ, whatever its axes.
void SetPtzModes(TAxisRow& row, TPTZCaps modes)
{
    modes.panTilt = row.model.ptz.panTilt;
    modes.zoom = row.model.ptz.zoom;
    row.model.ptz = modes;
}

const Change kViewPtzModes = [](TAxisRow& row) { SetPtzModes(row, {.relative = true, .continuous = true, .center = true}); };

Change Generation(AxisGeneration generation)
{
    return [=](TAxisRow& row) {
        row.extra.generation = generation;
        row.model.rotations = GetAxisRotations(generation);
    };
}

class AxisTable : public TDerivedRows<TAxisRow>
{
public:
    AxisTable();

private:
    void AddVideoServersAndMSeries();
    void AddPAndQSeries();
};

// A model of its own is driven by the plain driver where its parent's row names the base class, and a plain V5 camera lends
// its capabilities to the generic driver.
const Change kNewModel = [](TAxisRow& row) {
    if (row.extra.driver == AxisDriver::Base)
        row.extra.driver = AxisDriver::Plain;
    row.extra.asTemplate =
        row.extra.generation == AxisGeneration::V5 && row.extra.driver == AxisDriver::Plain && !row.extra.IsServer();
};

AxisTable::AxisTable() : TDerivedRows(kNewModel)
{
    m_rows.push_back({.model = {.type = 0x01010000,
                                .name = "AXIS",
                                .rotations = GetAxisRotations(AxisGeneration::Vendor),
                                .ptz = kAxisPtzModes},
                      .extra = {.className = "CQVPeriphAXIS", .driver = AxisDriver::Base}});
    Add("CQVPeriphAXIS", "CQVPeriphAXIS_2xx", Generation(AxisGeneration::V2));
    Add("CQVPeriphAXIS_2xx", "CQVPeriphAXIS_3xx", Generation(AxisGeneration::V3));
    Add("CQVPeriphAXIS_3xx", "CQVPeriphAXIS_4xx", Generation(AxisGeneration::V4));
    Add("CQVPeriphAXIS_4xx", "CQVPeriphAXIS_5xx", Generation(AxisGeneration::V5));
    m_rows.push_back({.model = {.type = CQVPeriphAXIS_Universal::kType,
                                .rotations = GetAxisRotations(AxisGeneration::V5),
                                .ptz = kAxisPtzModes},
                      .extra = {.className = "CQVPeriphAXIS_Universal",
                                .generation = AxisGeneration::V5,
                                .codecs = kCodecsMMH,
                                .driver = AxisDriver::Base}});

    const auto g4 = "CQVPeriphAXIS_4xx";
    Add(g4, "CQVPeriphAXIS205", 0x01010005, "AXIS 205", SizesOnly(kSizes1));
    Add(g4, "CQVPeriphAXIS206", 0x01010006, "AXIS 206/W", SizesOnly(kSizes1));
    Add("CQVPeriphAXIS206", "CQVPeriphAXIS206M", 0x01010008, "AXIS 206M", SizesOnly(Plus(kSizes1, SizeList({"1280x1024"}))));
    Add(g4, "CQVPeriphAXIS207", 0x0101000d, "AXIS 207",
        All({Video(kCodecs2, SizeList({"160x120", "176x144", "240x180", "320x240", "352x288", "480x360", "640x480"})),
             IO(1, 1)}));
    Add("CQVPeriphAXIS207", "CQVPeriphAXIS207W", 0x0101000e, "AXIS 207W", kAudioG711);
    Add("CQVPeriphAXIS207W", "CQVPeriphAXIS207MW", 0x01010013, "AXIS 207MW",
        All({SizesOnly(SizeList({"160x90", "160x120", "176x144", "240x135", "240x180", "320x180", "320x240", "352x288", "480x270",
                                 "480x360", "640x360", "640x480", "1280x480", "1280x720", "1280x960", "1280x1024"})),
             [](TAxisRow& row) { row.model.audioOut = {}; }}));
    Add(g4, "CQVPeriphAXIS209FD", 0x01010014, "AXIS 209FD/FD-R", Video(kCodecs2, kSizes2));
    Add("CQVPeriphAXIS209FD", "CQVPeriphAXIS209MFD", 0x0101001f, "AXIS 209MFD/MFD-R",
        SizesOnly(Plus(kSizes2, SizeList({"1280x1024"}))));
    Add(g4, "CQVPeriphAXIS210", 0x0101000a, "AXIS 210", All({Video(kCodecs2, kSizes1), IO(1, 1)}));
    Add("CQVPeriphAXIS210", "CQVPeriphAXIS210A", 0x0101002f, "AXIS 210A", kAudioG711);
    Add(g4, "CQVPeriphAXIS211", 0x0101000b, "AXIS 211", All({Video(kCodecs2, kSizes1), IO(1, 1)}));
    Add("CQVPeriphAXIS211", "CQVPeriphAXIS211A", 0x0101002e, "AXIS 211A/W", kAudioG711);
    Add("CQVPeriphAXIS211A", "CQVPeriphAXIS211M", 0x01010015, "AXIS 211M", SizesOnly(kSizes3));
    Add(g4, "CQVPeriphAXIS212", 0x01010012, "AXIS 212 PTZ/-V",
        All({Video(kCodecs2, SizeList({"160x120", "176x144", "240x180", "320x240", "480x360", "640x480"})), kAudioG711, kPtzAxes,
             IO(1, 1), [](TAxisRow& row) { row.model.rotations = TCapabilityList(); }}));
    Add(g4, "CQVPeriphAXIS213PTZ", 0x01010009, "AXIS 213 PTZ",
        All({Video(kCodecs2, SizeList({"QCIF", "CIF", "2CIF", "2CIFEXP"})), kAudioG711, kPtzAxes, IO(2, 3)}));
    Add("CQVPeriphAXIS213PTZ", "CQVPeriphAXIS214PTZ", 0x01010019, "AXIS 214 PTZ", IO(1, 1));
    Add("CQVPeriphAXIS214PTZ", "CQVPeriphAXIS215PTZ", 0x0101001a, "AXIS 215 PTZ/-E", SizesOnly(kSizesA));
    Add(g4, "CQVPeriphAXIS216FD", 0x01010018, "AXIS 216FD/FD-V", All({Video(kCodecs2, kSizes2), kAudioG711, IO(1, 1)}));
    Add("CQVPeriphAXIS216FD", "CQVPeriphAXIS216MFD", 0x01010016, "AXIS 216MFD/MFD-V", SizesOnly(kSizes3));
    Add(g4, "CQVPeriphAXIS221", 0x01010011, "AXIS 221", All({Video(kCodecs2, kSizes2), IO(2, 1)}));
    Add(g4, "CQVPeriphAXIS223M", 0x01010017, "AXIS 223M",
        All({Video(kCodecs2, SizeList({"160x120", "240x180", "320x240", "480x360", "640x480", "800x600", "1024x768", "1280x960",
                                       "1600x1200"})),
             kAudioG711, IO(2, 1)}));
    Add(g4, "CQVPeriphAXIS225FD", 0x01010010, "AXIS 225FD", All({Video(kCodecs2, kSizes2), IO(2, 1)}));
    Add(g4, "CQVPeriphAXIS231DPTZ", 0x0101000f, "AXIS 231D",
        All({Video(kCodecs2, SizeList({"QCIF", "CIF", "2CIF", "2CIFEXP", "4CIF", "D1"})), kPtzAxes, IO(4, 4)}));
    Add("CQVPeriphAXIS231DPTZ", "CQVPeriphAXIS232DPTZ", 0x0101001b, "AXIS 232D", kNothing);
    Add("CQVPeriphAXIS232DPTZ", "CQVPeriphAXIS233DPTZ", 0x0101001c, "AXIS 233D", All({Firmware("4.48"), kAudioG711}));
    Add("CQVPeriphAXIS_2xx", "CQVPeriphAXIS2100", 0x01010001, "AXIS 2100", SizesOnly(SizeList({"320x240", "640x480"})));
    Add("CQVPeriphAXIS2100", "CQVPeriphAXIS2110", 0x01010002, "AXIS 2110", kNothing);
    Add("CQVPeriphAXIS2110", "CQVPeriphAXIS2120", 0x01010003, "AXIS 2120",
        SizesOnly(SizeList({"704x480", "704x240", "352x240"})));
    Add("CQVPeriphAXIS2120", "CQVPeriphAXIS2130PTZ", 0x01010004, "AXIS 2130 PTZ",
        All({kPtzAxes, [](TAxisRow& row) { row.extra.pathSuffix = "camera=1&"; }}));
    AddVideoServersAndMSeries();
    AddPAndQSeries();
    for (const TAxisRow& row : m_rows)
    {
        if (row.extra.IsServer())
            Get(row.extra.channelClass); // refuses a server whose channels have no row
    }
}

void AxisTable::AddVideoServersAndMSeries()
{
    const auto g3 = "CQVPeriphAXIS_3xx";
    const auto g4 = "CQVPeriphAXIS_4xx";
    const auto g5 = "CQVPeriphAXIS_5xx";
    Add(g3, "CQVPeriphAXIS2400Plus", 0x02010008, "AXIS 2400+", Server(4, "CQVPeriphAXIS2400PlusChild"));
    Add(g4, "CQVPeriphAXIS240Q", 0x0201000e, "AXIS 240Q", All({Server(4, "CQVPeriphAXIS240QChild"), IO(4, 4)}));
    Add("CQVPeriphAXIS240Q", "CQVPeriphAXIS241Q", 0x02010009, "AXIS 241Q", Server(4, "CQVPeriphAXIS241QChild"));
    Add("CQVPeriphAXIS241Q", "CQVPeriphAXIS241QA", 0x0201000f, "AXIS 241QA",
        All({Server(4, "CQVPeriphAXIS241QAChild"), kAudioG711}));
    Add("CQVPeriphAXIS241Q", "CQVPeriphAXIS243Q", 0x02010005, "AXIS 243Q", All({Server(4, "CQVPeriphAXIS243QChild"), IO(0, 0)}));
    Add(g4, "CQVPeriphAXIS241S", 0x0201000b, "AXIS 241S", Server(1, "CQVPeriphAXIS241SChild"));
    Add("CQVPeriphAXIS241S", "CQVPeriphAXIS243SA", 0x0201000c, "AXIS 243SA",
        All({Server(1, "CQVPeriphAXIS243SAChild"), kAudioG711}));
    Add("CQVPeriphAXIS243SA", "CQVPeriphAXIS247S", 0x0201000a, "AXIS 247S", All({Server(1, "CQVPeriphAXIS247SChild"), IO(1, 1)}));
    Add(g5, "CQVPeriphAXISM7001", 0x0201000d, "AXIS M7001", Server(1, "CQVPeriphAXISM7001Child"));
    Add("CQVPeriphAXISM7001", "CQVPeriphAXISM7010", 0x02010014, "AXIS M7010", Server(16, "CQVPeriphAXISM7010Child"));
    Add("CQVPeriphAXISM7010", "CQVPeriphAXISM7014", 0x02010013, "AXIS M7014", Server(4, "CQVPeriphAXISM7014Child"));

    Add(g3, "CQVPeriphAXIS2400PlusChild", 0x01010026, "AXIS 2400+ (x)",
        All({kChannel, SizesOnly(SizeList({"176x144", "352x288", "704x576"})), kPtzAxes}));
    Add(g4, "CQVPeriphAXIS240QChild", 0x0101002d, "AXIS 240Q (x)", All({kChannel, SizesOnly(kSizesA), kPtzAxes}));
    Add("CQVPeriphAXIS240QChild", "CQVPeriphAXIS241QChild", 0x01010027, "AXIS 241Q (x)",
        [](TAxisRow& row) { row.extra.codecs = kCodecs2; });
    Add("CQVPeriphAXIS241QChild", "CQVPeriphAXIS241QAChild", 0x01010031, "AXIS 241QA (x)", kNothing);
    Add("CQVPeriphAXIS241QChild", "CQVPeriphAXIS243QChild", 0x0101001e, "AXIS 243Q (x)",
        SizesOnly(SizeList({"CIF", "2CIF", "4CIF"})));
    Add(g4, "CQVPeriphAXIS241SChild", 0x01010029, "AXIS 241S (x)", All({kChannel, SizesOnly(kSizesA), kPtzAxes}));
    Add("CQVPeriphAXIS241SChild", "CQVPeriphAXIS243SAChild", 0x0101002a, "AXIS 243SA (x)", kNothing);
    Add("CQVPeriphAXIS243SAChild", "CQVPeriphAXIS247SChild", 0x01010028, "AXIS 247S (x)",
        [](TAxisRow& row) { row.model.ptz.panTilt = row.model.ptz.zoom = false; });
    Add(g5, "CQVPeriphAXISM7001Child", 0x0101002b, "AXIS M7001 (x)", All({kChannel, Video(kCodecsMH, kSizesB), kPtzAxes}));
    Add("CQVPeriphAXISM7001Child", "CQVPeriphAXISM7010Child", 0x01010053, "AXIS M7010 (x)", kNothing);
    Add("CQVPeriphAXISM7010Child", "CQVPeriphAXISM7014Child", 0x01010052, "AXIS M7014 (x)", kNothing);

    Add(g4, "CQVPeriphAXIS2420", 0x0101000c, "AXIS 2420", SizesOnly(SizeList({"352x288", "704x576"})));
    const auto doorStation = [](AxisModuleIO module) {
        return All({IO(1, 2, 4), Driver(AxisDriver::Detecting), [=](TAxisRow& row) { row.extra.moduleIO = module; }});
    };
    Add("CQVPeriphAXIS_Universal", "CQVPeriphAXISA8004", 0x01010076, "AXIS A8004-VE", doorStation(AxisModuleIO::A8004));
    Add("CQVPeriphAXIS_Universal", "CQVPeriphAXISA8105", 0x01010078, "AXIS A8105-E", doorStation(AxisModuleIO::A8105));
    Add(g5, "CQVPeriphAXISM1011", 0x01010023, "AXIS M1011/-W", Video(kCodecsMMH, SizeList({"320x240", "480x360", "640x480"})));
    Add(g5, "CQVPeriphAXISM1013", 0x0101005a, "AXIS M1013", Video(kCodecsMH, kM1013Sizes));
    Add(g5, "CQVPeriphAXISM1014", 0x01010055, "AXIS M1014",
        Video(kCodecsMH, Plus(kM1013Sizes, SizeList({"1024x640", "1280x720", "1280x800", "1280x1024"}))));
    const auto ownModule = [](AxisModuleIO module) {
        return All({Driver(AxisDriver::Plain), [=](TAxisRow& row) { row.extra.moduleIO = module; }});
    };
    Add(g5, "CQVPeriphAXISM1031W", 0x01010021, "AXIS M1031-W",
        All({Video(kCodecsMMH, SizeList({"160x120", "176x144", "240x180", "320x240", "480x360", "640x480"})), kTwoWayAudio,
             IO(1, 1), ownModule(AxisModuleIO::M1031)}));
    Add(g5, "CQVPeriphAXISM1054", 0x0101003b, "AXIS M1054",
        All({Video(kCodecsMH, kSizesE), Firmware("5.21"), kTwoWayAudio, IO(2, 2), ownModule(AxisModuleIO::M1054)}));
    Add("CQVPeriphAXISM1054", "CQVPeriphAXISM1033W", 0x01010063, "AXIS M1033-W",
        All({SizesOnly(kM1033Sizes), Firmware({}), [](TAxisRow& row) { row.extra.asTemplate = true; }}));
    Add("CQVPeriphAXISM1033W", "CQVPeriphAXISM1034W", 0x01010064, "AXIS M1034-W",
        SizesOnly(Plus(kM1033Sizes, SizeList({"1024x640", "1024x768", "1280x720", "1280x800"}))));
    Add(g5, "CQVPeriphAXISM1103", 0x0101003c, "AXIS M1103", Video(kCodecsMH, kM1103Sizes));
    Add("CQVPeriphAXISM1103", "CQVPeriphAXISM1104", 0x0101003d, "AXIS M1104",
        SizesOnly(Plus(kSizesD, SizeList({"1024x640", "1280x800"}))));
    Add(g5, "CQVPeriphAXISM1113", 0x0101003e, "AXIS M1113/-E", Video(kCodecsMH, kSizesD));
    Add("CQVPeriphAXISM1113", "CQVPeriphAXISM1114", 0x0101003f, "AXIS M1114/-E",
        All({SizesOnly(
                 Plus(Minus(kM1103Sizes, SizeList({"176x240", "176x288"})), SizeList({"1024x768", "1280x720", "1280x800"}))),
             Firmware("5.40.9.3")}));
    Add(g5, "CQVPeriphAXISM1143", 0x01010061, "AXIS M1143/-L", All({Video(kCodecsMH, kM1143Sizes), IO(1, 1)}));
    Add("CQVPeriphAXISM1143", "CQVPeriphAXISM1144", 0x0101005f, "AXIS M1144/-L",
        SizesOnly(Plus(kM1143Sizes, SizeList({"1024x640", "1280x720", "1280x800"}))));
    Add(g5, "CQVPeriphAXISM2014E", 0x01010065, "AXIS M2014-E", All({Video(kCodecsMH, kSizesF), IO(1, 1)}));
    Add(g5, "CQVPeriphAXISM3004", 0x0101005d, "AXIS M3004/-V",
        Video(kCodecsMH, Plus(kM1013Sizes, SizeList({"1024x640", "1280x720", "1280x800"}))));
    Add(g5, "CQVPeriphAXISM3005", 0x01010054, "AXIS M3005/-V",
        Video(kCodecsMH, SizeList({"352x240", "480x270", "480x360", "640x360", "640x480", "800x450", "800x600", "1024x768",
                                   "1280x720", "1280x960", "1280x1024", "1920x1080"})));
    Add(g5, "CQVPeriphAXISM3006", 0x0101005e, "AXIS M3006/-V",
        Video(kCodecsMH,
              Plus(kSizesC, SizeList({"1024x768", "1280x720", "1280x960", "1280x1024", "1600x1200", "1920x1080", "2048x1536"}))));
    Add(g5, "CQVPeriphAXISM3007", 0x01010058, "AXIS M3007/-P/-PV",
        All({Video(kCodecsMH, GetMultiViewSizes(kOverviewMode, false)), Firmware("5.40.13.2"), Driver(AxisDriver::MultiView),
             kViewPtzModes}));
    Add(g5, "CQVPeriphAXISM3011", 0x01010025, "AXIS M3011",
        Video(kCodecsMMH, SizeList({"160x120", "176x144", "240x180", "320x240", "480x360", "640x480"})));
    Add(g5, "CQVPeriphAXISM3014", 0x01010033, "AXIS M3014",
        Video(kCodecsMH, Plus(Minus(kSizesD, SizeList({"160x90", "160x100", "160x120"})), SizeList({"1024x640", "1280x800"}))));
    Add(g5, "CQVPeriphAXISM3025", 0x01010073, "AXIS M3025/-VE",
        All({Video(kCodecsMH, SizeList({"320x240", "352x240", "480x360", "640x360", "640x480", "800x600", "1024x768", "1280x720",
                                        "1280x960", "1280x1024", "1920x1080"})),
             Firmware("5.40.5"), IO(1, 1)}));
    Add(g5, "CQVPeriphAXISM3027", CQVPeriphAXISMultiView::kM3027Type, "AXIS M3027-PVE",
        All({Video(kCodecsMH, GetMultiViewSizes(kOverviewMode, true)), IO(1, 1), Driver(AxisDriver::MultiView), kViewPtzModes}));
    Add(g5, "CQVPeriphAXISM3113", 0x01010040, "AXIS M3113/-R/-VE", Video(kCodecsMH, kSizesD));
    Add("CQVPeriphAXISM3113", "CQVPeriphAXISM3114", 0x01010041, "AXIS M3114/-R/-VE", SizesOnly(kSizesE));
    Add(g5, "CQVPeriphAXISM3203", 0x01010042, "AXIS M3203/-V", Video(kCodecsMH, kSizesC));
    Add("CQVPeriphAXISM3203", "CQVPeriphAXISM3204", 0x01010043, "AXIS M3204/-V", SizesOnly(kSizesE));
    Add(g5, "CQVPeriphAXISM5013", 0x01010049, "AXIS M5013/-V", All({Video(kCodecsMH, kSizesC), kTwoWayAudio, kPtzAxes}));
    Add("CQVPeriphAXISM5013", "CQVPeriphAXISM5014", 0x0101004a, "AXIS M5014/-V",
        SizesOnly(Plus(kSizesC, SizeList({"1280x720"}))));
    Add(g5, "CQVPeriphAXISP1204", 0x01010066, "AXIS P1204", All({Video(kCodecsMH, kSizesF), IO(1, 1)}));
    Add("CQVPeriphAXISP1204", "CQVPeriphAXISP1214", 0x01010067, "AXIS P1214/-E", kNothing);
}

void AxisTable::AddPAndQSeries()
{
    const auto g5 = "CQVPeriphAXIS_5xx";
    const auto camera = [](CodecNames codecs, const TCapabilityList& set) {
        return All({Video(codecs, set), kTwoWayAudio, IO(1, 1)});
    };
    Add(g5, "CQVPeriphAXISP1311", 0x01010032, "AXIS P1311", camera(kCodecsMMH, kSetA));
    Add(g5, "CQVPeriphAXISP1343", 0x01010039, "AXIS P1343/-E", camera(kCodecsMH, kSetB));
    Add(g5, "CQVPeriphAXISP1344", 0x0101003a, "AXIS P1344/-E", camera(kCodecsMH, kSetC));
    Add(g5, "CQVPeriphAXISP1346", 0x01010035, "AXIS P1346/-E", All({camera(kCodecsMH, kSetD), Firmware("5.40.9.4")}));
    Add("CQVPeriphAXISP1346", "CQVPeriphAXISP1347", 0x01010046, "AXIS P1347/-E", All({SizesOnly(kSetE), Firmware({})}));
    Add(g5, "CQVPeriphAXISP1353", 0x01010068, "AXIS P1353/-E", camera(kCodecsMH, kSetF));
    Add("CQVPeriphAXISP1353", "CQVPeriphAXISP1354", 0x01010062, "AXIS P1354/-E", SizesOnly(kSetG));
    Add("CQVPeriphAXISP1354", "CQVPeriphAXISP1355", 0x01010069, "AXIS P1355/-E", SizesOnly(kSetH));
    Add(g5, "CQVPeriphAXISP3301", 0x01010020, "AXIS P3301/-V", All({camera(kCodecsMH, kSetA), Firmware("5.40.9.2")}));
    Add("CQVPeriphAXISP3301", "CQVPeriphAXISP3304", 0x0101004b, "AXIS P3304/-V", SizesOnly(kSetI));
    Add(g5, "CQVPeriphAXISP3343", 0x01010030, "AXIS P3343/-V/-VE",
        All({camera(kCodecsMH, kSetJ),
             [](TAxisRow& row) { row.extra.paramUpdateQuery = "?action=update&root.PTZ.ImageSource.I0.PTZEnabled=false"; }}));
    Add("CQVPeriphAXISP3343", "CQVPeriphAXISP3344", 0x0101002c, "AXIS P3344/-V/-VE",
        All({SizesOnly(kSetK), Firmware("5.40.9.4")}));
    Add(g5, "CQVPeriphAXISP3346", 0x01010048, "AXIS P3346/-V/-VE", camera(kCodecsMH, kSetL));
    Add(g5, "CQVPeriphAXISP3353", 0x0101006a, "AXIS P3353", camera(kCodecsMH, kSetF));
    Add("CQVPeriphAXISP3353", "CQVPeriphAXISP3354", 0x0101006b, "AXIS P3354", SizesOnly(kSetM));
    Add(g5, "CQVPeriphAXISP3363", 0x0101005b, "AXIS P3363/-V/-VE", camera(kCodecsMH, kSetF));
    Add(g5, "CQVPeriphAXISP3364", 0x0101005c, "AXIS P3364/-LV/-LVE", camera(kCodecsMH, kSetN));
    Add(g5, "CQVPeriphAXISP3367", 0x01010051, "AXIS P3367/-V/-VE", camera(kCodecsMH, kSetO));
    Add(g5, "CQVPeriphAXISP3384", 0x01010060, "AXIS P3384/-V/-VE", camera(kCodecsMH, kSetP));
    Add(g5, "CQVPeriphAXISP5512", 0x0101004d, "AXIS P5512/-E",
        All({Video(kCodecsMH, kSetQ), kTwoWayAudio, kPtzAxes, IO(0, 0, 4), Firmware("5.50beta3")}));
    Add("CQVPeriphAXISP5512", "CQVPeriphAXISP5522", 0x0101004e, "AXIS P5522/-E", All({SizesOnly(kSetR), Firmware({})}));
    Add("CQVPeriphAXISP5522", "CQVPeriphAXISP5532", 0x01010047, "AXIS P5532/-E", kNothing);
    Add("CQVPeriphAXISP5532", "CQVPeriphAXISP5534", 0x01010038, "AXIS P5534/-E", SizesOnly(kSetS));
    Add(g5, "CQVPeriphAXISP8221", 0x04020001, "AXIS P8221", All({kTwoWayAudio, IO(0, 0, 8), [](TAxisRow& row) {
                                                                     row.model.channelCount = 0;
                                                                     row.extra.codecs = {};
                                                                     row.extra.asTemplate = false;
                                                                 }}));
    Add(g5, "CQVPeriphAXISP8513", 0x0101006c, "AXIS P8513", Video(kCodecsMH, kSetU));
    Add("CQVPeriphAXISP8513", "CQVPeriphAXISP8514", 0x01010057, "AXIS P8514", SizesOnly(kSetK));
    Add(g5, "CQVPeriphAXISQ1602", 0x01010059, "AXIS Q1602/-E", camera(kCodecsMH, kSetV));
    Add(g5, "CQVPeriphAXISQ1604", 0x01010056, "AXIS Q1604/-E", camera(kCodecsMH, kSetP));
    Add(g5, "CQVPeriphAXISQ1755", 0x01010022, "AXIS Q1755/-E",
        All({Video(kCodecsMH, kSetW), kTwoWayAudio, kPtzAxes, IO(0, 0, 2), Firmware("5.20")}));
    Add(g5, "CQVPeriphAXISQ1910", 0x01010045, "AXIS Q1910/-E", All({Video(kCodecsMH, kSetX), kTwoWayAudio, IO(0, 0, 2)}));
    Add("CQVPeriphAXISQ1910", "CQVPeriphAXISQ1921", 0x0101004c, "AXIS Q1921/-E", SizesOnly(kSetY));
    Add("CQVPeriphAXISQ1921", "CQVPeriphAXISQ1922", 0x0101006d, "AXIS Q1922/-E", SizesOnly(kSetZ));
    Add(g5, "CQVPeriphAXISQ3708", 0x01010079, "AXIS Q3708-PVE",
        All({Video(kCodecsMH, kSetQ3708), Firmware("5.95.4.1"), Driver(AxisDriver::MultiSensor), [](TAxisRow& row) {
                 row.model.channelCount = 3;
                 row.model.rotations = TCapabilityList();
                 SetPtzModes(row, {});
             }}));
    Add(g5, "CQVPeriphAXISQ6000", 0x01010075, "AXIS Q6000-E",
        All({Video(kCodecsMH, kSetQ6000), Firmware("5.65.1"), Driver(AxisDriver::MultiSensor), kPtzAxes, [](TAxisRow& row) {
                 row.model.channelCount = 4;
                 SetPtzModes(row, {.relative = true, .continuous = true, .center = true});
             }}));
    Add(g5, "CQVPeriphAXISQ6032", 0x01010034, "AXIS Q6032/-E/-C", All({Video(kCodecsMH, kSetQ), kPtzAxes, IO(0, 0, 4)}));
    Add("CQVPeriphAXISQ6032", "CQVPeriphAXISQ6034", 0x01010044, "AXIS Q6034/-E/-C", SizesOnly(kSetS));
    Add("CQVPeriphAXISQ6034", "CQVPeriphAXISQ6035", 0x0101004f, "AXIS Q6035/-E/-C", SizesOnly(kSetS2));

    Add(g5, "CQVPeriphAXISP7210", 0x02010015, "AXIS P7210 - 4 channels",
        All({Server(4, "CQVPeriphAXISP7210Child"), kTwoWayAudio, IO(0, 0, 4)}));
    Add("CQVPeriphAXISP7210", "CQVPeriphAXISP7214", 0x02010016, "AXIS P7214",
        All({Server(4, "CQVPeriphAXISP7214Child"), [](TAxisRow& row) {
                 row.extra.audioInCount = 2;
                 row.extra.p7214AudioChannels = true;
             }}));
    Add("CQVPeriphAXISP7214", "CQVPeriphAXISP7224", 0x02010017, "AXIS P7224",
        All({Server(4, "CQVPeriphAXISP7224Child"), [](TAxisRow& row) { row.extra.p7214AudioChannels = false; }}));
    Add(g5, "CQVPeriphAXISQ7401", 0x02010010, "AXIS Q7401",
        All({Server(1, "CQVPeriphAXISQ7401Child"), [](TAxisRow& row) { row.extra.serverKeepsNoAddress = true; }}));
    Add("CQVPeriphAXISQ7401", "CQVPeriphAXISQ7404", 0x02010011, "AXIS Q7404", Server(4, "CQVPeriphAXISQ7404Child"));
    Add("CQVPeriphAXISQ7404", "CQVPeriphAXISQ7406", 0x02010004, "AXIS Q7406", Server(6, "CQVPeriphAXISQ7406Child"));
    Add(g5, "CQVPeriphAXISQ7411", 0x02010018, "AXIS Q7411",
        All({Server(1, "CQVPeriphAXISQ7411Child"), kTwoWayAudio, IO(0, 0, 4)}));
    Add("CQVPeriphAXISQ7411", "CQVPeriphAXISQ7414", 0x02010012, "AXIS Q7414",
        All({Server(4, "CQVPeriphAXISQ7414Child"), IO(0, 0, 8)}));
    Add("CQVPeriphAXISQ7414", "CQVPeriphAXISQ7424", 0x02010019, "AXIS Q7424-R",
        All({Server(4, "CQVPeriphAXISQ7424Child"), IO(0, 0, 4)}));

    Add(g5, "CQVPeriphAXISP7210Child", 0x0101006e, "AXIS P7210 (x)", All({kChannel, Video(kCodecsMH, kSetT), kPtzAxes}));
    Add("CQVPeriphAXISP7210Child", "CQVPeriphAXISP7214Child", 0x0101006f, "AXIS P7214 (x)", SizesOnly(kSetR));
    Add("CQVPeriphAXISP7214Child", "CQVPeriphAXISP7224Child", 0x01010070, "AXIS P7224 (x)", kNothing);
    Add(g5, "CQVPeriphAXISQ7401Child", 0x01010036, "AXIS Q7401 (x)",
        All({kOwnAddressChannel, Video(kCodecsMH, kSetR), kTwoWayAudio, kPtzAxes, IO(0, 0, 4)}));
    Add("CQVPeriphAXISQ7401Child", "CQVPeriphAXISQ7404Child", 0x01010037, "AXIS Q7404 (x)", IO(0, 0, 2));
    Add("CQVPeriphAXISQ7404Child", "CQVPeriphAXISQ7406Child", 0x0101001d, "AXIS Q7406 (x)", kNothing);
    Add(g5, "CQVPeriphAXISQ7411Child", 0x01010071, "AXIS Q7411 (x)", All({kChannel, Video(kCodecsMH, kSetR), kPtzAxes}));
    Add("CQVPeriphAXISQ7411Child", "CQVPeriphAXISQ7414Child", 0x01010050, "AXIS Q7414 (x)", kNothing);
    Add("CQVPeriphAXISQ7414Child", "CQVPeriphAXISQ7424Child", 0x01010072, "AXIS Q7424-R (x)", kNothing);
}

const AxisTable& GetTable()
{
    static const AxisTable table;
    return table;
}

DeviceMaker MakerOf(const TAxisRow& row)
{
    return [&row] { return std::unique_ptr<CQVPeriphBasic>(MakeAxisDevice(row)); };
}

} // namespace

TCapabilityList GetAxisRotations(AxisGeneration generation)
{
    if (generation == AxisGeneration::V5)
        return {0, 90, 180, 270};
    TCapabilityList rotations;
    FillDefaultRotations(rotations);
    return rotations;
}

TDeviceModel DescribeAxis(const TAxisRow& row)
{
    const AxisGeneration generation = row.extra.generation;
    TDeviceModel model = row.model;
    model.streamCounts = generation >= AxisGeneration::V4 ? TStreamCounts{2, 2} : TStreamCounts{1, 1};
    model.firstStream.clear();
    for (const std::string_view codec : row.extra.codecs)
        model.firstStream.push_back({codec, DescribeCodec(codec, row.extra.sizes, generation)});
    model.secondStream = model.firstStream;
    return model;
}

const std::vector<TAxisRow>& GetAxisRows()
{
    return GetTable().GetRows();
}

const TAxisRow* FindAxisRow(std::string_view className)
{
    return GetTable().Find(className);
}

const TAxisRow& GetAxisRow(std::string_view className)
{
    return GetTable().Get(className);
}

std::unique_ptr<CQVPeriphAXIS> MakeAxisDevice(const TAxisRow& row)
{
    switch (row.extra.driver)
    {
    case AxisDriver::Detecting: return std::make_unique<CQVPeriphAXIS_Universal>(row);
    case AxisDriver::MultiView: return std::make_unique<CQVPeriphAXISMultiView>(row);
    case AxisDriver::MultiSensor: return std::make_unique<CQVPeriphAXISMultiSensor>(row);
    case AxisDriver::Base:
    case AxisDriver::Plain: break;
    }
    return std::make_unique<CQVPeriphAXIS>(row);
}

namespace
{

// The rows of the base classes are only parents. A template and a channel are not in the catalogue.
TDerivedEntry EntryOf(const TAxisRow& row)
{
    if (row.extra.driver == AxisDriver::Base)
        return {.typeRow = false};
    const bool hidden = row.extra.asTemplate || row.extra.channel != AxisChannelKind::None;
    return {.catalogue = hidden ? CatalogueEntry::Hidden : CatalogueEntry::Listed,
            .lendsTo = row.extra.asTemplate ? MakeDevice<CQVPeriphAXIS_Universal> : DeviceMaker{}};
}

// The generic drivers, and the codes that name no row of their own, come before the rows.
std::vector<TTypeRow> ListFirstTypes()
{
    constexpr CatalogueEntry hidden = CatalogueEntry::Hidden;
    return {
        {CQVPeriphAXIS_Universal::kType, MakeDevice<CQVPeriphAXIS_Universal>},
        {CQVPeriphAXIS_ServeurUniversal::kType, MakeDevice<CQVPeriphAXIS_ServeurUniversal>},
        {kAxis206SecondType, MakerOf(GetAxisRow("CQVPeriphAXIS206")), {}, hidden},
        {kM1011TemplateType, MakeDevice<CQVPeriphAXIS_Universal>, MakerOf(GetAxisRow("CQVPeriphAXISM1011")), hidden},
    };
}

std::vector<TModelRule> ListModelRules()
{
    const auto model = [](std::string_view className) { return MakerOf(GetAxisRow(className)); };
    constexpr auto axis = BrandIndex::Axis;
    return {
        {axis, ModelEquals({"AXIS 2420"}), model("CQVPeriphAXIS2420")},
        {axis, ModelEquals({"AXIS 210"}), model("CQVPeriphAXIS210")},
        {axis, ModelEquals({"AXIS 210A"}), model("CQVPeriphAXIS210A")},
        {axis, ModelEquals({"AXIS 211A", "AXIS 211W"}), model("CQVPeriphAXIS211A")},
        {axis, ModelEquals({"AXIS 211"}), model("CQVPeriphAXIS211")},
        {axis, ModelEquals({"AXIS 211M"}), model("CQVPeriphAXIS211M")},
        {axis, ModelEquals({"AXIS 216MFD", "AXIS 216MFD-V"}), model("CQVPeriphAXIS216MFD")},
        {axis, ModelEquals({"AXIS 212 PTZ", "AXIS 212 PTZ-V"}), model("CQVPeriphAXIS212")},
        {axis, ModelEquals({"AXIS 221"}), model("CQVPeriphAXIS221")},
        {axis, ModelEquals({"AXIS 223M"}), model("CQVPeriphAXIS223M")},
        {axis, ModelEquals({"AXIS 205"}), model("CQVPeriphAXIS205")},
        {axis, ModelEquals({"AXIS 206", "AXIS 206W"}), model("CQVPeriphAXIS206")},
        {axis, ModelEquals({"AXIS 206M"}), model("CQVPeriphAXIS206M")},
        {axis, ModelEquals({"AXIS 207"}), model("CQVPeriphAXIS207")},
        {axis, ModelEquals({"AXIS 207W"}), model("CQVPeriphAXIS207W")},
        {axis, ModelEquals({"AXIS 209FD", "AXIS 209FD-R"}), model("CQVPeriphAXIS209FD")},
        {axis, ModelEquals({"AXIS 216FD", "AXIS 216FD-V"}), model("CQVPeriphAXIS216FD")},
        {axis, ModelEquals({"AXIS 207MW"}), model("CQVPeriphAXIS207MW")},
        {axis, ModelEquals({"AXIS 2100"}), model("CQVPeriphAXIS2100")},
        {axis, ModelEquals({"AXIS 2110"}), model("CQVPeriphAXIS2110")},
        {axis, ModelEquals({"AXIS 2120"}), model("CQVPeriphAXIS2120")},
        {axis, ModelEquals({"AXIS 213 PTZ"}), model("CQVPeriphAXIS213PTZ")},
        {axis, ModelEquals({"AXIS 214 PTZ"}), model("CQVPeriphAXIS214PTZ")},
        {axis, ModelEquals({"AXIS 215 PTZ", "AXIS 215 PTZ-E"}), model("CQVPeriphAXIS215PTZ")},
        {axis, ModelEquals({"AXIS 2130 PTZ"}), model("CQVPeriphAXIS2130PTZ")},
        {axis, ModelEquals({"AXIS 231D", "AXIS 231D+"}), model("CQVPeriphAXIS231DPTZ")},
        {axis, ModelEquals({"AXIS 232D", "AXIS 232D+"}), model("CQVPeriphAXIS232DPTZ")},
        {axis, ModelEquals({"AXIS 233D"}), model("CQVPeriphAXIS233DPTZ")},
        {axis, ModelEquals({"AXIS 225FD"}), model("CQVPeriphAXIS225FD")},
        {axis, ModelEquals({"AXIS 2400+"}), model("CQVPeriphAXIS2400Plus")},
        {axis, ModelEquals({"AXIS 241Q"}), model("CQVPeriphAXIS241Q")},
        {axis, ModelEquals({"AXIS 241QA"}), model("CQVPeriphAXIS241QA")},
        {axis, ModelEquals({"AXIS 247S"}), model("CQVPeriphAXIS247S")},
        {axis, ModelBeginsWith({"AXIS 243Q"}), model("CQVPeriphAXIS243Q")},
        {axis, ModelEquals({"AXIS 209MFD", "AXIS 209MFD-R"}), model("CQVPeriphAXIS209MFD")},
        {axis, ModelEquals({"AXIS 243SA"}), model("CQVPeriphAXIS243SA")},
        {axis, ModelEquals({"AXIS 241S"}), model("CQVPeriphAXIS241S")},
        {axis, ModelEquals({"AXIS 240Q"}), model("CQVPeriphAXIS240Q")},
        {axis, ModelEquals({"AXIS P8221"}), model("CQVPeriphAXISP8221")},
        {axis, ModelEquals({"AXIS M1031-W"}), model("CQVPeriphAXISM1031W")},
        {axis, ModelEquals({"AXIS M1054"}), model("CQVPeriphAXISM1054")},
        {axis, ModelEquals({"AXIS M3007", "AXIS M3007-P", "AXIS M3007-PV"}), model("CQVPeriphAXISM3007")},
        {axis, ModelEquals({"AXIS Q6000-E"}), model("CQVPeriphAXISQ6000")},
        {axis, ModelContains({"AXIS A8004"}), model("CQVPeriphAXISA8004")},
        {axis, ModelContains({"AXIS A8105"}), model("CQVPeriphAXISA8105")},
        {axis, ModelContains({"AXIS M3027"}), model("CQVPeriphAXISM3027")},
        {axis, ModelContains({"AXIS Q3708"}), model("CQVPeriphAXISQ3708")},
        {axis, ModelContains({"AXIS M7", "AXIS P7", "AXIS Q7", "AXIS F4"}), MakeDevice<CQVPeriphAXIS_ServeurUniversal>, ""},
        {axis, ModelContains({"AXIS M", "AXIS P", "AXIS Q", "AXIS C"}), MakeDevice<CQVPeriphAXIS_Universal>, ""},
    };
}

} // namespace

TDriverRows ListAxisRows()
{
    return GetTable().List(MakerOf, EntryOf, ListModelRules(), ListFirstTypes());
}
