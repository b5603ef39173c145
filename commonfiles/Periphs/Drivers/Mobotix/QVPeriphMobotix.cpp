#include "Periphs/Drivers/Mobotix/QVPeriphMobotix.h"

#include "Periphs/Audio/QVSIPCall.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Video/Codecs/QVDecoderMXPEG.h"

#include <mutex>

namespace
{

constexpr std::string_view kFullSensor = "2592x1944";

} // namespace

// The lock covers `video`, `users` and `views`. The decoder and the pieces are the source thread's, once Open has started it.
struct CQVPeriphMobotix::TSharedSource
{
    mutable std::mutex lock;
    std::unique_ptr<CQVVideoMobotix> video;
    int users = 0;
    std::vector<CQVVideoBasic*> views; // of the list, as the source started
    CQVDecoderMXPEG decoder;
    std::vector<CQVBuffer> pieces;
};

CQVPeriphMobotix::CQVPeriphMobotix(TDeviceModel model, bool rotatesBoth, bool fullSensorFirst)
    : CQVPeriphVendorModel(std::move(model)), m_rotatesBoth(rotatesBoth),
      m_fullSensorFirst(fullSensorFirst), m_sources{std::make_unique<TSharedSource>(), std::make_unique<TSharedSource>()}
{
}

// The views have closed their sources as they stopped.
CQVPeriphMobotix::~CQVPeriphMobotix()
{
    StopDevice();
}

void CQVPeriphMobotix::ChooseDefaultSettings()
{
    CQVPeriphVendorModel::ChooseDefaultSettings();
    if (!m_fullSensorFirst)
        return;
    TVideoSettings& first = GetVideoSettings(0);
    first.resolution = FindResolutionId(kFullSensor);
    first.resolutionText = kFullSensor;
}

// The base gives each first stream its second.
void CQVPeriphMobotix::ApplySettings()
{
    const Pause pause(*this);
    KeepOneStreamAView();
    CQVPeriphVendorModel::ApplySettings();
}

void CQVPeriphMobotix::KeepOneStreamAView()
{
    CQVListVideoBasic& views = *GetVideoList(0);
    const int wanted = GetMobotixViewCount(GetDisplayMode());
    while (views.GetSize() > wanted)
        views.Erase(views.GetAt(views.GetSize() - 1));
    while (!views.IsEmpty() && views.GetSize() < wanted)
    {
        CQVVideoBasic* view = CreateVideo(GetVideoSettings(0).codec, 0);
        if (!view)
            break;
        view->SetName(GetTypeName() + " - " + std::to_string(views.GetSize()));
    }
}

// CHANNEL_ID tells the streams apart: the first sets the camera, the second asks for its own size.
CQVVideoBasic* CQVPeriphMobotix::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    CQVVideoBasic* video = Attach(std::make_unique<CQVVideoMobotix>(), listIndex);
    if (video)
        video->SetChannel(listIndex);
    return video;
}

CQVSIPBasic* CQVPeriphMobotix::CreateSIP()
{
    return HasSIPAudioIn() ? Attach(std::make_unique<CQVSIPMobotix>()) : nullptr;
}

// The source reads what the first view of its list would: its settings and its port. The views are taken before the source's
// lock, which is never held while a list's lock is wanted.
bool CQVPeriphMobotix::OpenSharedStream(int channel)
{
    if (channel < 0 || channel > 1 || (channel == 1 && !UsesSecondStream()))
        return false;
    std::vector<CQVVideoBasic*> views;
    {
        const CQVListVideoBasic& list = *GetVideoList(channel);
        const auto lock = list.Lock();
        for (int index = 0; index < list.GetSize(); ++index)
            views.push_back(list.GetAt(index));
    }
    if (views.empty())
        return false;
    TSharedSource& source = *m_sources[channel];
    const std::scoped_lock lock(source.lock);
    ++source.users;
    if (source.video)
        return true;
    auto video = std::make_unique<CQVVideoMobotix>();
    video->SetDevice(this);
    video->CopyFrom(*views.front(), false);
    video->SetPort(views.front()->GetPort());
    video->SetChannel(channel);
    video->SetSharedSource(true);
    source.views = std::move(views);
    source.decoder.Reset();
    source.decoder.SetSplitMode(GetMobotixSplitMode(GetDisplayMode()));
    source.video = std::move(video);
    source.video->Start();
    return true;
}

bool CQVPeriphMobotix::CloseSharedStream(int channel)
{
    if (channel < 0 || channel > 1)
        return false;
    TSharedSource& source = *m_sources[channel];
    std::unique_ptr<CQVVideoMobotix> stopping;
    {
        const std::scoped_lock lock(source.lock);
        if (source.users == 0)
            return false;
        if (--source.users == 0)
            stopping = std::move(source.video);
    }
    if (stopping)
        stopping->Stop();
    return true;
}

// Piece k goes to the k-th view, which takes it as a picture of its own: the pieces are JPEG whatever the views' codec. No lock
// is held while the views are fed: a view that stops meanwhile waits for this thread before it goes.
void CQVPeriphMobotix::DispatchSharedFrame(int channel, ByteSpan frame, int64_t timestamp)
{
    TSharedSource& source = *m_sources[channel];
    std::vector<CQVVideoBasic*> views;
    {
        const std::scoped_lock lock(source.lock);
        if (!source.video)
            return;
        views = source.views;
    }
    if (!source.decoder.Decode(frame))
        return;
    source.pieces.resize(static_cast<size_t>(GetMobotixViewCount(GetDisplayMode())));
    uint64_t mxf = 0;
    TFrameCounter counter = 0;
    if (!source.decoder.GetFrames(source.pieces, mxf, counter))
        return;
    for (size_t index = 0; index < source.pieces.size() && index < views.size(); ++index)
    {
        const CQVBuffer& piece = source.pieces[index];
        if (piece.IsEmpty())
            continue;
        CQVVideoBasic& view = *views[index];
        view.SetConnected(true);
        view.RestartTimeout();
        view.PushJpeg(piece.GetSpan(), timestamp);
    }
}

bool CQVPeriphMobotix::IsSharedStreamRunning(int channel) const
{
    const TSharedSource& source = *m_sources[channel];
    const std::scoped_lock lock(source.lock);
    return source.video != nullptr;
}
