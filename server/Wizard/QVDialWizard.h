// The installation wizard: seven steps that gather the network settings, the devices, the users and the storage, a plan that
// carries them out, and the merge of all that into the application's configuration. It owns its pages and what they gather
// (WizardData.h); nothing reaches the configuration before "Fermer", except the choice of the box "Ne plus afficher".
//
// Every change to the machine's interfaces goes through the IMachineNetwork that the caller gives, so that a test can give its
// own. GUI thread only; the summary page runs the plan on a thread of its own and reaches the dialog through queued calls.
#pragma once

#include "Toolkit/QVDialog.h"
#include "Wizard/Plan/QVWizardPlan.h"

#include <array>

class CQVButtonIcon;
class CQVMyApp;
class CQVPropPageWizardWelcome;
class CQVWizardPage;
class IMachineNetwork;
class QCheckBox;
class QStackedWidget;

namespace wizard
{
class Banner;
}

namespace wizard
{
// The wizard's data must outlive its pages, which the dialog's base destroys, so it lives in a base that goes last.
struct DataHolder
{
    DataHolder();

    TWizardData m_data;
    CQVWizardInstaller m_installer;
};
} // namespace wizard

class CQVDialWizard final : private wizard::DataHolder, public CQVDialog
{
public:
    static constexpr int kStepCount = 7;
    static constexpr QSize kSize{600, 480};

    CQVDialWizard(CQVMyApp& app, IMachineNetwork& network, QWidget* parent);
    ~CQVDialWizard() override;

    CQVMyApp& GetApplication() const { return m_app; }
    IMachineNetwork& GetNetwork() const { return m_network; }
    TWizardData& GetData() { return m_data; }
    IWizardInstaller& GetInstaller() { return m_installer; }
    int GetStepIndex() const { return m_stepIndex; }

    // Replaces the adapters by the interfaces that the wizard may change.
    void ReloadAdapters();

    // "Annuler" also stands for Escape and the close box.
    void EnableButtons(bool previous, bool next, bool cancel);
    void SetNextText(std::string_view french);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPage(int step);
    void UpdateButtons();
    void CheckForAdapters();
    void OnNextClicked();
    void OnPreviousClicked();
    void OnDoNotShowAgainClicked();
    void Finish();
    void ExportConfiguration();

    CQVMyApp& m_app;
    IMachineNetwork& m_network;
    int m_stepIndex = 0;
    wizard::Banner* m_banner;
    QStackedWidget* m_pages;
    std::array<CQVWizardPage*, kStepCount> m_steps{};
    CQVPropPageWizardWelcome* m_welcome;
    QCheckBox* m_doNotShowAgain;
    CQVButtonIcon* m_previous;
    CQVButtonIcon* m_next;
    CQVButtonIcon* m_cancel;
};
