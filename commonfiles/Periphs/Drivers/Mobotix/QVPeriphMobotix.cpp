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
// `feeding` is held while the pieces go out, so that a view's closing can wait for a push to it that is under way.
struct CQVPeriphMobotix::TSharedSource
{
    mutable std::mutex lock;
    std::mutex feeding;
    std::unique_ptr<CQVVideoMobotix> video;
    int users = 0;
    std::vector<CQVVideoMobotix*> views; // of the list, as the source started; null for a stream of another class
    CQVDecoderMXPEG decoder;
    std::vector<CQVBuffer> pieces;
};

CQVPeriphMobotix::CQVPeriphMobotix(TDeviceModel model, bool rotatesBoth, bool fullSensorFirst)
    : CQVPeriphVendorModel(std::move(model)), m_rotatesBoth(rotatesBoth),
      m_fullSensorFirst(fullSensorFirst), m_sources{std::make_unique<TSharedSource>(), std::make_unique<TSharedSource>()}
{
}

// The views have closed their sources as they stopped.
CQVPeriphMobotix::~CQVPeriphMobotix() = default;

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
    std::vector<CQVVideoMobotix*> views;
    const CQVVideoBasic* first = nullptr;
    {
        const CQVListVideoBasic& list = *GetVideoList(channel);
        const auto lock = list.Lock();
        first = list.GetHead();
        for (int index = 0; index < list.GetSize(); ++index)
            views.push_back(dynamic_cast<CQVVideoMobotix*>(list.GetAt(index)));
    }
    if (!first)
        return false;
    TSharedSource& source = *m_sources[channel];
    const std::scoped_lock lock(source.lock);
    ++source.users;
    if (source.video)
        return true;
    auto video = std::make_unique<CQVVideoMobotix>();
    video->SetDevice(this);
    video->CopyFrom(*first, false);
    video->SetPort(first->GetPort());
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
    // The view that closes has stopped viewing: once a push under way is over, it gets no more pieces.
    {
        const std::scoped_lock wait(source.feeding);
    }
    if (stopping)
        stopping->Stop();
    return true;
}

// Piece k goes to the k-th view, if it is open, which takes it as a picture of its own: the pieces are JPEG whatever the views'
// codec. A view that is yet to open or has closed gets nothing, and so is never marked connected by this thread. Only `feeding`
// is held while the views are fed.
void CQVPeriphMobotix::DispatchSharedFrame(int channel, ByteSpan frame, int64_t timestamp)
{
    TSharedSource& source = *m_sources[channel];
    std::vector<CQVVideoMobotix*> views;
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
    const std::scoped_lock feeding(source.feeding);
    for (size_t index = 0; index < source.pieces.size() && index < views.size(); ++index)
    {
        const CQVBuffer& piece = source.pieces[index];
        if (piece.IsEmpty() || !views[index] || !views[index]->IsViewing())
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
