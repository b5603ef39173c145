// The wizard's storage step: the recording folder, how full its disk is, and how long recordings are kept (1 hour to 365 days,
// or without limit). It works on its own copy of the folder until the step is accepted.
// Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/RetentionField.h"
#include "Wizard/QVWizardPage.h"

#include <optional>

class CQVComboBox;
class CQVEdit;
class CQVProgressCtrl;
class QCheckBox;

class CQVPropPageWizardStockage final : public CQVWizardPage
{
public:
    static constexpr uint32_t kUsualRetentionMinutes = 30 * 24 * 60;

    CQVPropPageWizardStockage();

    void Initialize() override;
    void Fill() override;
    bool Store() override;

private:
    void OnBrowseClicked();
    void OnNoLimitClicked();

    CQVEdit* m_folderField;
    CQVProgressCtrl* m_diskUsed;
    QCheckBox* m_noLimit;
    CQVEdit* m_retention;
    CQVComboBox* m_unit;
    std::optional<RetentionField> m_retentionField;
    std::string m_folder;
    uint32_t m_lastLimit = kUsualRetentionMinutes; // what unticking "Pas de limite de temps" gives back
};
