// Shows the load, the memory, the bit rates and the disks of the server and of the machine, anew every second while it is in
// front. In each gauge the dark bar is the server's share and the grey one the whole machine's. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/QVPropertyGrid.h"
#include "platform/Traffic.h"

class CQVAppStatus;

class CQVPropPageStats final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageStats(const CQVAppStatus& status);

    void SetObject(const CQVTreeObject& node) override;
    void Leave() override { m_timer.stop(); }

private:
    // Two bit rates in a group whose own line repeats them.
    struct TRatePair
    {
        CQVProperty* group = nullptr;

        void Build(CQVProperty& parent, std::string_view name, std::string_view first, std::string_view second);
        void Show(uint64_t first, uint64_t second) const;
    };

    void BuildTree();
    void Refresh();
    void RefreshMemory();
    void RefreshTraffic(uint64_t rateIn, uint64_t rateOut);

    const CQVAppStatus& m_status;
    CQVPropertyGrid* m_grid;
    CQVProgressCtrl2Property* m_cpu = nullptr;
    CQVProgressCtrl2Property* m_physicalMemory = nullptr;
    CQVProgressCtrl2Property* m_virtualMemory = nullptr;
    CQVProperty* m_allocated = nullptr;
    CQVProperty* m_allocatedPeak = nullptr;
    CQVProperty* m_largestAllocation = nullptr;
    CQVProperty* m_allocationRate = nullptr;
    CQVProgressCtrl2Property* m_incoming = nullptr;
    CQVProgressCtrl2Property* m_outgoing = nullptr;
    std::vector<CQVProgressCtrl2Property*> m_disks;
    TRatePair m_incomingRates;
    TRatePair m_outgoingRates;
    TRatePair m_diskRates;

    QTimer m_timer;
    std::optional<platform::TrafficTotals> m_previousTraffic;
};
