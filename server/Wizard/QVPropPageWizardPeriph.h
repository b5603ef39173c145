// The wizard's device search step. Each arrival from the network step searches the local networks again, while a progress dialog
// runs, and lists what answered, every row checked. A device that no search finds, as an RTSP or HTTP camera, is added by its
// type, address and login, and stays listed across searches. Going on hands the checked devices to the wizard, less those whose
// address a configured device already has. The page owns the records that it has not handed over, and keeps its own copy of
// those that it added by type. The page lives on the GUI thread; the search runs on a worker, which touches no widget.
#pragma once

#include "Periphs/Discovery/QVPeriphInstaller.h"
#include "Wizard/Plan/WizardData.h"
#include "Wizard/QVWizardPage.h"

#include <functional>

class CQVListView;
class QLabel;
class QTreeWidgetItem;

class CQVPropPageWizardPeriph final : public CQVWizardPage
{
public:
    // On a worker thread. The default one first adds the routes to link-local devices.
    using Search = std::function<void(CQVPeriphInstaller::Results& found)>;

    enum Column
    {
        kCheck,
        kBrand,
        kModel,
        kAddress,
        kMac
    };

    CQVPropPageWizardPeriph();

    void SetSearch(Search search) { m_search = std::move(search); } // by default the installer's, on every adapter
    void Fill() override;
    bool Store() override;

private:
    void StartSearch();
    void FillList();
    void DropOnvifDuplicates();
    void Sort();
    void FitColumns();
    void OnColumnClicked(int column);
    bool IsConfiguredAddress(std::string_view address) const;
    void OnAddClicked();
    const TTypedDevice* FindTyped(const CQVPeriphInstaller::TPeriph* record) const;

    Search m_search;
    CQVListView* m_list;
    QLabel* m_nothingFound; // shown while the list is empty
    CQVPeriphInstaller::Results m_results;
    std::vector<TWizardDevice> m_typed; // in the order of their addition
    int m_sortColumn = kBrand;          // kCheck sorts nothing
    bool m_descending = false;
};
