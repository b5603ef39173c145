// Every D-Link model with a fixed driver as a row, the universal driver, and the model names that find them. The models built
// on Vivotek streams are driven elsewhere.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/DLink/QVPeriphDLink.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"

namespace
{

constexpr PeriphType kDcs5220Type = 0x01050003;
constexpr PeriphType kUniversalType = 0x01050011;

// The sizes that the single-codec streams treat apart, and the one they fall back to.
TCapabilityList NipcaSizes()
{
    return SizeList({"1280x1024", "1024x768", "640x480"});
}

std::vector<TVideoCodecModel> SingleCodecs(const TCapabilityList& rates)
{
    return SameCaps({kCodecMJPEG, kCodecMPEG4, kCodecH264},
                    {.resolutions = NipcaSizes(), .qualities = kVendorQualities, .frameRates = rates});
}

// The general NIPCA stream sends every setting that the model lists.
std::vector<TVideoCodecModel> NipcaCodecs()
{
    const TVideoCodecCaps mjpeg{.resolutions = NipcaSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    const TVideoCodecCaps coded = EncoderCaps(mjpeg, {.cbrBitRates = {256, 512, 768, 1000, 1024, 1536, 2048}});
    return {{kCodecMJPEG, mjpeg}, {kCodecMPEG4, coded}, {kCodecH264, coded}};
}

TDeviceModel Model(PeriphType type, std::string name, std::vector<TVideoCodecModel> codecs, CodecNames audio = {})
{
    return {.type = type,
            .name = std::move(name),
            .rotations = {0, 180},
            .firstStream = codecs,
            .secondStream = codecs,
            .audioIn = audio,
            .audioOut = audio};
}

TDLinkRow SingleCodec(PeriphType type, std::string name, DLinkStreamIds ids, bool liveCodecPaths)
{
    return {.model = Model(type, std::move(name), SingleCodecs({1, 2, 3, 5, 10, 15, 30})),
            .extra = {.streams = DLinkStreams::SingleCodec, .streamIds = ids, .liveCodecPaths = liveCodecPaths}};
}

// The DCS-3710 group: numbered MJPEG paths and the rate steps 30, 15, 7, 4, 1.
TDLinkRow SteppedModel(PeriphType type, std::string name)
{
    return {.model = Model(type, std::move(name), SingleCodecs({1, 4, 7, 15, 30})),
            .extra = {.streams = DLinkStreams::SingleCodec,
                      .streamIds = DLinkStreamIds::IndexPlusOne,
                      .numberedMjpegPath = true,
                      .liveCodecPaths = true,
                      .frameRateSteps = true}};
}

TDLinkRow NipcaModel(PeriphType type, std::string name, bool digits, bool megabits, DLinkRtspPath path, std::string speaker)
{
    return {.model = Model(type, std::move(name), NipcaCodecs(), {kCodecG711Mu}),
            .extra = {.streams = DLinkStreams::Nipca,
                      .streamIds = DLinkStreamIds::IndexPlusOne,
                      .digitQualities = digits,
                      .megabitRates = megabits,
                      .rtspPath = path,
                      .speakerPath = std::move(speaker)}};
}

TDLinkRow Dcs5220()
{
    const TVideoCodecCaps caps{.resolutions = SizeList({"640x480", "320x240", "176x144"}),
                               .frameRates = RateRange(1, 30),
                               .gov = true,
                               .vbrCbr = BitRateControl::Switchable,
                               .vbrQualities = kVendorQualities,
                               .cbrBitRates = {32, 64, 128, 256, 512, 768, 1024, 1280, 1536, 1792, 2048}};
    return {.model = Model(kDcs5220Type, "D-Link DCS-5220", {{kCodecMPEG4, caps}}), .extra = {.streams = DLinkStreams::Dcs5220}};
}

TDLinkRow Universal()
{
    const TVideoCodecCaps mjpeg{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    const TVideoCodecCaps coded =
        EncoderCaps(mjpeg, {.cbrBitRates = {256, 512, 768, 1000, 1024, 1536, 2000, 2048, 3000, 4096}, .cbrPriority = true});
    return {.model = Model(kUniversalType, "D-Link", {{kCodecMJPEG, mjpeg}, {kCodecMPEG4, coded}, {kCodecH264, coded}}),
            .extra = {.streams = DLinkStreams::Universal, .streamIds = DLinkStreamIds::IndexPlusOne}};
}

std::vector<TDLinkRow> BuildModels()
{
    return {
        Dcs5220(),
        SingleCodec(0x01050004, "D-Link DCS-2121", DLinkStreamIds::ClassDefault, false),
        SingleCodec(0x01050008, "D-Link DCS-942L", DLinkStreamIds::ByCodec, false),
        SingleCodec(0x01050009, "D-Link DCS-2210", DLinkStreamIds::MjpegTwoElseOne, true),
        SingleCodec(0x0105000a, "D-Link DCS-2230", DLinkStreamIds::MjpegTwoElseOne, true),
        SteppedModel(0x0105000c, "D-Link DCS-3710"),
        SteppedModel(0x0105000d, "D-Link DCS-3716"),
        SteppedModel(0x0105000e, "D-Link DCS-6616"),
        SteppedModel(0x0105000f, "D-Link DCS-7513"),
        Universal(),
        NipcaModel(0x01050012, "D-Link DCS-6915", false, false, DLinkRtspPath::MjpegLive4, "/dev/speaker.cgi"),
        NipcaModel(0x01050013, "D-Link DCS-7413", false, true, DLinkRtspPath::Numbered, "/dev/speaker.cgi"),
        NipcaModel(0x01050014, "D-Link DCS-6815", true, true, DLinkRtspPath::Numbered, "/ipcam/speakstream.cgi"),
    };
}

DeviceMaker MakeDLink(PeriphType type)
{
    const TDLinkRow& row = GetRow(GetDLinkRows(), type, kRowType, "a D-Link type code");
    return [&row] { return std::make_unique<CQVPeriphDLink>(row); };
}

} // namespace

std::span<const TDLinkRow> GetDLinkRows()
{
    static const std::vector<TDLinkRow> models = BuildModels();
    return models;
}

TDriverRows ListDLinkRows()
{
    TDriverRows rows;
    for (const TDLinkRow& row : GetDLinkRows())
        rows.types.push_back({row.model.type, MakeDLink(row.model.type)});
    constexpr auto dlink = BrandIndex::DLink;
    rows.rules = {
        {dlink, ModelEquals({"DCS-2121"}), MakeDLink(0x01050004)},
        {dlink, ModelEquals({"PT7137"}), MakeDLink(kDcs5220Type)},
        {dlink, ModelEquals({"DCS-942L"}), MakeDLink(0x01050008)},
        {dlink, ModelEquals({"DCS-2210"}), MakeDLink(0x01050009)},
        {dlink, ModelEquals({"DCS-2230"}), MakeDLink(0x0105000a)},
        {dlink, ModelEquals({"DCS-3710"}), MakeDLink(0x0105000c)},
        {dlink, ModelEquals({"DCS-3716"}), MakeDLink(0x0105000d)},
        {dlink, ModelEquals({"DCS-6616"}), MakeDLink(0x0105000e)},
        {dlink, ModelEquals({"DCS-7513"}), MakeDLink(0x0105000f)},
        {dlink, ModelEquals({"DCS-6915"}), MakeDLink(0x01050012)},
        {dlink, ModelEquals({"DCS-7413"}), MakeDLink(0x01050013)},
        {dlink, ModelBeginsWith({"DCS-6815"}), MakeDLink(0x01050014)},
        {dlink, ModelBeginsWith({"DCS-4701E"}), MakeDevice<CQVPeriphONVIF>, "D-Link "},
    };
    return rows;
}
