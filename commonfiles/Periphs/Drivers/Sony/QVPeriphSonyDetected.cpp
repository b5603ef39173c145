#include "Periphs/Drivers/Sony/QVPeriphSonyDetected.h"

#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/DeviceHttp.h"
#include "Periphs/Drivers/HolderModules.h"
#include "Periphs/Drivers/Sony/QVVideoSony.h"
#include "Periphs/Drivers/Sony/SonyLaterPtz.h"
#include "Periphs/PTZ/QVPTZHTTP.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

// One question of a detection: its own connection, a GET and one whole reply within 5 s. The body comes back de-chunked; a
// status other than 2xx is simply a reply without the keys looked for.
std::optional<std::string> AskSonyCamera(const CQVPeriphBasic& device, std::string_view path, bool answersDigest)
{
    DeviceHttpClient client;
    client.Configure(device);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        CQVBuffer reply;
        const bool answered = client.ConnectToDevice() && client.SendGet(path) && client.WaitHttpReply(reply);
        client.Disconnect();
        if (!answered)
            break;
        if (answersDigest && attempt == 0 && CQVHTTPClient::GetStatusCode(reply) == 401 &&
            client.ShouldRetryAuthentication(reply))
        {
            client.SetAuthentication(AuthScheme::Digest, device.GetUser(), device.GetPassword());
            client.ParseAuthenticationChallenge(reply);
            continue;
        }
        if (std::optional<std::string> decoded = GetDecodedReply(reply))
            return decoded;
        break;
    }
    QV_WARNING("periph", "%s : no answer to %.*s", device.GetLabel().c_str(), static_cast<int>(path.size()), path.data());
    return std::nullopt;
}

std::optional<std::string> FindSonyKey(std::string_view reply, std::string_view key)
{
    std::string value;
    if (ExtractValueAfterKey(reply, key, value, 0, "=: ", "?&\r\n") < 0)
        return std::nullopt;
    return value;
}

namespace
{

constexpr std::string_view kSystemInquiry = "/command/inquiry.cgi?inq=system";

bool Has(std::string_view reply, std::string_view text)
{
    return reply.find(text) != std::string_view::npos;
}

} // namespace

// Width and height pairs from the end of the list; sizes that have no id are left out, and at most a list's worth is kept.
TCapabilityList ParseSonySizes(std::string_view value)
{
    const std::vector<std::string> tokens = SplitString(value, ", ");
    TCapabilityList sizes;
    for (size_t end = tokens.size(); end >= 2; end -= 2)
    {
        const ResolutionId id = FindResolutionId(tokens[end - 2] + "x" + tokens[end - 1]);
        if (id != kNoResolution && !sizes.Add(id))
            break;
    }
    SortResolutions(sizes);
    return sizes;
}

TCapabilityList ParseSonyFrameRates(std::string_view value, bool skipsFractions)
{
    TCapabilityList rates;
    for (const std::string& token : SplitString(value, ", "))
    {
        if (skipsFractions && Has(token, "."))
            continue;
        if (!rates.Add(ParseInt32(token)))
            break;
    }
    SortCapabilityValues(rates);
    return rates;
}

namespace
{

void ReadAudioCodecs(std::string_view reply, CQVPeriphDescriptor& found)
{
    const std::string codecs = FindSonyKey(reply, "&AudioOutSupportedCodec=").value_or("");
    for (TAudioCaps* audio : {&found.audioIn, &found.audioOut})
    {
        TAudioCodecCaps& g711 = FindAudioCodecCaps(*audio, kCodecG711Mu);
        g711.supported = Has(codecs, "g711_64");
        g711.bitRates = {64000};
    }
    TAudioCodecCaps& g726 = FindAudioCodecCaps(found.audioIn, kCodecG726);
    g726.supported = Has(codecs, "g726");
    for (const auto& [text, rate] : {std::pair{"g726_40", 40000}, {"g726_32", 32000}, {"g726_24", 24000}, {"g726_16", 16000}})
    {
        if (Has(codecs, text))
            g726.bitRates.Add(rate);
    }
}

// Phase 2: what the system inquiry says of the camera as a whole.
void ReadSystem(std::string_view reply, const TSonyDetectionRules& rules, CQVPeriphDescriptor& found)
{
    found.identity.name = FindSonyKey(reply, "ModelName=").value_or("");
    found.ptz.panTilt = rules.readsPtz && Has(reply, "&PanTiltFunc=1");
    found.ptz.zoom = rules.readsPtz && Has(reply, "&ZoomFunc=1");
    ClearCapabilityList(found.video.rotations);
    if (Has(reply, "&EflipFunc=1"))
        FillDefaultRotations(found.video.rotations);
    found.audioIn.channelCount = Has(reply, "&AudioInFunc=1");
    found.audioOut.channelCount = Has(reply, "&AudioOutFunc=1");
    if (rules.readsAudioCodecs)
        ReadAudioCodecs(reply, found);
}

struct TCapabilityStep
{
    std::string_view target; // empty for a step that asks nothing
    std::string_view codec;  // "=h264", "=jpeg", or empty for the codec list
    std::string_view key;    // followed by the stream number
    void (*write)(const std::string& value, const TSonyDetectionRules& rules, TVideoCodecCaps& h264, TVideoCodecCaps& mjpeg);
};

const std::array kCapabilitySteps{
    TCapabilityStep{"ImageCodec", "", "CapableImageCodec",
                    [](const std::string& reply, const TSonyDetectionRules&, TVideoCodecCaps& h264, TVideoCodecCaps& mjpeg) {
                        h264.supported = Has(reply, "h264");
                        mjpeg.supported = Has(reply, "jpeg");
                    }},
    TCapabilityStep{"ImageSize", "=h264", "CapableImageSize",
                    [](const std::string& value, const TSonyDetectionRules&, TVideoCodecCaps& h264, TVideoCodecCaps&) {
                        h264.resolutions = ParseSonySizes(value);
                    }},
    TCapabilityStep{"ImageSize", "=jpeg", "CapableImageSize",
                    [](const std::string& value, const TSonyDetectionRules&, TVideoCodecCaps&, TVideoCodecCaps& mjpeg) {
                        mjpeg.resolutions = ParseSonySizes(value);
                    }},
    TCapabilityStep{"FrameRate", "=h264", "CapableFrameRate",
                    [](const std::string& value, const TSonyDetectionRules& rules, TVideoCodecCaps& h264, TVideoCodecCaps&) {
                        h264.frameRates = ParseSonyFrameRates(value, rules.skipsFractionalRates);
                    }},
    TCapabilityStep{"FrameRate", "=jpeg", "CapableFrameRate",
                    [](const std::string& value, const TSonyDetectionRules& rules, TVideoCodecCaps&, TVideoCodecCaps& mjpeg) {
                        mjpeg.frameRates = ParseSonyFrameRates(value, rules.skipsFractionalRates);
                    }},
    TCapabilityStep{"H264Quality", "=h264", "CapableH264Quality",
                    [](const std::string&, const TSonyDetectionRules& rules, TVideoCodecCaps& h264, TVideoCodecCaps&) {
                        h264.vbrQualities = rules.h264VbrQualities;
                    }},
    TCapabilityStep{"Quality", "=jpeg", "CapableQuality",
                    [](const std::string&, const TSonyDetectionRules& rules, TVideoCodecCaps&, TVideoCodecCaps& mjpeg) {
                        mjpeg.qualities = rules.mjpegQualities;
                    }},
    TCapabilityStep{"CBR", "=h264", "CapableCBR",
                    [](const std::string& value, const TSonyDetectionRules&, TVideoCodecCaps& h264, TVideoCodecCaps&) {
                        if (Has(value, "on"))
                            h264.vbrCbr = BitRateControl::Switchable;
                    }},
    TCapabilityStep{"CBR", "=jpeg", "CapableCBR",
                    [](const std::string& value, const TSonyDetectionRules&, TVideoCodecCaps&, TVideoCodecCaps& mjpeg) {
                        if (Has(value, "on"))
                            mjpeg.vbrCbr = BitRateControl::Switchable;
                    }},
    TCapabilityStep{
        "IframeInterval", "=h264", "CapableIframeInterval",
        [](const std::string&, const TSonyDetectionRules&, TVideoCodecCaps& h264, TVideoCodecCaps&) { h264.gov = true; }},
};

constexpr size_t kFirstBitRateStep = 7; // the fixed lists go in before the CBR steps
constexpr size_t kStepsThatMustAnswer = 3;

std::string BuildStepPath(const TCapabilityStep& step, const std::string& n)
{
    std::string path = "/command/capability-video?Target=" + std::string(step.target) + n;
    if (!step.codec.empty())
        path += "&ImageCodec" + n + std::string(step.codec);
    return path;
}

} // namespace

CodecNames ListSonyAudioCodecs(const TAudioCaps& audio)
{
    CodecNames codecs;
    for (const std::string_view codec : kAudioCodecs)
    {
        if (FindAudioCodecCaps(audio, codec).supported)
            codecs.push_back(codec);
    }
    return codecs;
}

CQVPeriphSonyDetected::CQVPeriphSonyDetected(TDeviceModel model, bool detecting) : CQVPeriphSony(std::move(model))
{
    SetAutoDetecting(detecting);
    if (detecting)
        GetDescriptor().identity.name = CQVPeriphModel::GetDisplayName();
    BuildDescriptor(true);
}

CQVPeriphSonyDetected::~CQVPeriphSonyDetected() = default;

std::string CQVPeriphSonyDetected::GetDisplayName() const
{
    return IsDetecting() ? GetIdentity().name : CQVPeriphModel::GetDisplayName();
}

TStreamCounts CQVPeriphSonyDetected::GetStreamCounts() const
{
    if (!IsDetecting() || GetDescriptor().video.streamCount == 0)
        return CQVPeriphModel::GetStreamCounts();
    const int32_t streams = GetDescriptor().video.streamCount;
    return {streams, streams};
}

TCapabilityList CQVPeriphSonyDetected::GetRotations() const
{
    return IsDetecting() ? GetDescriptor().video.rotations : CQVPeriphModel::GetRotations();
}

CodecNames CQVPeriphSonyDetected::GetVideoCodecs(int stream) const
{
    if (!IsDetecting())
        return CQVPeriphModel::GetVideoCodecs(stream);
    CodecNames codecs;
    for (const std::string_view codec : {kCodecMJPEG, kCodecMxPEG, kCodecMPEG4, kCodecH264})
    {
        if (GetDescriptor().HasVideoCodec(stream, codec))
            codecs.push_back(codec);
    }
    return codecs;
}

#define SONY_FROM_DESCRIPTOR(Type, Operation, field)                                                                             \
    Type CQVPeriphSonyDetected::Operation(int stream, std::string_view codec) const                                              \
    {                                                                                                                            \
        return IsDetecting() ? FindVideoCodecCaps(GetDescriptor().video, stream, codec).field                                    \
                             : CQVPeriphModel::Operation(stream, codec);                                                         \
    }
SONY_FROM_DESCRIPTOR(TCapabilityList, GetResolutions, resolutions)
SONY_FROM_DESCRIPTOR(TCapabilityList, GetQualities, qualities)
SONY_FROM_DESCRIPTOR(TCapabilityList, GetFrameRates, frameRates)
SONY_FROM_DESCRIPTOR(bool, HasGov, gov)
SONY_FROM_DESCRIPTOR(BitRateControl, HasVbrCbr, vbrCbr)
SONY_FROM_DESCRIPTOR(TCapabilityList, GetVbrQualities, vbrQualities)
#undef SONY_FROM_DESCRIPTOR

int CQVPeriphSonyDetected::HasAudioIn() const
{
    return IsDetecting() ? GetDescriptor().audioIn.channelCount : CQVPeriphModel::HasAudioIn();
}

int CQVPeriphSonyDetected::HasAudioOut() const
{
    return IsDetecting() ? GetDescriptor().audioOut.channelCount : CQVPeriphModel::HasAudioOut();
}

TPTZCaps CQVPeriphSonyDetected::GetPTZCaps() const
{
    TPTZCaps caps = CQVPeriphModel::GetPTZCaps();
    if (IsDetecting())
    {
        caps.panTilt = GetDescriptor().ptz.panTilt;
        caps.zoom = GetDescriptor().ptz.zoom;
    }
    return caps;
}

TIOCaps CQVPeriphSonyDetected::GetIOCounts() const
{
    if (!IsDetecting())
        return CQVPeriphModel::GetIOCounts();
    return {.inputs = GetDescriptor().io.inputs, .outputs = GetDescriptor().io.outputs};
}

CQVAudioBasic* CQVPeriphSonyDetected::CreateAudio()
{
    return Attach(std::make_unique<CQVAudioGeneric>());
}

CQVAudioSpeakerBasic* CQVPeriphSonyDetected::CreateAudioSpeaker()
{
    return Attach(std::make_unique<CQVAudioSpeakerSonyG6>());
}

CQVModuleIOBasic* CQVPeriphSonyDetected::CreateModuleIO()
{
    return Attach(std::make_unique<CQVModuleIOSonyG6>());
}

CQVPTZBasic* CQVPeriphSonyDetected::CreatePTZ()
{
    return GetDescriptor().HasPTZ() ? Attach(std::make_unique<CQVPTZHTTP2>(false)) : nullptr;
}

std::string CQVPeriphSonyDetected::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* /*video*/) const
{
    return BuildSonyLaterMove(move, GetCGIVersion() == 5 ? SonyAreaForm::Pixels : SonyAreaForm::Scaled);
}

std::string CQVPeriphSonyDetected::BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic*) const
{
    return BuildSonyPresetCall(preset, speed);
}

std::string CQVPeriphSonyDetected::BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const
{
    return BuildSonyPresetSet(preset);
}

std::string CQVPeriphSonyDetected::BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const
{
    return BuildSonyPresetClear(preset);
}

std::optional<CQVPeriphDescriptor> CQVPeriphSonyDetected::Detect(const TSonyDetectionRules& rules) const
{
    const std::optional<std::string> system = AskSonyCamera(*this, kSystemInquiry);
    if (!system || !Has(*system, "CGIVersion=" + FormatInt32(rules.cgiVersion)))
        return std::nullopt;
    CQVPeriphDescriptor found;
    found.identity = GetIdentity();
    found.Reset();
    ReadSystem(*system, rules, found);
    found.video.streamCount = 2;

    if (const std::optional<std::string> sensors = AskSonyCamera(*this, "/command/inquiry.cgi/?inq=sensor"))
    {
        if (const std::optional<std::string> count = FindSonyKey(*sensors, "SensorNum"))
            found.io.inputs = ParseInt32(*count);
    }
    (void)AskSonyCamera(*this, "/command/inquiry.cgi/?inq=alarmout"); // the outputs are not read from it

    for (const int stream : {0, 1})
    {
        const std::string n = FormatInt32(stream + 1);
        TVideoCodecCaps& h264 = FindVideoCodecCaps(found.video, stream, kCodecH264);
        TVideoCodecCaps& mjpeg = FindVideoCodecCaps(found.video, stream, kCodecMJPEG);
        for (size_t index = 0; index < kCapabilitySteps.size(); ++index)
        {
            if (index == kFirstBitRateStep && rules.writesBitRateLists)
            {
                h264.cbrBitRates = rules.h264CbrBitRates;
                SortCapabilityValues(h264.cbrBitRates);
                mjpeg.maxBitRates = rules.mjpegMaxBitRates.values;
                mjpeg.maxBitRateRange = rules.mjpegMaxBitRates.range;
                SortCapabilityValues(mjpeg.maxBitRates);
            }
            const TCapabilityStep& step = kCapabilitySteps[index];
            if (step.target == "H264Quality" && IsCapabilityListEmpty(rules.h264VbrQualities))
                continue;
            const std::optional<std::string> reply = AskSonyCamera(*this, BuildStepPath(step, n));
            if (!reply)
            {
                if (stream == 0 && index < kStepsThatMustAnswer)
                    return std::nullopt;
                break;
            }
            const bool isCodecList = step.codec.empty();
            const std::optional<std::string> value =
                isCodecList ? (Has(*reply, step.key) ? reply : std::nullopt) : FindSonyKey(*reply, std::string(step.key) + n);
            if (value)
                step.write(*value, rules, h264, mjpeg);
            if (!value && !isCodecList && !rules.advancesOnAnyReply)
                break;
        }
    }
    return found;
}

void CQVPeriphSonyDetected::Commit(const CQVPeriphDescriptor& detected, const std::function<void()>& alsoAdopt)
{
    AdoptDetectedModel([&] {
        if (alsoAdopt)
            alsoAdopt();
        GetDescriptor().Reset();
        GetDescriptor().CopyCapabilities(detected);
        GetDescriptor().identity.name = detected.identity.name;
        SetConfigured(true);
        BuildDescriptor(false);
        ChooseDefaultSettings();
    });
}

TDeviceModel CQVPeriphSony_V5::Describe()
{
    return {.type = kType,
            .name = "Sony G5 (stream only)",
            .streamCounts = {2, 2},
            .firstStream = {{kCodecMJPEG}, {kCodecH264}},
            .secondStream = {{kCodecMJPEG}, {kCodecH264}},
            .ptz = {.panTilt = true, .zoom = true, .relative = true, .continuous = true, .preposition = true, .center = true}};
}

CQVPeriphSony_V5::CQVPeriphSony_V5() : CQVPeriphSony(Describe())
{
    SetDefaultParameters(true);
}

CQVVideoBasic* CQVPeriphSony_V5::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    CQVVideoBasic* video = Attach(std::make_unique<CQVVideoSonyG5>(), listIndex);
    video->SetStreamId(listIndex + 1);
    return video;
}

CQVAudioBasic* CQVPeriphSony_V5::CreateAudio()
{
    return Attach(std::make_unique<CQVAudioGeneric>());
}

CQVPTZBasic* CQVPeriphSony_V5::CreatePTZ()
{
    return GetDescriptor().HasPTZ() ? Attach(std::make_unique<CQVPTZHTTP2>(false)) : nullptr;
}

std::string CQVPeriphSony_V5::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* /*video*/) const
{
    return BuildSonyLaterMove(move, SonyAreaForm::Pixels);
}

std::string CQVPeriphSony_V5::BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic*) const
{
    return BuildSonyPresetCall(preset, speed);
}

std::string CQVPeriphSony_V5::BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const
{
    return BuildSonyPresetSet(preset);
}

std::string CQVPeriphSony_V5::BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const
{
    return BuildSonyPresetClear(preset);
}

TDeviceModel CQVPeriphSony_V6::Describe()
{
    TVideoCodecCaps mjpeg{.maxBitRateRange = {500, 8000}};
    FillBitRates(mjpeg.maxBitRates, mjpeg.maxBitRateRange, true);
    const TVideoCodecCaps other{
        .cbrBitRates = {64, 128, 256, 384, 512, 768, 1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 16000, 24000, 32000}};
    const std::vector<TVideoCodecModel> codecs{
        {kCodecMJPEG, mjpeg}, {kCodecMxPEG, other}, {kCodecMPEG4, other}, {kCodecH264, other}};
    return {.type = kType,
            .name = "Sony G6 (API V1.8.0)",
            .streamCounts = {2, 2},
            .firstStream = codecs,
            .secondStream = codecs,
            .audioIn = {kCodecG711Mu, kCodecG726},
            .audioOut = {kCodecG711Mu, kCodecG726},
            .ptz = {.relative = true, .continuous = true, .preposition = true, .center = true}};
}

TSonyDetectionRules CQVPeriphSony_V6::GetRules()
{
    const CQVPeriphModel lists(Describe());
    return {.h264VbrQualities = {90, 70, 50, 30, 10},
            .mjpegQualities = {90, 70, 50, 30, 10},
            .h264CbrBitRates = lists.GetCbrBitRates(0, kCodecH264).values,
            .mjpegMaxBitRates = lists.GetMaxBitRates(0, kCodecMJPEG)};
}

bool CQVPeriphSony_V6::AutoDetect()
{
    const std::optional<CQVPeriphDescriptor> detected = Detect(GetRules());
    if (detected)
        Commit(*detected);
    return detected.has_value();
}

CQVVideoBasic* CQVPeriphSony_V6::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    CQVVideoBasic* video = Attach(std::make_unique<CQVVideoSonyG6>(), listIndex);
    video->SetStreamId(listIndex + 1);
    return video;
}

TDeviceModel CQVPeriphSony_V7::Describe()
{
    const TVideoCodecCaps other{
        .cbrBitRates = {256, 384, 512, 768, 1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 16000, 24000, 32000}};
    const std::vector<TVideoCodecModel> codecs{{kCodecMJPEG}, {kCodecMxPEG, other}, {kCodecMPEG4, other}, {kCodecH264, other}};
    return {.type = kType,
            .name = "Sony G7 (API V0.5.0)",
            .streamCounts = {2, 2},
            .firstStream = codecs,
            .secondStream = codecs,
            .ptz = {.relative = true, .continuous = true, .preposition = true, .center = true}};
}

TSonyDetectionRules CQVPeriphSony_V7::GetRules()
{
    return {.cgiVersion = 7,
            .readsPtz = false,
            .readsAudioCodecs = true,
            .advancesOnAnyReply = true,
            .skipsFractionalRates = true,
            .mjpegQualities = {70, 50, 30},
            .writesBitRateLists = false};
}

CodecNames CQVPeriphSony_V7::GetAudioInCodecs() const
{
    return IsDetecting() ? ListSonyAudioCodecs(GetDescriptor().audioIn) : CQVPeriphSonyDetected::GetAudioInCodecs();
}

CodecNames CQVPeriphSony_V7::GetAudioOutCodecs() const
{
    return IsDetecting() ? ListSonyAudioCodecs(GetDescriptor().audioOut) : CQVPeriphSonyDetected::GetAudioOutCodecs();
}

TCapabilityList CQVPeriphSony_V7::GetAudioInBitRates(std::string_view codec) const
{
    return FindAudioCodecCaps(GetDescriptor().audioIn, codec).bitRates;
}

TCapabilityList CQVPeriphSony_V7::GetAudioOutBitRates(std::string_view codec) const
{
    return FindAudioCodecCaps(GetDescriptor().audioOut, codec).bitRates;
}

bool CQVPeriphSony_V7::AutoDetect()
{
    const std::optional<CQVPeriphDescriptor> detected = Detect(GetRules());
    if (detected)
        Commit(*detected);
    return detected.has_value();
}

CQVVideoBasic* CQVPeriphSony_V7::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    CQVVideoBasic* video = Attach(std::make_unique<CQVVideoSonyG7>(), listIndex);
    video->SetStreamId(listIndex + 1);
    return video;
}

TDeviceModel CQVPeriphSonyHM662::Describe()
{
    TVideoCodecCaps caps{.resolutions = {58, 31, 29, 22, 12},
                         .maxBitRateRange = {500, 8000},
                         .vbrCbr = BitRateControl::Switchable,
                         .cbrBitRateRange = {128, 16000}};
    FillDefaultQualities(caps.vbrQualities);
    FillBitRates(caps.cbrBitRates, caps.cbrBitRateRange, false);
    TVideoCodecCaps mjpeg = caps;
    mjpeg.frameRates = {1, 2, 3, 5, 8, 10, 13};
    FillBitRates(mjpeg.maxBitRates, mjpeg.maxBitRateRange, true);
    TVideoCodecCaps h264 = caps;
    h264.frameRates = {1, 2, 3, 5, 8, 10};
    h264.maxBitRateRange = {};
    const std::vector<TVideoCodecModel> codecs{{kCodecMJPEG, mjpeg}, {kCodecH264, h264}};
    TCapabilityList rotations;
    FillDefaultRotations(rotations);
    return {.type = kType,
            .name = "Sony SNC-HM662",
            .streamCounts = {2, 2},
            .rotations = rotations,
            .firstStream = codecs,
            .secondStream = codecs,
            .audioIn = {kCodecG711Mu},
            .audioOut = {kCodecG711Mu},
            .ptz = {.relative = true, .continuous = true, .preposition = true, .center = true},
            .io = {.inputs = 1}};
}
