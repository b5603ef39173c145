// Every ACTi model as a row, and how the factory finds them by type code and by the model name that a camera announces. A
// video server's row starts as a copy of its channels' row.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ACTi/QVPeriphACTi.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/VendorModelLists.h"

#include <set>

namespace
{

constexpr PeriphType kAcd2400ChannelType = 0x0113000e;
constexpr PeriphType kUniversalType = 0x01130014;
constexpr PeriphType kACM7411 = 0x01130002;
constexpr PeriphType kACM1231 = 0x01130003;
constexpr PeriphType kACM4201 = 0x01130004;
constexpr PeriphType kACM3701 = 0x01130005;
constexpr PeriphType kACM5611 = 0x01130006;
constexpr PeriphType kACM3511 = 0x01130007;
constexpr PeriphType kACM3311P = 0x01130008;
constexpr PeriphType kACM1431P = 0x0113000a;
constexpr PeriphType kTCM1231 = 0x0113000b;
constexpr PeriphType kCAM6630 = 0x0113000c;
constexpr PeriphType kTCM5311 = 0x0113000d;
constexpr PeriphType kTCM7811 = 0x0113000f;
constexpr PeriphType kKCM7211 = 0x01130010;
constexpr PeriphType kKCM5611 = 0x01130011;
constexpr PeriphType kTCM3511 = 0x01130012;
constexpr PeriphType kKCM7311 = 0x01130013;
constexpr PeriphType kKCM3911 = 0x01130015;
constexpr PeriphType kKCM8111 = 0x01130016;
constexpr PeriphType kACD2400 = 0x02040001;
constexpr PeriphType kVideoServer = 0x02040002;

const std::vector<TActiRateSteps> kSteps25{{"", {1, 2, 4, 8, 12, 25}}};
const std::vector<TActiRateSteps> kStepsKcm5611{{"", {1, 2, 3, 4, 5, 6, 8, 10, 15, 25}}};
const std::vector<TActiRateSteps> kSteps30{{"", {1, 2, 3, 4, 5, 6, 8, 10, 15, 30}}};
const std::vector<TActiRateSteps> kStepsTcm1231{
    {"1280x1024", {1, 2, 3, 4, 6, 9, 18}}, {"1280x720", {1, 2, 3, 4, 5, 6, 8, 13, 26}}, {"", {1, 2, 3, 4, 5, 6, 8, 10, 15, 30}}};
const std::vector<TActiRateSteps> kStepsTcm3511{
    {"1280x1024", {1, 2, 3, 4, 6, 9, 18}}, {"1280x720", {1, 2, 3, 4, 6, 8, 13, 26}}, {"", {1, 2, 3, 4, 6, 8, 10, 15, 30}}};
const std::vector<TActiRateSteps> kStepsTcm5311{{"1280x960", {1, 2, 3, 5, 8, 15}}, {"", {1, 2, 3, 4, 5, 6, 8, 10, 15, 30}}};

// Every rate that one of the sizes offers; the request then takes the step at or above it.
TCapabilityList OfferedRates(const std::vector<TActiRateSteps>& steps)
{
    std::set<int32_t> rates;
    for (const TActiRateSteps& list : steps)
        rates.insert(list.rates.begin(), list.rates.end());
    TCapabilityList offered;
    for (const int32_t rate : rates)
        offered.Add(rate);
    return offered;
}

// What the first generation offers, for H.264 and MPEG-4 with the maximum bit rates that its request maps.
std::vector<TVideoCodecModel> FirstGenerationCodecs(const TCapabilityList& sizes, const std::vector<TActiRateSteps>& steps)
{
    const TVideoCodecCaps caps{.resolutions = sizes, .qualities = kVendorQualities, .frameRates = OfferedRates(steps)};
    TVideoCodecCaps withBitRates = caps;
    withBitRates.maxBitRates = {32, 64, 128, 256, 512, 768, 1024, 1280, 1536, 2048};
    return MjpegAndEncoded(caps, withBitRates);
}

// The second generation sends the settings as they are: GOP, variable or constant bit rate.
std::vector<TVideoCodecModel> SecondGenerationCodecs()
{
    const TVideoCodecCaps mjpeg = GenericVendorCaps();
    return MjpegAndEncoded(mjpeg, EncoderCaps(mjpeg, {.cbrBitRates = {256, 512, 768, 1000, 1024, 1536, 2000, 2048, 3000, 4096}}));
}

TActiRow FirstGeneration(PeriphType type, std::string name, ActiStreams streams, std::vector<TActiRateSteps> steps,
                         TCapabilityList sizes = GenericVendorSizes(), bool pal = false)
{
    const std::vector<TVideoCodecModel> codecs = FirstGenerationCodecs(sizes, steps);
    return {
        .model = {.type = type, .name = std::move(name), .rotations = {0, 180}, .firstStream = codecs, .secondStream = codecs},
        .extra = {.streams = streams, .pal = pal, .rateSteps = std::move(steps)}};
}

TActiRow SecondGeneration(PeriphType type, std::string name, ActiStreams streams)
{
    const std::vector<TVideoCodecModel> codecs = SecondGenerationCodecs();
    return {.model = {.type = type,
                      .name = std::move(name),
                      .rotations = {0, 180},
                      .firstStream = codecs,
                      .secondStream = codecs,
                      .audioIn = {kCodecG711Mu},
                      .audioOut = {kCodecG711Mu}},
            .extra = {.streams = streams}};
}

TActiRow Acm(PeriphType type, std::string name, std::vector<TActiRateSteps> steps = {{"", {1, 2, 4, 8}}}, bool pal = false)
{
    return FirstGeneration(type, std::move(name), ActiStreams::Acm, std::move(steps), GenericVendorSizes(), pal);
}

TActiRow Tcm(PeriphType type, std::string name, std::vector<TActiRateSteps> steps, TCapabilityList sizes = GenericVendorSizes())
{
    return FirstGeneration(type, std::move(name), ActiStreams::Tcm, std::move(steps), sizes);
}

TActiRow RawMpeg4Camera()
{
    return {.model = {.type = kCAM6630,
                      .name = "ACTi CAM-6630",
                      .firstStream = {{kCodecMPEG4, GenericVendorCaps()}},
                      .secondStream = {}},
            .extra = {.streams = ActiStreams::RawMpeg4}};
}

// Each channel streams from a port of its own.
TActiRow Acd2400Channel()
{
    TActiRow row = Acm(kAcd2400ChannelType, "ACTi ACD-2400");
    row.extra.channelPorts = true;
    return row;
}

using Change = RowChange<TActiRow>;
constexpr auto All = AllChanges<TActiRow>;

Change Name(std::string name)
{
    return [name = std::move(name)](TActiRow& row) { row.model.name = name; };
}

// A video server is the row of its channels that streams nothing itself.
Change ServerOf(PeriphType channelType)
{
    return [=](TActiRow& row) {
        row.model.channelCount = CQVPeriphACTi::kServerChannels;
        row.extra.streams = ActiStreams::None;
        row.extra.channelPorts = false;
        row.extra.channelType = channelType;
    };
}

class ActiTable : public TDerivedRows<TActiRow, RowsByType>
{
public:
    ActiTable();
};

ActiTable::ActiTable()
{
    const TCapabilityList tcm1231Sizes = SizeList({"1280x1024", "1280x720", "640x480", "320x240"});
    const TCapabilityList tcm5311Sizes = SizeList({"1280x960", "640x480", "320x240"});
    m_rows = {
        Acm(0x01130001, "ACTi ACM-1431N", kSteps25),
        Acm(kACM7411, "ACTi ACM-7411"),
        Acm(kACM1231, "ACTi ACM-1231"),
        Acm(kACM4201, "ACTi ACM-4201"),
        Acm(kACM3701, "ACTi ACM-3701"),
        Acm(kACM5611, "ACTi ACM-5611"),
        Acm(kACM3511, "ACTi ACM-3511"),
        Acm(kACM3311P, "ACTi ACM-3311P", kSteps25, true),
        Acm(0x01130009, "ACTi ACM-3311N", kSteps25),
        Acm(kACM1431P, "ACTi ACM-1431P", kSteps25, true),
        Tcm(kTCM1231, "ACTi TCM-1231", kStepsTcm1231, tcm1231Sizes),
        RawMpeg4Camera(),
        Tcm(kTCM5311, "ACTi TCM-5311", kStepsTcm5311, tcm5311Sizes),
        Acd2400Channel(),
        Tcm(kTCM7811, "ACTi TCM-7811", kStepsTcm5311, tcm5311Sizes),
        Tcm(kKCM7211, "ACTi KCM-7211", kSteps30),
        Tcm(kKCM5611, "ACTi KCM-5611", kStepsKcm5611),
        Tcm(kTCM3511, "ACTi TCM-3511", kStepsTcm3511, tcm1231Sizes),
        Tcm(kKCM7311, "ACTi KCM-7311", kSteps30),
        SecondGeneration(kUniversalType, "ACTi (universal)", ActiStreams::Universal),
        SecondGeneration(kKCM3911, "ACTi KCM-3911", ActiStreams::Kcm),
        SecondGeneration(kKCM8111, "ACTi KCM-8111", ActiStreams::Kcm),
    };
    Add(kAcd2400ChannelType, kACD2400, ServerOf(kAcd2400ChannelType));
    Add(kUniversalType, kVideoServer, All({Name("ACTi video server"), ServerOf(kUniversalType)}));
}

const ActiTable& GetTable()
{
    static const ActiTable table;
    return table;
}

DeviceMaker MakeRow(const TActiRow& row)
{
    return [&row] { return std::make_unique<CQVPeriphACTi>(row); };
}

DeviceMaker MakeActi(PeriphType type)
{
    return MakeRow(GetRow(GetActiRows(), type, kRowType, "an ACTi type code"));
}

// The ACD-2400's channel row is not in the catalogue: its server makes the channels.
TDerivedEntry EntryOf(const TActiRow& row)
{
    return {.catalogue = row.model.type == kAcd2400ChannelType ? CatalogueEntry::Hidden : CatalogueEntry::Listed};
}

std::vector<TModelRule> ListModelRules()
{
    constexpr auto acti = BrandIndex::ACTi;
    return {
        {acti, ModelEquals({"ACM1431"}), MakeActi(kACM1431P)},   {acti, ModelEquals({"ACM7411"}), MakeActi(kACM7411)},
        {acti, ModelEquals({"ACM1231"}), MakeActi(kACM1231)},    {acti, ModelEquals({"ACM4201"}), MakeActi(kACM4201)},
        {acti, ModelEquals({"ACM3701"}), MakeActi(kACM3701)},    {acti, ModelEquals({"ACM5611"}), MakeActi(kACM5611)},
        {acti, ModelEquals({"ACM3511"}), MakeActi(kACM3511)},    {acti, ModelEquals({"ACM3311"}), MakeActi(kACM3311P)},
        {acti, ModelEquals({"TCM1231"}), MakeActi(kTCM1231)},    {acti, ModelEquals({"CAM6630"}), MakeActi(kCAM6630)},
        {acti, ModelEquals({"TCM5311"}), MakeActi(kTCM5311)},    {acti, ModelEquals({"ACD2400"}), MakeActi(kACD2400)},
        {acti, ModelEquals({"KCM7211"}), MakeActi(kKCM7211)},    {acti, ModelEquals({"TCM7811"}), MakeActi(kTCM7811)},
        {acti, ModelEquals({"KCM5611"}), MakeActi(kKCM5611)},    {acti, ModelEquals({"TCM3511"}), MakeActi(kTCM3511)},
        {acti, ModelEquals({"KCM7311"}), MakeActi(kKCM7311)},    {acti, ModelEquals({"KCM3911"}), MakeActi(kKCM3911)},
        {acti, ModelEquals({"KCM8111"}), MakeActi(kKCM8111)},    {acti, ModelBeginsWith({"V"}), MakeActi(kVideoServer)},
        {acti, AnyModel(), MakeActi(kUniversalType), "ACTi - "},
    };
}

} // namespace

std::span<const TActiRow> GetActiRows()
{
    return GetTable().GetRows();
}

TDriverRows ListActiRows()
{
    return GetTable().List(MakeRow, EntryOf, ListModelRules());
}
