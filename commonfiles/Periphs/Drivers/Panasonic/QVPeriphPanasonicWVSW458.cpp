/*
 * Serves a fisheye camera whose display mode decides the sizes on offer, the image-mode text, the
 * PTZ axes and how many first streams exist. Sizes, text and axes come from one table, read
 * through FindMode with the device's current mode. A mode change stores the new mode, rebuilds the
 * first stream list and ends in ApplySettings, whose last step gives the streams their ids and
 * audio flags. Loading saved settings reaches the same state through SyncFromObjects, which
 * installs the mode's lists before the base class looks at them.
 */
#include "Periphs/Drivers/Panasonic/QVPeriphPanasonicWVSW458.h"

#include "Periphs/Capabilities/Resolutions.h"

namespace
{

struct TFisheyeMode
{
    int mode;
    TCapabilityList sizes;
    std::string_view imageMode;
    bool ptz = false;
};

constexpr std::array kModes{
    TFisheyeMode{12, SizeList({"320x180", "640x360", "1920x1080"}), "layout=ceiling&img_pattern=wpanorama"},
    TFisheyeMode{13, SizeList({"320x180", "640x360", "1280x720"}), "layout=ceiling&img_pattern=1m_wpanorama"},
    TFisheyeMode{14, SizeList({"QVGA", "VGA", "1280x960"}), "layout=ceiling&img_pattern=ptz_4"},
    TFisheyeMode{15, SizeList({"QVGA", "VGA", "1280x960"}), "layout=ceiling&img_pattern=ptz_1", true},
    TFisheyeMode{16, SizeList({"320x180", "640x360", "1920x1080"}), "layout=wall&img_pattern=panorama"},
    TFisheyeMode{17, SizeList({"320x180", "640x360", "1280x720"}), "layout=wall&img_pattern=1m_panorama"},
    TFisheyeMode{18, SizeList({"QVGA", "VGA", "1280x960"}), "layout=wall&img_pattern=ptz_4"},
    TFisheyeMode{19, SizeList({"QVGA", "VGA", "1280x960"}), "layout=wall&img_pattern=ptz_1", true},
    TFisheyeMode{20, SizeList({"1280x960", "2048x1536"}), "layout=wall&img_pattern=3m_fisheye"},
    TFisheyeMode{21, SizeList({"QVGA", "VGA", "1280x960"}), "layout=wall&img_pattern=1.3m_fisheye"},
    TFisheyeMode{22, SizeList({"VGA"}), "layout=ceiling&img_pattern=4stream"},
};

// A mode outside the list is served as the first one.
const TFisheyeMode& FindMode(int mode)
{
    // Mode 15 finds its own row, while a mode such as 30 matches none and gets the row of mode 12,
    // so callers need no check of their own.
    const auto found = std::ranges::find(kModes, mode, &TFisheyeMode::mode);
    return found == kModes.end() ? kModes.front() : *found;
}

} // namespace

TCapabilityList CQVPeriphPanasonicWVSW458::GetModeResolutions(int mode)
{
    return FindMode(mode).sizes;
}

CQVPeriphPanasonicWVSW458::CQVPeriphPanasonicWVSW458() : CQVPeriphPanasonicWV(DescribePanasonicSW458())
{
    SetInitialDisplayMode(kFirstMode);
    BuildDescriptor(true);
}

std::string CQVPeriphPanasonicWVSW458::GetImgModeParams() const
{
    return std::string(FindMode(GetDisplayMode()).imageMode);
}

void CQVPeriphPanasonicWVSW458::SetPtzAxes()
{
    // Axes are only switched on here: in a mode without PTZ the flags keep the values they had.
    if (FindMode(GetDisplayMode()).ptz)
    {
        GetDescriptor().ptz.panTilt = true;
        GetDescriptor().ptz.zoom = true;
    }
}

void CQVPeriphPanasonicWVSW458::InstallModeResolutions(int mode)
{
    TCapabilityList sizes = GetModeResolutions(mode);
    SortResolutions(sizes);
    for (const int stream : {0, 1})
    {
        // Sizes depend on the mode and not on the stream or codec, so one sorted list goes to
        // both.
        for (const std::string_view codec : kVideoCodecs)
            FindVideoCodecCaps(GetDescriptor().video, stream, codec).resolutions = sizes;
    }
}

// A loaded size is judged by the lists of the loaded mode, not by those of the mode that the device was made in.
void CQVPeriphPanasonicWVSW458::SyncFromObjects()
{
    InstallModeResolutions(GetDisplayMode());
    // The quad mode counts as one stream because its four pictures all sit in list 0.
    GetDescriptor().video.streamCount = GetDisplayMode() == kQuadStreams ? 1 : 2;
    SetPtzAxes();
    CQVPeriphPanasonicWV::SyncFromObjects();
}

void CQVPeriphPanasonicWVSW458::SetDisplayMode(int mode)
{
    const Pause pause(*this);
    ApplyModeToStreams();
    InstallModeResolutions(mode);
    // An unchanged mode keeps its streams; only its size lists have been installed again.
    if (mode == GetDisplayMode())
        return;
    // Stored before the steps below, since SetPtzAxes and ApplySettings read the mode back through
    // GetDisplayMode.
    SetInitialDisplayMode(mode);
    SetPtzAxes();
    if (GetDescriptor().HasPTZ() && !GetPTZ())
        CreatePTZ();
    GetDescriptor().video.streamCount = mode == kQuadStreams ? 1 : 2;
    ChooseDefaultSettings();
    RebuildFirstStreams(mode);
    // Has to follow the rebuild, so that ApplyModeToStreams, its last step, also numbers the
    // streams just made.
    ApplySettings();
}

// The first stream stays; in the quad mode three more look at the other quarters.
void CQVPeriphPanasonicWVSW458::RebuildFirstStreams(int mode)
{
    CQVListVideoBasic& streams = *GetVideoList(0);
    // Erasing from the tail keeps the head, which the quarters are copied from: going from mode 22
    // to 12 removes the fourth, third and second streams.
    while (streams.GetSize() > 1)
        streams.Erase(streams.GetAt(streams.GetSize() - 1));
    if (streams.IsEmpty())
        CreateVideo(GetVideoSettings(0).codec, 0);
    CQVVideoBasic* first = streams.GetHead();
    if (mode != kQuadStreams || !first)
        return;
    first->SetName("Video 1 " + GetTypeName());
    for (int quarter = 2; quarter <= 4; ++quarter)
    {
        CQVVideoBasic* video = CreateVideo(GetVideoSettings(0).codec, 0);
        if (!video)
            continue;
        video->CopyFrom(*first, false);
        video->SetName("Video " + std::to_string(quarter) + " " + GetTypeName());
    }
}

void CQVPeriphPanasonicWVSW458::ApplySettings()
{
    const Pause pause(*this);
    if (GetDisplayMode() == kFisheye3M)
    {
        // This mode fixes one size per codec, whatever was chosen before, and it does so ahead of
        // the base call that applies the settings.
        for (const int stream : {0, 1})
        {
            TVideoSettings& settings = GetVideoSettings(stream);
            if (settings.codec == kCodecH264)
                settings.SetResolution(FindResolutionId("1280x960"));
            else if (settings.codec == kCodecMJPEG)
                settings.SetResolution(FindResolutionId("2048x1536"));
        }
    }
    CQVPeriphPanasonicWV::ApplySettings();
    ApplyModeToStreams();
}

bool CQVPeriphPanasonicWVSW458::SetStreamCodec(int listIndex, std::string_view codec)
{
    if (!CQVPeriphPanasonicWV::SetStreamCodec(listIndex, codec))
        return false;
    // Done again after a codec change, so that ids and the audio flag hold for whatever streams
    // the list now has.
    ApplyModeToStreams();
    return true;
}

void CQVPeriphPanasonicWVSW458::BeforeLoad()
{
    GetDescriptor().ptz.panTilt = true;
    GetDescriptor().ptz.zoom = true;
}

// Only the first stream's connection carries the audio; in the quad mode each stream names its quarter.
void CQVPeriphPanasonicWVSW458::ApplyModeToStreams()
{
    const bool quad = GetDisplayMode() == kQuadStreams;
    int position = 0;
    for (const auto& video : *GetVideoList(0))
    {
        if (position == 4)
            break;
        // Quarters are numbered from 1 because a WV H.264 stream adds a channel to its path when
        // its id is not zero: the third quarter asks for /MediaInput/h264/stream_1/ch_3, and a
        // single picture with id 0 for the bare path.
        if (quad)
            video->SetStreamId(position + 1);
        else if (position == 0)
            video->SetStreamId(0);
        video->SetCarriesAudioIn(position == 0);
        ++position;
    }
    SetPtzAxes();
    ClearCapabilityList(GetDescriptor().video.rotations);
    if (!quad)
        FillDefaultRotations(GetDescriptor().video.rotations);
}
