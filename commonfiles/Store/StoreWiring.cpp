/*
 * Copies the server's limits into settings that follow them and makes stores from settings; Add
 * never looks at useGlobal, so the limits must be applied before it.
 */
#include "Store/StoreWiring.h"

void StoreWiring::ApplyLimits(TStoreSettings& settings) const
{
    // The owner's path survives, even an empty one, for which Add takes the server's.
    if (settings.useGlobal)
        settings = {true, m_server.periodMinutes, m_server.sizeMegabytes, settings.path};
}

void StoreWiring::ApplyLimitsAndPath(TStoreSettings& settings) const
{
    if (settings.useGlobal)
        settings = m_server;
}

StorePtr StoreWiring::Add(StoreKind storeKind, const DistributorPtr& input, std::string_view kind, const TStoreSettings& settings,
                          CQVGUID linkedStream) const
{
    // The first store of a stream wins: a second call changes neither its limits nor its path.
    if (m_manager.FindStore(input->GetStreamGUID()))
        return nullptr;
    const std::string& path = settings.path.empty() ? m_server.path : settings.path;
    const StorePtr store = storeKind == StoreKind::Data ? m_manager.AddLinkedDataStore(input, path, kind, linkedStream)
                                                        : m_manager.AddLinkedIndexStore(input, path, kind, linkedStream);
    store->SetRetention(settings.periodMinutes);
    store->SetSizeLimit(settings.sizeMegabytes);
    return store;
}
