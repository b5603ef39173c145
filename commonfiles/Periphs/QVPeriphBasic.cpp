// Connection, objects, channels, start and stop. The other topics are in the files named QVPeriphBasic<Topic>.cpp.
#include "Periphs/QVPeriphBasic.h"

#include "Periphs/PTZ/QVPTZHTTP.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/App/QVDico.h"

namespace
{

// Sets the device before the list shows the object, since a thread walking the list may use it at
// once. The list owns the object afterwards; the returned pointer only refers to it.
template <class Flux>
Flux* Append(CQVListFlux<Flux>& list, std::unique_ptr<Flux> flux, CQVPeriphBasic* device)
{
    flux->SetDevice(device);
    const auto lock = list.Lock();
    return list.Add(std::move(flux));
}

// The objects are visited outside their list's lock: stopping one waits for its thread, and that thread may want the lock (a
// view that opens its camera's shared connection reads its list).
template <class Visit, class... Lists>
void ForEachObject(Visit visit, const Lists&... lists)
{
    const auto walk = [&](const auto& list) {
        // These pointers are used after the lock is released, so they hold only while nobody
        // removes an object. StartDevice and StopDevice keep m_startStop during the walk, and the
        // methods that clear one list take it through Pause before removing anything.
        std::vector<decltype(&**list.begin())> objects;
        {
            const auto lock = list.Lock();
            for (const auto& flux : list)
                objects.push_back(&*flux);
        }
        for (auto* flux : objects)
            visit(*flux);
    };
    (walk(lists), ...);
}

// A visit that takes no lock of ours is made under each list's lock, so that an object the configuration removes meanwhile is
// never visited once it is gone: the start and stop lock does not cover such a visitor.
template <class Visit, class... Lists>
void ForEachObjectHeld(Visit visit, const Lists&... lists)
{
    const auto walk = [&](const auto& list) {
        const auto lock = list.Lock();
        for (const auto& flux : list)
            visit(*flux);
    };
    (walk(lists), ...);
}

// Visits each call, then its sound input and its speaker, either of which may be null. Stopping
// needs all three, while starting visits the call alone.
template <class Visit>
void ForEachCallObject(Visit visit, const CQVListSIPBasic& calls)
{
    for (const auto& call : calls)
    {
        for (CQVFluxBasic* flux : std::array<CQVFluxBasic*, 3>{call.get(), call->GetAudioIn(), call->GetSpeaker()})
        {
            if (flux)
                visit(*flux);
        }
    }
}

constexpr bool IsChannelNumber(int channel)
{
    return channel >= 0 && channel < CQVPeriphBasic::kMaxChannels;
}

// Channels count from 0 in the code and from 1 in names: channel 3 of a server named X gives "X
// (4)".
std::string GetChannelTypeName(const CQVPeriphBasic& server, int64_t channel)
{
    return server.GetTypeName() + " (" + std::to_string(channel + 1) + ")";
}

} // namespace

CQVPeriphBasic::CQVPeriphBasic()
{
    CQVObject::SetGUID(NewGUID());
    m_connectPoint.SetDevice(this);
}

CQVPeriphBasic::~CQVPeriphBasic()
{
    StopDevice();
    m_children.reset();
    m_firstStreams.Clear();
    m_secondStreams.Clear();
    m_audios.Clear();
    m_modules.Clear();
    m_speakers.Clear();
    m_calls.Clear();
    // GetPTZ reads this pointer without the list's lock, so it is withdrawn before the managers it
    // may point to are destroyed.
    m_ptz = nullptr;
    m_ptzManagers.Clear();
}

std::string CQVPeriphBasic::GetLabel() const
{
    return m_canIP ? GetTypeName() + std::string(GetLabelSeparator()) + GetPlace() : GetTypeName();
}

std::string CQVPeriphBasic::GetPlace() const
{
    return GetAddress() + ":" + std::to_string(GetShownPort(GetPort())) + GetShownPath();
}

// Without a required password, the user and password are erased, not just ignored: requiring one
// again means giving both again.
void CQVPeriphBasic::SetCredentials(bool required, std::string_view user, std::string_view password)
{
    m_connection.passwordRequired = required;
    m_connection.user = required ? user : "";
    m_connection.password = required ? password : "";
}

// The sound objects have no port that the operator sets: one that the device gave them stays the device's when it moves.
void CQVPeriphBasic::SetPort(uint16_t port)
{
    for (uint16_t* kindPort : {&m_audioInPort, &m_audioOutPort})
    {
        // Compared with the old port, hence before m_connection.port changes. Going from 80 to
        // 8080, a sound port of 80 becomes 8080, one of 554 stays, and 0, still unknown, stays 0.
        if (*kindPort != 0 && *kindPort == m_connection.port)
            *kindPort = port;
    }
    m_connection.port = port;
}

void CQVPeriphBasic::SetSSL(bool ssl)
{
    const Pause pause(*this);
    m_connection.ssl = ssl;
    const uint16_t from = ssl ? CQVHTTPClient::kHttpPort : CQVHTTPClient::kHttpsPort;
    const uint16_t to = ssl ? CQVHTTPClient::kHttpsPort : CQVHTTPClient::kHttpPort;
    // Only a standard port moves. Turning SSL on takes 80 to 443 but leaves 8080 alone, and
    // repeating the call finds nothing left to exchange.
    if (m_connection.port == from)
        SetPort(to);
    // SetPort leaves the video ports alone, so they are exchanged here, each by its own value: a
    // stream on 80 moves to 443 even when the device itself is on 8080.
    std::ranges::replace(m_videoPorts, from, to);
    ApplySettings();
}

void CQVPeriphBasic::SetProxy(bool used, std::string_view request)
{
    m_connection.useProxy = used;
    m_connection.proxyRequest = request;
}

void CQVPeriphBasic::CopyConnection(const CQVPeriphBasic& other)
{
    m_connection = other.m_connection;
}

// Makes objects for the first kind that applies: video, then inputs and outputs, then sound. A
// camera with a microphone thus gets only its stream here, and sound objects are made only for a
// device with neither video nor inputs and outputs.
void CQVPeriphBasic::CreateObjects(bool allChannels)
{
    if (m_descriptor.HasVideo(0) && allChannels && m_children)
    {
        // The limit keeps the index inside m_channelUsed: a model announcing 20 channels gets
        // channels 0 to 15.
        for (int channel = 0; channel < std::min(m_descriptor.video.channelCount, kMaxChannels); ++channel)
            EnableChannel(channel);
    }
    else if (m_descriptor.HasVideo(0))
    {
        if (m_firstStreams.IsEmpty())
            CreateVideo(m_videoSettings[0].codec, 0);
    }
    else if (m_descriptor.HasIO())
    {
        CreateModuleIO();
    }
    else
    {
        if (m_descriptor.HasAudioIn())
            CreateAudio();
        if (m_descriptor.HasAudioOut())
            CreateAudioSpeaker();
    }
}

CQVPTZBasic* CQVPeriphBasic::CreatePTZ()
{
    return m_descriptor.HasPTZ() ? Attach(std::make_unique<CQVPTZHTTP>()) : nullptr;
}

CQVVideoBasic* CQVPeriphBasic::Attach(std::unique_ptr<CQVVideoBasic> video, int listIndex)
{
    CQVListVideoBasic* list = GetVideoList(listIndex);
    video->SetChannel(m_channelIndex);
    // For an index other than 0 and 1 there is no list: the stream is destroyed on return and the
    // caller gets null.
    return list ? Append(*list, std::move(video), this) : nullptr;
}

CQVAudioBasic* CQVPeriphBasic::Attach(std::unique_ptr<CQVAudioBasic> audio)
{
    audio->SetChannel(m_channelIndex);
    return Append(m_audios, std::move(audio), this);
}

CQVAudioSpeakerBasic* CQVPeriphBasic::Attach(std::unique_ptr<CQVAudioSpeakerBasic> speaker)
{
    return Append(m_speakers, std::move(speaker), this);
}

CQVModuleIOBasic* CQVPeriphBasic::Attach(std::unique_ptr<CQVModuleIOBasic> module)
{
    return Append(m_modules, std::move(module), this);
}

CQVSIPBasic* CQVPeriphBasic::Attach(std::unique_ptr<CQVSIPBasic> call)
{
    return Append(m_calls, std::move(call), this);
}

CQVPTZBasic* CQVPeriphBasic::Attach(std::unique_ptr<CQVPTZBasic> manager)
{
    CQVPTZBasic* attached = Append(m_ptzManagers, std::move(manager), this);
    // The head changes when the first manager arrives; until this call, GetPTZ would go on
    // answering null.
    NotePTZHead();
    return attached;
}

CQVListVideoBasic* CQVPeriphBasic::GetVideoList(int index)
{
    return const_cast<CQVListVideoBasic*>(std::as_const(*this).GetVideoList(index));
}

const CQVListVideoBasic* CQVPeriphBasic::GetVideoList(int index) const
{
    if (index == 0)
        return &m_firstStreams;
    return index == 1 ? &m_secondStreams : nullptr;
}

// Other objects of the device feed or read these, hence the pauses.
void CQVPeriphBasic::ClearAudioList()
{
    const Pause pause(*this);
    m_audios.Clear();
}

void CQVPeriphBasic::ClearSpeakerList()
{
    const Pause pause(*this);
    m_speakers.Clear();
}

void CQVPeriphBasic::ClearModuleIOList()
{
    const Pause pause(*this);
    m_modules.Clear();
}

void CQVPeriphBasic::ClearSIPList()
{
    const Pause pause(*this);
    m_calls.Clear();
}

void CQVPeriphBasic::ClearPTZList()
{
    const Pause pause(*this);
    m_ptz = nullptr;
    m_ptzManagers.Clear();
}

void CQVPeriphBasic::MakeVideoServer(const DeviceFactory& factory)
{
    // A second call keeps the existing list and the channels in it.
    if (!m_children)
        m_children = std::make_unique<CQVListPeriphBasic>(factory);
    m_offersDefaultParameters = false;
}

void CQVPeriphBasic::DropChannels()
{
    // A device that is no server keeps its own choice about default parameters.
    if (!m_children)
        return;
    m_children.reset();
    m_channelUsed = {};
    m_offersDefaultParameters = true;
}

void CQVPeriphBasic::CopyChannelFlags(const CQVPeriphBasic& model)
{
    m_isChannel = model.m_isChannel;
    m_canIP = model.m_canIP;
}

void CQVPeriphBasic::MakeChannel(bool ownAddress)
{
    m_isChannel = true;
    m_canIP = ownAddress;
}

// Unlike AttachChannel, this leaves the child's connection, name, capabilities and channel flags
// as its constructor made them. On a device that is no server, the child is destroyed and null
// returned.
CQVPeriphBasic* CQVPeriphBasic::AdoptChannel(std::unique_ptr<CQVPeriphBasic> child, int channel)
{
    if (!m_children)
        return nullptr;
    child->m_parent = this;
    child->ChooseDefaultSettings();
    child->m_channelIndex = channel;
    return m_children->Add(std::move(child));
}

CQVPeriphBasic* CQVPeriphBasic::AttachChannel(std::unique_ptr<CQVPeriphBasic> child, int channel)
{
    if (!m_children)
        return nullptr;
    child->MakeChannel();
    child->m_parent = this;
    child->m_channelIndex = channel;
    // An auto-detecting child counts as configured from the start, because it receives the
    // server's capabilities below instead of asking for them.
    child->m_configured = child->m_autoDetecting;
    child->CopyConnection(*this);
    child->m_descriptor.identity.name = GetChannelTypeName(*this, channel);
    child->m_descriptor.CopyCapabilities(m_descriptor);
    // The copied descriptor counts all the server's channels, while the child stands for one. Both
    // lines come before ChooseDefaultSettings, so that the defaults are chosen with the child's
    // final capabilities in place.
    child->m_descriptor.video.channelCount = 1;
    child->ChooseDefaultSettings();
    return m_children->Add(std::move(child));
}

// Expects a child list to exist. It restores what the children do not store: the link to their
// server and, for those that do not detect their model, the numbered name.
void CQVPeriphBasic::AdoptChannels()
{
    for (const auto& child : *m_children)
    {
        child->m_parent = this;
        if (!child->m_autoDetecting) // the others store their name
            child->m_descriptor.identity.name = GetChannelTypeName(*this, child->m_channelIndex);
    }
}

bool CQVPeriphBasic::IsChannelUsed(int channel) const
{
    return IsChannelNumber(channel) && m_channelUsed[channel];
}

// Searches from the end, so the child added last wins when several share a channel number. Callers
// check m_children first.
CQVPeriphBasic* CQVPeriphBasic::FindChannel(int channel) const
{
    const auto last = std::find_if(m_children->rbegin(), m_children->rend(),
                                   [channel](const auto& child) { return child->m_channelIndex == channel; });
    return last == m_children->rend() ? nullptr : last->get();
}

// Can be repeated: an existing child and its stream are reused, and the name is given only to a
// stream made here. Null comes back for a channel outside 0 to 15, a device that is no server, or
// a model that makes no child.
CQVVideoBasic* CQVPeriphBasic::EnableChannel(int channel)
{
    if (!m_children || !IsChannelNumber(channel))
        return nullptr;
    CQVPeriphBasic* child = FindChannel(channel);
    if (!child)
        child = CreateChild(channel);
    if (!child)
        return nullptr;
    if (child->m_firstStreams.IsEmpty())
    {
        if (CQVVideoBasic* video = child->CreateVideo(child->m_videoSettings[0].codec, 0))
            video->SetName("Video " + std::to_string(channel + 1) + " " + GetTypeName());
    }
    m_channelUsed[channel] = true;
    return child->m_firstStreams.GetHead();
}

void CQVPeriphBasic::RemoveChannelVideos(int channel)
{
    if (!m_children || !IsChannelNumber(channel))
        return;
    // Loops because several children may carry the same number; one left behind would be found
    // again by the next EnableChannel.
    while (CQVPeriphBasic* child = FindChannel(channel))
    {
        child->StopDevice();
        m_children->Delete(child);
    }
    m_channelUsed[channel] = false;
}

void CQVPeriphBasic::StartDevice(CQVFluxBasic* previewStream)
{
    const CQVAutoCriticalSection lock(m_startStop);
    if (m_started)
        return;
    const auto start = [](CQVFluxBasic& flux) { flux.Start(); };
    // Remembered by GUID rather than by pointer, since a Pause may see the stream object replaced
    // before it restarts the device.
    m_previewStream = previewStream ? previewStream->GetGUID() : CQVGUID();
    StartFirstStreams(previewStream);
    ForEachObject(start, m_secondStreams);
    // With a preview, the manager is started by StartFirstStreams instead, and only if the preview
    // is one of the first streams.
    if (CQVPTZBasic* manager = GetPTZ(); manager && !previewStream)
        manager->Start();
    ForEachObject(start, m_audios, m_speakers, m_modules);
    ForEachObject(start, m_calls); // a call starts its own sound streams once the device has accepted it
    m_started = true;
    m_connectPoint.SetDeviceStarted(true);
}

// Virtual cameras have no connection of their own: the PTZ manager feeds them from the first stream.
void CQVPeriphBasic::StartFirstStreams(CQVFluxBasic* previewStream)
{
    CQVPTZBasic* manager = GetPTZ();
    CQVVideoBasic* managed = nullptr;
    ForEachObject(
        [&](CQVVideoBasic& video) {
            // The previewed stream is not started here but handed to the manager after the walk.
            // Without a manager it starts like the others. With virtual cameras, only the head of
            // the list starts.
            if (manager && &video == previewStream)
                managed = &video;
            else if (!HasVirtualCameras() || &video == m_firstStreams.GetHead())
                video.Start();
        },
        m_firstStreams);
    if (managed)
        manager->StartWithVideo(managed);
}

void CQVPeriphBasic::StopDevice()
{
    const CQVAutoCriticalSection lock(m_startStop);
    if (!m_started)
        return;
    const auto stop = [](CQVFluxBasic& flux) { flux.Stop(); };
    // The manager stops first, since it may still be feeding the virtual cameras among the streams
    // stopped next.
    if (CQVPTZBasic* manager = GetPTZ())
        manager->Stop();
    ForEachObject(stop, m_firstStreams, m_secondStreams, m_audios, m_speakers, m_modules);
    ForEachCallObject(stop, m_calls);
    m_started = false;
    m_connectPoint.SetDeviceStarted(false);
}

// The lock is taken before m_started is read, so no other thread can start or stop the device in
// between. StopDevice takes the same lock again, which therefore has to be re-entrant. Pauses can
// nest: an inner one finds the device stopped and leaves the restart to the outer one.
CQVPeriphBasic::Pause::Pause(CQVPeriphBasic& device)
    : m_device(device), m_lock(device.m_startStop), m_wasStarted(device.m_started)
{
    m_device.StopDevice();
}

CQVPeriphBasic::Pause::~Pause()
{
    // Runs before m_lock is released, so nobody gets in ahead of the restart. If the previewed
    // stream no longer exists, the lookup gives null and the device starts without a preview.
    if (m_wasStarted)
        m_device.StartDevice(m_device.m_firstStreams.FindByGUID(m_device.m_previewStream));
}

void CQVPeriphBasic::CollectFlowStats(CQVFlowStat& total)
{
    ForEachObjectHeld([&](CQVFluxBasic& flux) { flux.TransferFlowStat(total); }, m_firstStreams, m_secondStreams, m_audios,
                      m_speakers, m_modules, m_ptzManagers);
}

bool CQVPeriphBasic::HasVirtualCameras() const
{
    const CQVPTZBasic* manager = GetPTZ();
    return manager && manager->GetMode() == PTZMode::VirtualCameras;
}

void CQVPeriphBasic::MirrorVirtualCameras()
{
    if (!HasVirtualCameras())
        return;
    // GetHead takes this lock again, so it too has to be re-entrant. With an empty list `source`
    // is null, but the loop then has no turn and does not use it.
    const auto lock = m_firstStreams.Lock();
    const CQVVideoBasic* source = m_firstStreams.GetHead();
    for (const auto& video : m_firstStreams)
    {
        if (video.get() == source)
            continue;
        video->SetStarted(source->IsStarted());
        video->SetConnected(source->IsConnected());
    }
}
