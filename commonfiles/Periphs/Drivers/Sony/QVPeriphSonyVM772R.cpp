#include "Periphs/Drivers/Sony/QVPeriphSonyVM772R.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVListPeriphBasic.h"

namespace
{

struct TViewMode
{
    int mode;
    int views;
    bool secondStream;                  // H.264 on the second stream too
    TCapabilityList mainSizes;          // of the main view's first stream
    TCapabilityList otherSizes;         // of the other views' first streams
    TCapabilityList secondSizes;        // of the main view's second stream
    TCapabilityList numberedSizes = {}; // of the main view's first stream that take number 2, not 1
};

constexpr std::array kViewModes{
    TViewMode{56, 1, false, SizeList({"3840x2160", "2880x2160"}), {}, {}},
    TViewMode{57,
              1,
              true,
              SizeList({"2880x2160", "1440x1080", "960x720"}),
              {},
              SizeList({"640x480", "320x240"}),
              SizeList({"1440x1080", "960x720"})},
    TViewMode{58,
              1,
              true,
              SizeList({"3840x2160", "1920x1080", "1280x720"}),
              {},
              SizeList({"640x360", "320x180"}),
              SizeList({"1920x1080", "1280x720"})},
    TViewMode{59, 3, false, SizeList({"1920x1080", "1440x1080"}), SizeList({"1920x1080"}), {}},
    TViewMode{60, 5, false, SizeList({"1920x1080", "1440x1080"}), SizeList({"640x480"}), {}},
};

// Whether the settings' size label is the size of one of the entries, from the first.
bool IsSizeAt(const TCapabilityList& sizes, size_t place, std::string_view label)
{
    return sizes.entries[place] != TCapabilityList::kEmpty && GetResolution(sizes.entries[place]).label == label;
}

bool HasSize(const TCapabilityList& sizes, std::string_view label)
{
    return std::ranges::any_of(sizes.GetValues(), [label](ResolutionId id) { return GetResolution(id).label == label; });
}

const TViewMode* FindViewMode(int mode)
{
    const auto found = std::ranges::find(kViewModes, mode, &TViewMode::mode);
    return found == kViewModes.end() ? nullptr : &*found;
}

CQVVideoBasic* HeadOf(CQVPeriphBasic& device, int stream)
{
    return device.GetVideoList(stream)->GetHead();
}

TDeviceModel WithViewIdentity(TDeviceModel model, PeriphType type, std::string testedFirmware)
{
    model.type = type;
    model.name = "Sony SNC-VM772R";
    model.testedFirmware = std::move(testedFirmware);
    for (const TViewMode& mode : kViewModes)
        model.displayModes.Add(mode.mode);
    FillDefaultRotations(model.rotations);
    model.audioIn = {kCodecG711Mu, kCodecG726};
    model.audioOut = {};
    return model;
}

} // namespace

TDeviceModel CQVPeriphSonyVM772R::Describe()
{
    return WithViewIdentity(CQVPeriphSony_V7::Describe(), kType, "1.0.5");
}

CQVPeriphSonyVM772R::CQVPeriphSonyVM772R() : CQVPeriphSonyVM772RFamily(Describe())
{
    BuildDescriptor(true);
    MakeVideoServer(GetDeviceFactory());
    SetOffersDefaultParameters(true);
    SetDisplayMode(kDefaultMode);
}

CQVPeriphSonyVM772R::~CQVPeriphSonyVM772R()
{
    if (GetChildList())
        GetChildList()->Clear(); // the views feed our audio-in objects
}

// The camera's sound comes with the main view's stream, so it is made whether or not the camera has video of its own.
void CQVPeriphSonyVM772R::CreateObjects(bool allChannels)
{
    CQVPeriphSony_V7::CreateObjects(allChannels);
    if (GetDescriptor().HasAudioIn() && GetAudioList().IsEmpty())
        CreateAudio();
}

CQVPeriphBasic* CQVPeriphSonyVM772R::CreateChild(int channel)
{
    auto* view = static_cast<CQVPeriphSonyVM772RSub*>(AttachChannel(std::make_unique<CQVPeriphSonyVM772RSub>(), channel));
    if (!view)
        return nullptr;
    view->SetDisplayMode(GetDisplayMode());
    view->ChooseDefaultSettings();
    ValidateSettings();
    return view;
}

void CQVPeriphSonyVM772R::SetDisplayMode(int mode)
{
    if (mode == GetDisplayMode())
        return;
    const Pause pause(*this);
    SetInitialDisplayMode(mode);
    ChooseDefaultSettings();
    for (int channel = 0; channel < kMaxChannels; ++channel)
        RemoveChannelVideos(channel);
    const TViewMode* views = FindViewMode(mode);
    for (int channel = 0; channel < (views ? views->views : 1); ++channel)
        EnableChannel(channel);
    ApplySettings();
}

void CQVPeriphSonyVM772R::ApplySettings()
{
    const Pause pause(*this);
    CQVPeriphSony_V7::ApplySettings();
    AssignVideoNumbers();
}

bool CQVPeriphSonyVM772R::SetStreamCodec(int listIndex, std::string_view codec)
{
    if (!CQVPeriphSony_V7::SetStreamCodec(listIndex, codec))
        return false;
    AssignVideoNumbers();
    return true;
}

void CQVPeriphSonyVM772R::ValidateSettings()
{
    CQVPeriphSony_V7::ValidateSettings();
    if (!GetChildList())
        return;
    for (const auto& view : *GetChildList())
    {
        view->SetDisplayMode(GetDisplayMode());
        view->SetDefaultParameters(UsesDefaultParameters());
        view->CopyConnection(*this);
        view->ValidateSettings();
    }
    AgreeOnRotation();
}

// When exactly one view is turned 0°, else 90°, else 180°, every view takes that rotation: the camera has one sensor.
void CQVPeriphSonyVM772R::AgreeOnRotation()
{
    std::map<int32_t, int> counts;
    for (const auto& view : *GetChildList())
        ++counts[view->GetVideoSettings(0).rotation];
    for (const int32_t rotation : {0, 90, 180})
    {
        if (counts[rotation] != 1)
            continue;
        for (const auto& view : *GetChildList())
            view->GetVideoSettings(0).rotation = rotation;
        return;
    }
}

// The camera numbers its streams across the views: the main view's by its size, the others by their place.
void CQVPeriphSonyVM772R::AssignVideoNumbers()
{
    const TViewMode* mode = FindViewMode(GetDisplayMode());
    if (!mode || !GetChildList())
        return;
    int place = 0;
    for (const auto& view : *GetChildList())
    {
        if (place == 5)
            break;
        CQVVideoBasic* first = HeadOf(*view, 0);
        if (place > 0)
        {
            if (first)
                first->SetStreamId(place + 1);
            ++place;
            continue;
        }
        ++place;
        if (!first)
            continue;
        if (!mode->secondStream)
        {
            first->SetStreamId(1);
            continue;
        }
        const std::string& size = first->GetSettings().resolutionText;
        if (IsSizeAt(mode->mainSizes, 0, size))
            first->SetStreamId(1);
        else if (HasSize(mode->numberedSizes, size))
            first->SetStreamId(2);
        CQVVideoBasic* second = HeadOf(*view, 1);
        if (!second)
            return;
        const std::string& secondSize = second->GetSettings().resolutionText;
        if (IsSizeAt(mode->secondSizes, 0, secondSize))
            second->SetStreamId(3);
        else if (IsSizeAt(mode->secondSizes, 1, secondSize))
            second->SetStreamId(4);
    }
}

CQVPeriphSonyVM772RSub::CQVPeriphSonyVM772RSub()
    : CQVPeriphSonyVM772RFamily(WithViewIdentity(CQVPeriphSony_V7::Describe(), kType, ""))
{
    MakeChannel();
    SetInitialDisplayMode(CQVPeriphSonyVM772R::kDefaultMode);
    BuildDescriptor(true);
}

CodecNames CQVPeriphSonyVM772RSub::GetViewCodecs(int mode, int stream)
{
    const TViewMode* views = FindViewMode(mode);
    if (!views || (stream > 0 && !views->secondStream))
        return {};
    return {kCodecH264};
}

TCapabilityList CQVPeriphSonyVM772RSub::GetViewResolutions(int mode, int view, int stream)
{
    const TViewMode* views = FindViewMode(mode);
    if (!views || view >= views->views)
        return {};
    if (stream > 0)
        return view == 0 ? views->secondSizes : TCapabilityList{};
    return view == 0 ? views->mainSizes : views->otherSizes;
}

TCapabilityList CQVPeriphSonyVM772RSub::GetViewFrameRates(int mode)
{
    if (!FindViewMode(mode))
        return {};
    return mode == 56 ? TCapabilityList{30, 15} : TCapabilityList{1, 2, 3, 4, 5, 10};
}

CodecNames CQVPeriphSonyVM772RSub::GetVideoCodecs(int stream) const
{
    return GetViewCodecs(CQVPeriphSonyVM772R::kDefaultMode, stream);
}

TCapabilityList CQVPeriphSonyVM772RSub::GetResolutions(int stream, std::string_view /*codec*/) const
{
    return GetViewResolutions(CQVPeriphSonyVM772R::kDefaultMode, 0, stream);
}

TCapabilityList CQVPeriphSonyVM772RSub::GetFrameRates(int /*stream*/, std::string_view /*codec*/) const
{
    return GetViewFrameRates(CQVPeriphSonyVM772R::kDefaultMode);
}

std::string CQVPeriphSonyVM772RSub::FormatFrameRate(int32_t frameRate) const
{
    switch (frameRate)
    {
    case 2: return "1.7";
    case 3: return "2.5";
    case 4: return "3.3";
    default: return CQVPeriphSony_V7::FormatFrameRate(frameRate);
    }
}

// The main view's streams carry the camera's sound into the camera's own audio-in objects, which it keeps.
CQVListAudioBasic& CQVPeriphSonyVM772RSub::GetFedAudioList()
{
    CQVPeriphBasic* camera = GetParent();
    const bool main = camera && camera->GetChildList() && camera->GetChildList()->GetAt(0) == this;
    return main ? camera->GetAudioList() : CQVPeriphSony_V7::GetFedAudioList();
}

void CQVPeriphSonyVM772RSub::FillViewCapabilities()
{
    const int mode = GetDisplayMode();
    for (const int stream : {0, 1})
    {
        for (const std::string_view codec : {kCodecMJPEG, kCodecMxPEG, kCodecMPEG4, kCodecH264})
        {
            TVideoCodecCaps& caps = FindVideoCodecCaps(GetDescriptor().video, stream, codec);
            caps.supported = false;
            ClearCapabilityList(caps.resolutions);
            ClearCapabilityList(caps.frameRates);
        }
        for (const std::string_view codec : GetViewCodecs(mode, stream))
        {
            TVideoCodecCaps& caps = FindVideoCodecCaps(GetDescriptor().video, stream, codec);
            caps.supported = true;
            caps.maxStreams = GetStreamCounts().perCodec;
            caps.resolutions = GetViewResolutions(mode, GetChannelIndex(), stream);
            SortResolutions(caps.resolutions);
            caps.frameRates = GetViewFrameRates(mode);
            SortCapabilityValues(caps.frameRates);
        }
    }
}

void CQVPeriphSonyVM772RSub::ChooseDefaultSettings()
{
    FillViewCapabilities();
    CQVPeriphSony_V7::ChooseDefaultSettings();
    if (const TViewMode* mode = FindViewMode(GetDisplayMode()))
    {
        SetUseSecondStream(mode->secondStream || (mode->mode >= 59 && GetChannelIndex() == 0));
        SetRebuildSecondStream(false);
    }
}
