// The wizard's last step: the list of what the installation will do, then, from "Terminer" on, the plan's report as it grows.
// The plan runs on a thread of its own, which touches no widget: its lines and the buttons' states come back as queued calls.
// Destroying the page stops the plan and waits for its thread.
#pragma once

#include "Wizard/QVWizardPage.h"

#include <memory>

class CQVMultiLineEdit;
class CQVWizardPlan;

class CQVPropPageWizardRecapitulatif final : public CQVWizardPage
{
public:
    CQVPropPageWizardRecapitulatif();
    ~CQVPropPageWizardRecapitulatif() override;

    // Without writing, the summary. Writing starts the plan the first time and answers false; later, whether it has ended.
    void Fill() override;
    bool Store() override;

private:
    void ClearLog();
    void AppendLine(const std::string& line);
    void StartPlan();

    CQVMultiLineEdit* m_log;
    std::unique_ptr<CQVWizardPlan> m_plan;
};
