// The wizard's network step: a fixed IPv4 address, mask and gateway for each interface that the wizard may change. It edits only
// the wizard's adapters; the plan applies those that changed. Every adapter that the operator leaves becomes static.
// Used on the GUI thread alone, like every window.
#pragma once

#include "Wizard/QVWizardPage.h"

class CQVComboBox;
class CQVEdit;
class CQVNetworkAdapter;
class QCheckBox;
class QLabel;

class CQVPropPageWizardNetwork final : public CQVWizardPage
{
public:
    CQVPropPageWizardNetwork();

    void Initialize() override;
    void Fill() override;
    bool Store() override;

private:
    void OnAdapterChosen();
    void OnModifyClicked();
    void SelectCurrent();
    void ShowWhetherFound();
    CQVNetworkAdapter* GetChosen() const;

    CQVComboBox* m_interface;
    QCheckBox* m_modify;
    CQVEdit* m_address;
    CQVEdit* m_mask;
    CQVEdit* m_gateway;
    QLabel* m_noAdapter;                    // what to do when the machine has none
    CQVNetworkAdapter* m_current = nullptr; // one of the wizard's adapters
};
