// The wizard's storage step: the recording folder, how full its disk is, and how long recordings are kept (1 hour to 365 days,
// or without limit). It works on its own copy of the folder until the step is accepted.
#pragma once

#include "Wizard/QVWizardPage.h"

#include <optional>

class CQVComboBox;
class CQVEdit;
class CQVProgressCtrl;
class QCheckBox;

class CQVPropPageWizardStockage final : public CQVWizardPage
{
public:
    static constexpr uint32_t kLongestRetentionHours = 365 * 24;

    CQVPropPageWizardStockage();

    void Initialize() override;
    bool Apply(bool write) override;

    // The hours that the retention field and its unit give; 0 is no limit. Empty beyond 32 bits.
    static std::optional<uint64_t> ReadRetentionHours(std::string_view typed, uint32_t hoursPerUnit);

private:
    void Fill();
    bool Store();
    void OnBrowseClicked();
    void OnNoLimitClicked();

    CQVEdit* m_folderField;
    CQVProgressCtrl* m_diskUsed;
    QCheckBox* m_noLimit;
    CQVEdit* m_retention;
    CQVComboBox* m_unit;
    std::string m_folder;
};
