// Gives every recorded object its store; those of sparse events say no gap in their times. The stores of the cameras, the
// microphones and their analyses are wired with their pipelines (Pipeline/QVVideoManager.cpp).
#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "Store/StoreWiring.h"

void CQVMyApp::WireStores()
{
    using StoreKind = StoreWiring::StoreKind;
    TAppModules& modules = *m_modules;
    modules.stores.SetPaths(m_settings.storagePath, m_settings.useRescuePath ? m_settings.rescuePath : "");
    modules.stores.SetFreeSpaceMin(m_settings.freeMegabytesMin);
    modules.stores.RemoveAllStores();
    const StoreWiring wiring(modules.stores,
                             {true, m_settings.retentionMinutes, m_settings.sizeMegabytes, m_settings.storagePath});

    modules.videoManager.AddRecordingStores(wiring, m_videos, m_audioInputs);
    for (const auto& till : modules.tills)
    {
        if (const StorePtr store = wiring.AddRecordedSource(*till, till->GetDistributor(), "ticket"))
            store->SetSparse(true);
    }
    modules.videoManager.AddAnalysisStores(wiring, modules.analyses, m_videos, m_audioInputs);

    wiring.ApplyLimits(modules.automaton.GetStoreSettings());
    if (modules.automaton.IsStored())
    {
        for (const DistributorPtr& history : modules.automaton.GetStoreList())
            if (const StorePtr store = wiring.Add(StoreKind::Index, history, "io", modules.automaton.GetStoreSettings()))
                store->SetSparse(true);
    }
    wiring.ApplyLimits(modules.auditLog.GetStoreSettings());
    if (const StorePtr store =
            wiring.Add(StoreKind::Index, modules.auditLog.GetOutput(0), "log", modules.auditLog.GetStoreSettings()))
        store->SetSparse(true);
}
