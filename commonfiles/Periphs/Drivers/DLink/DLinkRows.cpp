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
    const TVideoCodecCaps mjpeg = VendorCaps(NipcaSizes());
    const TVideoCodecCaps coded = EncoderCaps(mjpeg, {.cbrBitRates = {256, 512, 768, 1000, 1024, 1536, 2048}});
    return {{kCodecMJPEG, mjpeg}, {kCodecMPEG4, coded}, {kCodecH264, coded}};
}

TDLinkExtra SingleCodec(DLinkStreamIds ids, bool liveCodecPaths)
{
    return {.streams = DLinkStreams::SingleCodec, .streamIds = ids, .liveCodecPaths = liveCodecPaths};
}

// The DCS-3710 group: numbered MJPEG paths and the rate steps 30, 15, 7, 4, 1.
const TDLinkExtra kStepped{.streams = DLinkStreams::SingleCodec,
                           .streamIds = DLinkStreamIds::IndexPlusOne,
                           .numberedMjpegPath = true,
                           .liveCodecPaths = true,
                           .frameRateSteps = true};

TDLinkExtra Nipca(bool digits, bool megabits, DLinkRtspPath path, std::string speaker)
{
    return {.streams = DLinkStreams::Nipca,
            .streamIds = DLinkStreamIds::IndexPlusOne,
            .digitQualities = digits,
            .megabitRates = megabits,
            .rtspPath = path,
            .speakerPath = std::move(speaker)};
}

constexpr PeriphType kDCS2121 = 0x01050004;
constexpr PeriphType kDCS942L = 0x01050008;
constexpr PeriphType kDCS2210 = 0x01050009;
constexpr PeriphType kDCS2230 = 0x0105000a;
constexpr PeriphType kDCS3710 = 0x0105000c;
constexpr PeriphType kDCS3716 = 0x0105000d;
constexpr PeriphType kDCS6616 = 0x0105000e;
constexpr PeriphType kDCS7513 = 0x0105000f;
constexpr PeriphType kDCS6915 = 0x01050012;
constexpr PeriphType kDCS7413 = 0x01050013;
constexpr PeriphType kDCS6815 = 0x01050014;

const TDLinkRow kModels[] = {
    {{.type = kDcs5220Type, .name = "D-Link DCS-5220"}, {.streams = DLinkStreams::Dcs5220}},
    {{.type = kDCS2121, .name = "D-Link DCS-2121"}, SingleCodec(DLinkStreamIds::ClassDefault, false)},
    {{.type = kDCS942L, .name = "D-Link DCS-942L"}, SingleCodec(DLinkStreamIds::ByCodec, false)},
    {{.type = kDCS2210, .name = "D-Link DCS-2210"}, SingleCodec(DLinkStreamIds::MjpegTwoElseOne, true)},
    {{.type = kDCS2230, .name = "D-Link DCS-2230"}, SingleCodec(DLinkStreamIds::MjpegTwoElseOne, true)},
    {{.type = kDCS3710, .name = "D-Link DCS-3710"}, kStepped},
    {{.type = kDCS3716, .name = "D-Link DCS-3716"}, kStepped},
    {{.type = kDCS6616, .name = "D-Link DCS-6616"}, kStepped},
    {{.type = kDCS7513, .name = "D-Link DCS-7513"}, kStepped},
    {{.type = kUniversalType, .name = "D-Link"}, {.streams = DLinkStreams::Universal, .streamIds = DLinkStreamIds::IndexPlusOne}},
    {{.type = kDCS6915, .name = "D-Link DCS-6915"}, Nipca(false, false, DLinkRtspPath::MjpegLive4, "/dev/speaker.cgi")},
    {{.type = kDCS7413, .name = "D-Link DCS-7413"}, Nipca(false, true, DLinkRtspPath::Numbered, "/dev/speaker.cgi")},
    {{.type = kDCS6815, .name = "D-Link DCS-6815"}, Nipca(true, true, DLinkRtspPath::Numbered, "/ipcam/speakstream.cgi")},
};

// What each stream form sends; the NIPCA models have sound both ways.
std::vector<TVideoCodecModel> ListCodecs(const TDLinkExtra& extra)
{
    switch (extra.streams)
    {
    case DLinkStreams::SingleCodec:
        return SingleCodecs(extra.frameRateSteps ? TCapabilityList{1, 4, 7, 15, 30} : TCapabilityList{1, 2, 3, 5, 10, 15, 30});
    case DLinkStreams::Nipca: return NipcaCodecs();
    case DLinkStreams::Dcs5220: {
        const TVideoCodecCaps caps{.resolutions = SizeList({"640x480", "320x240", "176x144"}),
                                   .frameRates = RateRange(1, 30),
                                   .gov = true,
                                   .vbrCbr = BitRateControl::Switchable,
                                   .vbrQualities = kVendorQualities,
                                   .cbrBitRates = {32, 64, 128, 256, 512, 768, 1024, 1280, 1536, 1792, 2048}};
        return {{kCodecMPEG4, caps}};
    }
    case DLinkStreams::Universal: break;
    }
    const TVideoCodecCaps mjpeg = GenericVendorCaps();
    return MjpegAndEncoded(mjpeg, EncoderCaps(mjpeg, {.cbrBitRates = {256, 512, 768, 1000, 1024, 1536, 2000, 2048, 3000, 4096},
                                                      .cbrPriority = true}));
}

TDeviceModel Describe(const TDLinkRow& row)
{
    TDeviceModel model = row.model;
    model.rotations = {0, 180};
    model.firstStream = model.secondStream = ListCodecs(row.extra);
    if (row.extra.streams == DLinkStreams::Nipca)
        model.audioIn = model.audioOut = {kCodecG711Mu};
    return model;
}

DeviceMaker MakeRow(const TDLinkRow& row)
{
    return [&row] { return std::make_unique<CQVPeriphDLink>(TDLinkRow{Describe(row), row.extra}); };
}

const TRowsByType kRows{kModels, MakeRow, "a D-Link type code"};

} // namespace

TDriverRows ListDLinkRows()
{
    constexpr auto dlink = BrandIndex::DLink;
    return kRows.List({
        {dlink, ModelEquals({"DCS-2121"}), kRows.Maker(kDCS2121)},
        {dlink, ModelEquals({"PT7137"}), kRows.Maker(kDcs5220Type)},
        {dlink, ModelEquals({"DCS-942L"}), kRows.Maker(kDCS942L)},
        {dlink, ModelEquals({"DCS-2210"}), kRows.Maker(kDCS2210)},
        {dlink, ModelEquals({"DCS-2230"}), kRows.Maker(kDCS2230)},
        {dlink, ModelEquals({"DCS-3710"}), kRows.Maker(kDCS3710)},
        {dlink, ModelEquals({"DCS-3716"}), kRows.Maker(kDCS3716)},
        {dlink, ModelEquals({"DCS-6616"}), kRows.Maker(kDCS6616)},
        {dlink, ModelEquals({"DCS-7513"}), kRows.Maker(kDCS7513)},
        {dlink, ModelEquals({"DCS-6915"}), kRows.Maker(kDCS6915)},
        {dlink, ModelEquals({"DCS-7413"}), kRows.Maker(kDCS7413)},
        {dlink, ModelBeginsWith({"DCS-6815"}), kRows.Maker(kDCS6815)},
        {dlink, ModelBeginsWith({"DCS-4701E"}), MakeDevice<CQVPeriphONVIF>, "D-Link "},
    });
}
