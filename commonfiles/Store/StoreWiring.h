// Gives the stores of one wiring to the store manager, with the server's limits wherever an owner follows them. The application
// makes one after it has emptied the manager, uses it from its own thread while the server is stopped, and drops it.
#pragma once

#include "Bubble/StoreSettings.h"
#include "Store/QVBubbleStoreManager.h"

class StoreWiring
{
public:
    enum class StoreKind
    {
        Data,
        Index
    };

    // `server` holds the server's retention, size and storage path.
    StoreWiring(CQVBubbleStoreManager& manager, TStoreSettings server) : m_manager(manager), m_server(std::move(server)) {}

    const TStoreSettings& GetServerSettings() const { return m_server; }

    // An object that follows the server's settings is given their values, so that its page shows what is in force.
    void ApplyLimits(TStoreSettings& settings) const;
    void ApplyLimitsAndPath(TStoreSettings& settings) const;

    template <class Source>
    void AddSource(Source& source, const DistributorPtr& input, std::string_view kind) const
    {
        ApplyLimitsAndPath(source.GetStoreSettings());
        if (!source.IsStored())
            return;
        if (const StorePtr store = Add(StoreKind::Data, input, kind, source.GetStoreSettings()))
            store->SetName(source.GetName()); // for the log lines and the journal
    }

    // The store of the input, null when the source is not recorded.
    template <class Source>
    StorePtr AddRecordedSource(Source& source, const DistributorPtr& input, std::string_view kind) const
    {
        AddSource(source, input, kind);
        return m_manager.FindStore(input->GetStreamGUID());
    }

    // Null when the input has a store already.
    StorePtr Add(StoreKind storeKind, const DistributorPtr& input, std::string_view kind, const TStoreSettings& settings,
                 CQVGUID linkedStream = {}) const;

private:
    CQVBubbleStoreManager& m_manager;
    TStoreSettings m_server;
};
