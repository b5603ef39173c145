#include "Pipeline/QVVideoManager.h"

#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Periphs/QVPeriphBasic.h"
#include "Store/StoreWiring.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "platform/Signals.h"

namespace
{

constexpr uint32_t kStartSpacingMs = 50;
constexpr std::string_view kLegacyBranch = "VIDEO_MANAGER";
constexpr uint32_t kWaitingFramesLookMs = 250;

template <class Config>
Config* FindConfig(const CQVList<Config>& configs, CQVGUID stream)
{
    const auto lock = configs.Lock();
    return configs.FindIf([stream](const Config& config) { return config.GetGUID() == stream; });
}

template <class Config, class Stream>
void Sync(CQVList<Config>& configs, const std::vector<Stream*>& streams, CQVListBubbleFilterAnalyse& filters)
{
    const auto lock = configs.Lock();
    configs.DeleteIf(
        [&](const Config& config) { return std::ranges::find(streams, config.GetGUID(), &Stream::GetGUID) == streams.end(); });
    for (Stream* stream : streams)
    {
        Config* config = FindConfig(configs, stream->GetGUID());
        (config ? config : configs.Add(std::make_unique<Config>()))->Attach(*stream, filters);
    }
}

template <class Config>
void Load(CQVList<Config>& configs, SettingsArchive& archive, std::string_view branchName)
{
    const auto lock = configs.Lock();
    configs.DeleteAll();
    archive.Section({kLegacyBranch}, [&] {
        archive.Sections({branchName}, 0, [&](size_t) { configs.Add(std::make_unique<Config>())->LoadLegacy(archive); });
    });
}

template <class Stream>
Stream* FindStream(const std::vector<Stream*>& streams, CQVGUID guid)
{
    const auto found = std::ranges::find(streams, guid, &Stream::GetGUID);
    return found == streams.end() ? nullptr : *found;
}

// The second stream is the cheaper one to decode. Without it, the first is decoded only on request.
DistributorPtr ChooseDecoderInput(const CQVVideoBasic& stream)
{
    const CQVPeriphBasic& device = *stream.GetPeriph();
    if (const CQVVideoBasic* second = device.GetVideoList(1)->FindByGUID(stream.GetGUID()))
        return second->GetDistributor();
    return device.RebuildsSecondStream() ? stream.GetDistributor() : nullptr;
}

} // namespace

void CQVVideoManager::CQVStreamConfig::LoadLegacy(SettingsArchive& archive)
{
    CQVGUID guid;
    archive.Value({"GUID"}, guid);
    SetGUID(guid);
    archive.Value({"STORE"}, m_legacyStore);
    m_legacySettings.emplace().Exchange(archive, "GLOBAL_STORE_PERIOD");
}

CQVBubbleFilterAnalyseBasic* CQVVideoManager::CQVStreamConfig::AttachSwitch(CQVFluxBasic& stream,
                                                                            CQVListBubbleFilterAnalyse& filters, AnalyseType type)
{
    SetGUID(stream.GetGUID());
    GetRecordedOutput()->SetStreamGUID(GetGUID());
    m_switch->SetInput(0, stream.GetDistributor());
    if (m_legacySettings)
    {
        stream.SetStored(m_legacyStore);
        stream.GetStoreSettings() = *std::exchange(m_legacySettings, std::nullopt);
    }

    m_records = m_legacyStore || stream.IsStored();
    if (!m_records)
    {
        filters.Remove(type, GetGUID());
        return nullptr;
    }
    CQVBubbleFilterAnalyseBasic* detection = filters.Find(type, GetGUID());
    if (!detection)
    {
        detection = filters.CreateByType(type);
        detection->SetStream(GetGUID());
    }
    detection->SetName(stream.GetName());
    detection->SetSwitch(m_switch);
    return detection;
}

void CQVVideoManager::CQVVideoConfig::Attach(CQVVideoBasic& stream, CQVListBubbleFilterAnalyse& filters)
{
    const bool wasRunning = m_running;
    Stop();
    m_access.SetStreamGUID(stream.GetGUID());
    m_decoderInput = ChooseDecoderInput(stream);
    m_decoder.SetBadInput(&stream.GetBadInput());
    m_access.Attach(&stream, stream.GetDistributor(), m_images, m_decoderInput != nullptr);

    if (auto* motion = static_cast<CQVBubbleFilterAnalyseDetection*>(AttachSwitch(stream, filters, AnalyseType::Motion)))
    {
        motion->SetDecodedInput(m_images);
        if (!m_decoderInput) // a detection that sees nothing would record nothing
        {
            motion->SetAnalyseActive(false);
            motion->SetStoreAll(true);
        }
    }
    if (wasRunning)
        Start();
}

void CQVVideoManager::CQVVideoConfig::Start()
{
    if (std::exchange(m_running, true))
        return;
    m_images->Reset();
    m_switch->Reset();
    if (m_records)
        m_switch->Start();
    if (!m_decoderInput)
        return;
    m_decoder.ConfigureForCamera(m_images);
    m_decoding.Reset();
    m_cursor.Reset();
    m_thread.SetIdleTimeout(platform::kWaitForever); // each step names what is due while frames wait
    m_thread.WakeOn(m_decoderInput->GetWakeSource());
    m_thread.WakeOn(m_images->GetReaderWakeSource());
    m_thread.Start();
}

// The last frames that the stream gave before its stop are in the switch's input, or marked in its queue: one last step and a
// flush hand them to the store, which records what its input holds when it stops in turn.
void CQVVideoManager::CQVStreamConfig::FinishRecording()
{
    m_switch->Stop();
    if (m_records)
        m_switch->ThreadStep();
    m_switch->Flush();
    m_switch->LetGoOfInput();
}

void CQVVideoManager::CQVVideoConfig::Stop()
{
    if (!std::exchange(m_running, false))
        return;
    m_thread.RequestStop();
    FinishRecording();
    m_thread.Stop();
    m_thread.StopWakingOnAnything();
    m_decoding.Reset();
    m_decoder.FreeMemory();
}

// A decoder that has fallen behind goes on at the newest key frame.
// Frames that wait for a picture to become due are looked at again now and then, since a detector that stops asking lets them go
// without a word; with none waiting, only a frame or a reader wakes the thread.
bool CQVVideoManager::CQVVideoConfig::DecodeStep()
{
    CQVBubble frame;
    const bool received = m_decoderInput->ReadNextSynchronized(frame, m_cursor);
    const bool decoded = m_decoding.Feed(received ? &frame : nullptr) > 0;
    if (m_decoding.HasWaiting())
        m_thread.WakeWithinClock(kWaitingFramesLookMs);
    return decoded || received;
}

void CQVVideoManager::CQVAudioConfig::Attach(CQVAudioBasic& stream, CQVListBubbleFilterAnalyse& filters)
{
    const bool wasRunning = m_running;
    Stop();
    m_decoderInput = stream.GetDistributor();
    if (CQVBubbleFilterAnalyseBasic* sound = AttachSwitch(stream, filters, AnalyseType::Sound))
        sound->SetInput(0, m_decoder.GetOutput(0));
    if (wasRunning)
        Start();
}

void CQVVideoManager::CQVAudioConfig::Start()
{
    if (!m_decoderInput || std::exchange(m_running, true))
        return;
    m_decoder.Prepare();
    m_switch->Reset();
    m_cursor.Reset();
    m_thread.SetIdleTimeout(platform::kWaitForever); // its blocks and the switch's triggers wake it
    m_switch->SetStepper(&m_thread);
    m_thread.WakeOn(m_decoderInput->GetWakeSource());
    m_thread.Start();
}

// The thread steps the switch, so it ends before the switch's last step.
void CQVVideoManager::CQVAudioConfig::Stop()
{
    if (!std::exchange(m_running, false))
        return;
    m_thread.Stop();
    m_thread.StopWakingOnAnything();
    FinishRecording();
}

bool CQVVideoManager::CQVAudioConfig::Step()
{
    CQVBubble block;
    const bool received = m_decoderInput->ReadNext(block, m_cursor);

    // The switch goes first: it ignores a trigger for a block that it does not hold yet.
    const bool switched = m_records && m_switch->ThreadStep();
    if (CQVBubble samples; received && m_decoder.Decode(block, samples))
        m_decoder.Publish(samples);
    return received || switched;
}

void CQVVideoManager::LoadTVX(CQVTVX& tree)
{
    SettingsArchive archive(tree, SettingsArchive::Direction::Load);
    Load(m_videos, archive, "VIDEO");
    Load(m_audios, archive, "AUDIO");
}

void CQVVideoManager::SaveTVX(CQVTVX& tree) const
{
    tree.DeleteBranch(kLegacyBranch);
}

void CQVVideoManager::Wire(const std::vector<CQVVideoBasic*>& videos, const std::vector<CQVAudioBasic*>& audios,
                           CQVListBubbleFilterAnalyse& filters)
{
    Sync(m_videos, videos, filters);
    Sync(m_audios, audios, filters);
    filters.BindVideoStreams([&](CQVGUID stream) { return FindStream(videos, stream) != nullptr; });
    filters.BindAudioStreams([&](CQVGUID stream) { return FindStream(audios, stream) != nullptr; });
    for (const auto& filter : filters)
    {
        const RT_VIDEO_COLLECTOR_ACCESS* camera = GetCollectorAccess(filter->GetStreamGUID());
        filter->SetDecodedInput(camera ? camera->GetImageBuffer() : nullptr);
    }
}

// The output of a recording switch keeps seconds. A camera's switch writes its batches into the store on the thread that steps
// it, a microphone's hands its blocks over one by one, which the store lets gather.
void CQVVideoManager::AddRecordingStores(const StoreWiring& stores, const std::vector<CQVVideoBasic*>& videos,
                                         const std::vector<CQVAudioBasic*>& audios) const
{
    for (CQVVideoBasic* video : videos)
    {
        CQVVideoConfig& config = *FindVideoConfig(video->GetGUID());
        const StorePtr store = stores.AddRecordedSource(*video, config.GetRecordedOutput(), "video");
        if (store)
            store->SetFeed(CQVBubbleFilterStore::Feed::ByProducer);
        config.SetStore(store);
    }
    for (CQVAudioBasic* audio : audios)
    {
        const CQVAudioConfig& config = *FindAudioConfig(audio->GetGUID());
        if (const StorePtr store = stores.AddRecordedSource(*audio, config.GetRecordedOutput(), "audio-in"))
            store->SetFeed(CQVBubbleFilterStore::Feed::Gathered);
    }
}

void CQVVideoManager::AddAnalysisStores(const StoreWiring& stores, const CQVListBubbleFilterAnalyse& filters,
                                        const std::vector<CQVVideoBasic*>& videos,
                                        const std::vector<CQVAudioBasic*>& audios) const
{
    for (const auto& filter : filters)
    {
        if (!filter->IsRecorded())
            continue;
        const CQVFluxBasic* stream = FindStream(videos, filter->GetStreamGUID());
        if (!stream)
            stream = FindStream(audios, filter->GetStreamGUID());
        const StorePtr store = stores.Add(
            filter->UsesDecodedInput() ? StoreWiring::StoreKind::Index : StoreWiring::StoreKind::Data,
            filter->GetOutput(CQVBubbleFilterAnalyseBasic::kRecordOutput), "analysis_" + std::string(filter->GetKind()),
            stream ? stream->GetStoreSettings() : stores.GetServerSettings(), filter->GetStreamGUID());
        if (!store)
            continue;
        store->SetFeed(CQVBubbleFilterStore::Feed::GatheredRecords); // several records a second while something moves
        store->SetSparse(true);                                      // and none while nothing does
        if (stream) // the log lines and the journal name the analysed stream, as its own store's do
            store->SetName(stream->GetName());
    }
}

// A stop of the process ends the spacing: the pipelines that are left start at once, to be stopped at once, so that a stop asked
// while a site of many cameras starts does not wait for their pauses.
void CQVVideoManager::StartAll()
{
    const auto start = [](const auto& config) {
        config->Start();
        CQVThread::WaitReadable(platform::GetStopDescriptor(), kStartSpacingMs);
    };
    std::ranges::for_each(m_videos, start);
    std::ranges::for_each(m_audios, start);
}

void CQVVideoManager::StopAll()
{
    std::ranges::for_each(m_videos, &CQVVideoConfig::Stop);
    std::ranges::for_each(m_audios, &CQVAudioConfig::Stop);
}

void CQVVideoManager::StartStream(CQVGUID stream)
{
    if (CQVVideoConfig* video = FindVideoConfig(stream))
        video->Start();
    if (CQVAudioConfig* audio = FindAudioConfig(stream))
        audio->Start();
}

void CQVVideoManager::StopStream(CQVGUID stream)
{
    if (CQVVideoConfig* video = FindVideoConfig(stream))
        video->Stop();
    if (CQVAudioConfig* audio = FindAudioConfig(stream))
        audio->Stop();
}

CQVVideoManager::CQVVideoConfig* CQVVideoManager::FindVideoConfig(CQVGUID stream) const
{
    return FindConfig(m_videos, stream);
}

CQVVideoManager::CQVAudioConfig* CQVVideoManager::FindAudioConfig(CQVGUID stream) const
{
    return FindConfig(m_audios, stream);
}

RT_VIDEO_COLLECTOR_ACCESS* CQVVideoManager::GetCollectorAccess(CQVGUID stream) const
{
    CQVVideoConfig* config = FindVideoConfig(stream);
    return config ? &config->GetAccess() : nullptr;
}
