// Gives every recorded object its store.
#include "App/AppModules.h"
#include "App/QVMyApp.h"

namespace
{

class StoreWiring
{
public:
    StoreWiring(CQVBubbleStoreManager& manager, const TServerSettings& server)
        : m_manager(manager), m_server{true, server.retentionMinutes, server.sizeMegabytes, server.storagePath}
    {
    }

    const TStoreSettings& GetServerSettings() const { return m_server; }

    // An object that follows the server's settings is given their values, so that its page shows what is in force.
    void ApplyLimits(TStoreSettings& settings) const
    {
        if (settings.useGlobal)
            settings = {true, m_server.periodMinutes, m_server.sizeMegabytes, settings.path};
    }

    void ApplyLimitsAndPath(TStoreSettings& settings) const
    {
        if (settings.useGlobal)
            settings = m_server;
    }

    template <class Source>
    void AddSource(Source& source, const DistributorPtr& input, std::string_view kind) const
    {
        ApplyLimitsAndPath(source.GetStoreSettings());
        if (!source.IsStored())
            return;
        if (const StorePtr store = Add(StoreKind::Data, input, kind, source.GetStoreSettings()))
            store->SetName(source.GetName()); // for the log lines and the journal
    }

    // The output of a recording switch keeps seconds. A camera's switch writes its batches into the store on its own thread,
    // a microphone's hands its blocks over one by one, which the store lets gather.
    void AddRecording(CQVVideoBasic& video, CQVVideoManager::CQVVideoConfig& config) const
    {
        const StorePtr store = AddRecordedSource(video, config.GetRecordedOutput(), "video");
        if (store)
            store->SetFeed(CQVBubbleFilterStore::Feed::ByProducer);
        config.SetStore(store);
    }

    void AddRecording(CQVAudioBasic& audio, const CQVVideoManager::CQVAudioConfig& config) const
    {
        if (const StorePtr store = AddRecordedSource(audio, config.GetRecordedOutput(), "audio-in"))
            store->SetFeed(CQVBubbleFilterStore::Feed::Gathered);
    }

    enum class StoreKind
    {
        Data,
        Index
    };

    template <class Source>
    StorePtr AddRecordedSource(Source& source, const DistributorPtr& input, std::string_view kind) const
    {
        AddSource(source, input, kind);
        return m_manager.FindStore(input->GetStreamGUID());
    }

    // Null when the input has a store already.
    StorePtr Add(StoreKind storeKind, const DistributorPtr& input, std::string_view kind, const TStoreSettings& settings,
                 CQVGUID linkedStream = {}) const
    {
        if (m_manager.FindStore(input->GetStreamGUID()))
            return nullptr;
        const std::string& path = settings.path.empty() ? m_server.path : settings.path;
        const StorePtr store = storeKind == StoreKind::Data ? m_manager.AddLinkedDataStore(input, path, kind, linkedStream)
                                                            : m_manager.AddLinkedIndexStore(input, path, kind, linkedStream);
        store->SetRetention(settings.periodMinutes);
        store->SetSizeLimit(settings.sizeMegabytes);
        return store;
    }

private:
    CQVBubbleStoreManager& m_manager;
    TStoreSettings m_server;
};

} // namespace

void CQVMyApp::WireStores()
{
    using StoreKind = StoreWiring::StoreKind;
    TAppModules& modules = *m_modules;
    modules.stores.SetPaths(m_settings.storagePath, m_settings.useRescuePath ? m_settings.rescuePath : "");
    modules.stores.SetFreeSpaceMin(m_settings.freeMegabytesMin);
    modules.stores.RemoveAllStores();
    const StoreWiring wiring(modules.stores, m_settings);

    for (CQVVideoBasic* video : m_videos)
        wiring.AddRecording(*video, *modules.videoManager.FindVideoConfig(video->GetGUID()));
    for (CQVAudioBasic* audio : m_audioInputs)
        wiring.AddRecording(*audio, *modules.videoManager.FindAudioConfig(audio->GetGUID()));
    for (const auto& till : modules.tills)
        wiring.AddSource(*till, till->GetDistributor(), "ticket");

    for (const auto& filter : modules.analyses)
    {
        if (!filter->IsRecorded())
            continue;
        const CQVFluxBasic* stream = FindAnalysedStream(*filter);
        const StorePtr store = wiring.Add(
            filter->UsesDecodedInput() ? StoreKind::Index : StoreKind::Data,
            filter->GetOutput(CQVBubbleFilterAnalyseBasic::kRecordOutput), "analysis_" + std::string(filter->GetKind()),
            stream ? stream->GetStoreSettings() : wiring.GetServerSettings(), filter->GetStreamGUID());
        if (store) // a detection's records come several times a second while something moves
            store->SetFeed(CQVBubbleFilterStore::Feed::GatheredRecords);
    }

    wiring.ApplyLimits(modules.automaton.GetStoreSettings());
    if (modules.automaton.IsStored())
    {
        for (const DistributorPtr& history : modules.automaton.GetStoreList())
            wiring.Add(StoreKind::Index, history, "io", modules.automaton.GetStoreSettings());
    }
    wiring.ApplyLimits(modules.auditLog.GetStoreSettings());
    wiring.Add(StoreKind::Index, modules.auditLog.GetOutput(0), "log", modules.auditLog.GetStoreSettings());
}
