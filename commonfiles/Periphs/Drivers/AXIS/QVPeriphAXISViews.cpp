/*
 * Turns a camera's display mode or sensor count into a set of videos whose stream ids ask for the
 * right views. In the multi-view class a mode change installs the sizes, stores the mode, rebuilds
 * list 0 and ends in ApplySettings, which numbers the streams and, in the Quad view, ties the
 * videos to the steps of a PTZ tour. The multi-sensor class builds its videos once, at the first
 * ApplySettings, unless a load came before it. Both number lists 0 and 1 alike, so either stream
 * of a view asks for the same picture.
 */
#include "Periphs/Drivers/AXIS/QVPeriphAXISViews.h"

#include "Periphs/Capabilities/Resolutions.h"

namespace
{

// The first `count` videos of a list, fewer when it is shorter.
std::vector<CQVVideoBasic*> TakeFirst(CQVListVideoBasic& list, size_t count)
{
    // The pointers are borrowed from the list and die with its videos, so take them afresh after
    // any erase or create.
    std::vector<CQVVideoBasic*> videos;
    for (const auto& video : list)
    {
        if (videos.size() == count)
            break;
        videos.push_back(video.get());
    }
    return videos;
}

std::string NameView(int number, const std::string& model)
{
    return "Video " + std::to_string(number) + " " + model;
}

} // namespace

TCapabilityList GetMultiViewSizes(int mode, bool m3027)
{
    switch (mode)
    {
    // Panorama sizes are all 8:3, such as 1920x720; the list at the end, which the overview gets,
    // is all 4:3.
    case kPanoramaMode:
        return m3027 ? SizeList({"320x120", "480x180", "640x240", "960x360", "1280x480", "1600x600"})
                     : SizeList({"320x120", "480x180", "640x240", "960x360", "1280x480", "1600x600", "1920x720"});
    case kDoublePanoramaMode:
        if (m3027)
            return SizeList(
                {"160x120", "240x180", "320x240", "480x360", "640x480", "800x600", "1024x768", "1280x960", "1600x1200"});
        // Only the M3027 offers this mode; for the other model it gets the general list.
        break;
    case kQuadViewMode:
        return m3027
                   ? SizeList({"160x90", "160x120", "240x180", "320x180", "320x240", "480x270", "480x360", "640x360", "640x480",
                               "800x450", "800x600"})
                   : SizeList({"160x90", "160x120", "240x180", "320x180", "320x240", "480x270", "480x360", "640x360", "640x480",
                               "800x450", "800x600", "1024x768", "1280x720", "1280x960", "1600x1200", "1920x1080", "1920x1440"});
    default: break;
    }
    return SizeList({"160x120", "240x180", "320x240", "480x360", "640x480", "800x600", "1024x768", "1280x960", "1600x1200",
                     "2048x1536", "2592x1944"});
}

CQVPeriphAXISMultiView::CQVPeriphAXISMultiView(TAxisRow row) : CQVPeriphAXIS(std::move(row))
{
    StoreDisplayMode(kOverviewMode);
    // The qualified name says which version runs: no override of a further derived class can be
    // reached during construction.
    CQVPeriphAXISMultiView::BuildDescriptor(true);
}

CQVPeriphAXISMultiView::~CQVPeriphAXISMultiView() = default;

TCapabilityList CQVPeriphAXISMultiView::GetDisplayModes() const
{
    if (IsM3027())
        return {kOverviewMode, kPanoramaMode, kDoublePanoramaMode, kQuadViewMode};
    return {kOverviewMode, kPanoramaMode, kQuadViewMode};
}

void CQVPeriphAXISMultiView::ApplySettings()
{
    CQVPeriphAXIS::ApplySettings();
    AssignViewStreams();
}

bool CQVPeriphAXISMultiView::SetStreamCodec(int listIndex, std::string_view codec)
{
    if (!CQVPeriphAXIS::SetStreamCodec(listIndex, codec))
        return false;
    // Ids, the audio flag and tour steps belong to video objects, so they are laid again on the
    // videos that the lists hold after the change.
    AssignViewStreams();
    return true;
}

// The PTZ manager serves the Quad view; once a device has had one, it keeps it.
void CQVPeriphAXISMultiView::BeforeLoad()
{
    CQVPeriphAXIS::BeforeLoad();
    GetDescriptor().ptz.panTilt = GetDescriptor().ptz.zoom = true;
}

void CQVPeriphAXISMultiView::InstallModeSizes(int mode)
{
    const TCapabilityList sizes = GetMultiViewSizes(mode, IsM3027());
    for (const int stream : {0, 1})
    {
        for (const std::string_view codec : kVideoCodecs)
        {
            TCapabilityList& list = FindVideoCodecCaps(GetDescriptor().video, stream, codec).resolutions;
            // Replaces the whole list, so no size of the previous mode stays on offer for either
            // stream or any codec.
            list = sizes;
            SortResolutions(list);
        }
    }
}

void CQVPeriphAXISMultiView::SetDisplayMode(int mode)
{
    const Pause pause(*this);
    AssignViewStreams();
    InstallModeSizes(mode);
    // Setting the current mode again refreshes ids and sizes but keeps the videos and their
    // settings.
    if (mode == GetDisplayMode())
        return;
    StoreDisplayMode(mode);
    // The flags go up before the HasPTZ test, so that entering the Quad view finds or creates the
    // manager that BindQuadTour needs. Leaving the Quad view does not lower them.
    if (mode == kQuadViewMode)
        GetDescriptor().ptz.panTilt = GetDescriptor().ptz.zoom = true;
    if (GetDescriptor().HasPTZ() && !GetPTZ())
        CreatePTZ();
    // Defaults come before the videos, because CreateVideo below takes its codec from the settings
    // of list 0.
    ChooseDefaultSettings();
    KeepFirstVideo();
    if (mode == kQuadViewMode)
        MakeQuadVideos();
    ApplySettings();
}

// The steps of a tour must not outlive the views that they aim.
void CQVPeriphAXISMultiView::KeepFirstVideo()
{
    CQVListVideoBasic& videos = *GetVideoList(0);
    if (videos.GetSize() > 1)
    {
        // The steps hold plain pointers to the videos, so the manager leaves the tour before any
        // of them is erased.
        if (CQVPTZBasic* manager = GetPTZ())
            manager->SetMode(PTZMode::Manual);
    }
    // Erasing from the tail keeps the first video, which MakeQuadVideos then copies.
    while (videos.GetSize() > 1)
        videos.Erase(videos.GetAt(videos.GetSize() - 1));
    if (videos.IsEmpty())
        CreateVideo(GetVideoSettings(0).codec, 0);
}

// Expects list 0 to hold just the video that KeepFirstVideo left, and adds views 2 to 4 as copies
// of it. The name is set after CopyFrom, so that a copied one cannot remain. A view that cannot be
// created is skipped.
void CQVPeriphAXISMultiView::MakeQuadVideos()
{
    CQVVideoBasic* first = GetVideoList(0)->GetHead();
    if (!first)
        return;
    first->SetName(NameView(1, GetTypeName()));
    for (int number = 2; number <= kQuadViews; ++number)
    {
        if (CQVVideoBasic* view = CreateVideo(GetVideoSettings(0).codec, 0))
        {
            view->CopyFrom(*first, false);
            view->SetName(NameView(number, GetTypeName()));
        }
    }
}

void CQVPeriphAXISMultiView::AssignViewStreams()
{
    const std::vector<CQVVideoBasic*> firsts = TakeFirst(*GetVideoList(0), kQuadViews);
    const std::vector<CQVVideoBasic*> seconds = TakeFirst(*GetVideoList(1), kQuadViews);
    const int mode = GetDisplayMode();
    for (const auto* videos : {&firsts, &seconds})
    {
        for (size_t index = 0; index < videos->size(); ++index)
        {
            // In the Quad view videos 0 to 3 get ids 5 to 8. In the other modes only the first
            // video gets one: 2 for the panorama, 3 for the double panorama, 1 for the rest.
            if (mode == kQuadViewMode)
                (*videos)[index]->SetStreamId(5 + static_cast<int>(index));
            else if (index == 0)
                (*videos)[index]->SetStreamId(mode == kPanoramaMode ? 2 : mode == kDoublePanoramaMode ? 3 : 1);
        }
    }
    // Only the first view carries the sound, or four Quad views would each bring the same audio.
    for (size_t index = 0; index < firsts.size(); ++index)
        firsts[index]->SetCarriesAudioIn(index == 0);
    if (mode != kQuadViewMode)
        return;
    BindQuadTour(firsts);
    GetDescriptor().ptz.panTilt = GetDescriptor().ptz.zoom = true;
}

// Presets and steps are reused by index and added only where missing, so calling this at every
// ApplySettings does not make the tour grow beyond four steps.
void CQVPeriphAXISMultiView::BindQuadTour(const std::vector<CQVVideoBasic*>& views)
{
    CQVPTZBasic* manager = GetPTZ();
    if (!manager)
        return;
    manager->SetMode(PTZMode::Views);
    // Asked for after the switch to Views, so that it is the tour current in that mode.
    CQVPTZRondeVCam* tour = manager->GetCurrentTour();
    if (!tour)
        return;
    for (int index = 0; index < kQuadViews; ++index)
    {
        CQVPTZPosition* preset = nullptr;
        {
            // The lock covers the lookup alone and is released before AddPosition; the step below
            // follows the same pattern.
            const auto lock = manager->Lock();
            preset = index < manager->GetPositionList().GetSize() ? manager->GetPositionList().GetAt(index) : nullptr;
        }
        if (!preset)
            preset = manager->AddPosition(std::make_unique<CQVPTZPosition>());
        CQVPTZVideoPosition* step = nullptr;
        {
            const auto lock = manager->Lock();
            step = index < tour->GetSize() ? tour->GetAt(index) : nullptr;
        }
        if (!step)
            step = manager->AddStep(preset);
        const auto lock = manager->Lock();
        step->SetPosition(preset);
        // With three views the fourth step gets a null video rather than a stale pointer.
        step->SetVideo(index < std::ssize(views) ? views[index] : nullptr);
    }
}

CQVPeriphAXISMultiSensor::~CQVPeriphAXISMultiSensor() = default;

void CQVPeriphAXISMultiSensor::ApplySettings()
{
    CQVPeriphAXIS::ApplySettings();
    BuildViewVideos();
    NumberViews();
}

// A loaded device keeps the videos that it stored.
void CQVPeriphAXISMultiSensor::SyncFromObjects()
{
    // Set before anything else, so that no ApplySettings from here on replaces the loaded videos
    // with new ones.
    m_viewsBuilt = true;
    CQVPeriphAXIS::SyncFromObjects();
    NumberViews();
}

void CQVPeriphAXISMultiSensor::BuildViewVideos()
{
    // The flag goes up before the work, because the ApplySettings at the end comes back here: the
    // nested call returns at once and only numbers the views.
    if (std::exchange(m_viewsBuilt, true))
        return;
    ChooseDefaultSettings();
    GetVideoList(0)->Clear();
    CQVVideoBasic* first = CreateVideo(GetVideoSettings(0).codec, 0);
    if (!first)
        return;
    first->SetName(NameView(1, GetTypeName()));
    for (int number = 2; number <= GetViewCount(); ++number)
    {
        if (CQVVideoBasic* view = CreateVideo(GetVideoSettings(0).codec, 0))
        {
            view->CopyFrom(*first, false);
            view->SetName(NameView(number, GetTypeName()));
        }
    }
    ApplySettings();
}

// Ids count from 1, so four sensors give 1 to 4. For a video on channel 0, GetAxisCameraNumber
// passes that id on as the camera number.
void CQVPeriphAXISMultiSensor::NumberViews()
{
    for (const int stream : {0, 1})
    {
        const std::vector<CQVVideoBasic*> views = TakeFirst(*GetVideoList(stream), GetViewCount());
        for (size_t index = 0; index < views.size(); ++index)
            views[index]->SetStreamId(static_cast<int>(index) + 1);
    }
}
