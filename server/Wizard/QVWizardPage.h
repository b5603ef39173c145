// The base of the installation wizard's pages: a page of the configuration dialog's kind that reads and fills the wizard's data.
// The wizard makes its pages, owns them and gives itself to each before it is shown. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"

class CQVDialWizard;
struct TWizardData;

class CQVWizardPage : public CQVMyPropertyPage
{
public:
    void SetWizard(CQVDialWizard& wizard) { m_wizard = &wizard; }
    virtual void Initialize() {} // once, when every page has the wizard

protected:
    CQVDialWizard& GetWizard() const { return *m_wizard; }
    TWizardData& GetData() const;

private:
    CQVDialWizard* m_wizard = nullptr;
};
