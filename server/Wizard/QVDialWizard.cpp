#include "Wizard/QVDialWizard.h"

#include "App/ConfigExport.h"
#include "App/QVMyApp.h"
#include "Pages/QVDialProgess.h"
#include "Periphs/Drivers/DriverTables.h"
#include "System/IO/Files.h"
#include "Toolkit/Form.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"
#include "Wizard/QVPropPageNetworkPeriph.h"
#include "Wizard/QVPropPageWizardNetwork.h"
#include "Wizard/QVPropPageWizardPeriph.h"
#include "Wizard/QVPropPageWizardRecapitulatif.h"
#include "Wizard/QVPropPageWizardStockage.h"
#include "Wizard/QVPropPageWizardUser.h"
#include "Wizard/QVPropPageWizardWelcome.h"
#include "Wizard/WizardBanner.h"

#include <QCloseEvent>
#include <QStackedWidget>
#include <QStyle>

namespace
{

constexpr std::chrono::milliseconds kAdapterCheckPeriod{1000};

enum Step
{
    kWelcome,
    kNetwork,
    kSearch,
    kDeviceSetup,
    kUsers,
    kStorage,
    kSummary
};

// Translated on display.
constexpr std::array<wizard::TStepText, CQVDialWizard::kStepCount> kStepTexts{{
    {"Introduction", "Bienvenue dans l'assistant d'installation qui vous guidera tout au long du processus d'installation."},
    {"Configuration du réseau",
     "Vous pouvez modifier les paramètres réseau du serveur. Une adresse IP fixe sera définie pour chaque interface réseau."},
    {"Installation des périphériques", "Vous pouvez installer les périphériques détectés sur le réseau."},
    {"Configuration des périphériques",
     "Vous pouvez définir l'adresse IP et le mot de passe des périphériques non configurés ou saisir le mot de passe des "
     "périphériques déjà configurés."},
    {"Ajout des utilisateurs",
     "Vous pouvez ajouter des utilisateurs pour vous connecter depuis les clients de visualisation. Chaque utilisateur ajouté "
     "dispose de l'ensemble des droits."},
    {"Paramétrage de l'enregistrement",
     "Vous pouvez définir un répertoire d'enregistrement et la durée de conservation des données."},
    {"Fin de l'installation", "Récapitulatif des opérations d'installation et sauvegarde de la configuration."},
}};

// The pages' object names, by which tests find them.
constexpr std::array<std::string_view, CQVDialWizard::kStepCount> kPageNames{
    "welcomePage", "networkPage", "searchPage", "deviceSetupPage", "usersPage", "storagePage", "summaryPage"};

} // namespace

wizard::DataHolder::DataHolder() : m_data(GetDeviceFactory()) {}

TWizardData& CQVWizardPage::GetData() const
{
    return m_wizard->GetData();
}

CQVDialWizard::CQVDialWizard(CQVMyApp& app, IMachineNetwork& network, QWidget* parent)
    : CQVDialog("Assistant d'installation", parent), m_app(app), m_network(network)
{
    setWindowIcon(GetIcon("wizard"));
    const TServerSettings& settings = app.GetSettings();
    FillWizardSettings(m_data, settings);
    ReloadAdapters();

    // The banner spans the whole width; below it, the page and the buttons keep the usual margins.
    Form whole(this);
    whole.GetWidget()->layout()->setContentsMargins({});
    m_banner = whole.Add<wizard::Banner>("banner", {});
    Form form = whole.AddColumn();
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    form.GetWidget()->setContentsMargins(margin, margin, margin, margin);
    m_pages = form.Add<QStackedWidget>("pages", {});
    m_pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_welcome = MakeChild<CQVPropPageWizardWelcome>();
    m_steps = {m_welcome,
               MakeChild<CQVPropPageWizardNetwork>(),
               MakeChild<CQVPropPageWizardPeriph>(),
               MakeChild<CQVPropPageNetworkPeriph>(),
               MakeChild<CQVPropPageWizardUser>(),
               MakeChild<CQVPropPageWizardStockage>(),
               MakeChild<CQVPropPageWizardRecapitulatif>()};
    for (size_t step = 0; step < m_steps.size(); ++step)
    {
        CQVWizardPage* page = m_steps[step];
        page->setObjectName(ToQString(kPageNames[step]));
        page->SetWizard(*this);
        m_pages->addWidget(page);
    }
    for (CQVWizardPage* page : m_steps)
        page->Initialize();

    Form buttons = form.AddRow();
    m_doNotShowAgain =
        buttons.AddCheck("doNotShowAgain", "Ne plus afficher l'assistant au démarrage", [this] { OnDoNotShowAgainClicked(); });
    m_doNotShowAgain->setChecked(!settings.displayWizard);
    buttons.AddStretch();
    m_previous = buttons.AddButton("previous", "< Précédent", [this] { OnPreviousClicked(); });
    m_next = buttons.AddButton("next", "Suivant >", [this] { OnNextClicked(); });
    m_cancel = buttons.AddButton("cancel", "Annuler", [this] { reject(); });
    m_next->setDefault(true);
    setFixedSize(kSize);

    ShowPage(kWelcome);
    UpdateButtons();
    CheckForAdapters();
    StartTimer(this, kAdapterCheckPeriod, [this] { CheckForAdapters(); });
}

// Everything after the first step goes through the network, so the wizard waits there for an interface, and says why.
void CQVDialWizard::CheckForAdapters()
{
    if (m_stepIndex != kWelcome)
        return;
    if (m_data.Adapters.IsEmpty())
        ReloadAdapters();
    const bool found = !m_data.Adapters.IsEmpty();
    m_next->Enable(found);
    m_welcome->ShowThatNoAdapterIsConnected(!found);
}

CQVDialWizard::~CQVDialWizard() = default;

void CQVDialWizard::ReloadAdapters()
{
    m_data.Adapters.DeleteAll();
    if (!m_network.ListAdapters(m_data.Adapters))
        m_data.Adapters.DeleteAll();
}

void CQVDialWizard::EnableButtons(bool previous, bool next, bool cancel)
{
    m_previous->Enable(previous);
    m_next->Enable(next);
    m_cancel->Enable(cancel);
}

void CQVDialWizard::SetNextText(std::string_view french)
{
    m_next->SetText(french);
}

void CQVDialWizard::reject()
{
    if (m_cancel->isEnabled())
        CQVDialog::reject();
}

void CQVDialWizard::closeEvent(QCloseEvent* event)
{
    if (m_cancel->isEnabled())
        CQVDialog::closeEvent(event);
    else
        event->ignore();
}

void CQVDialWizard::ShowPage(int step)
{
    m_pages->setCurrentWidget(m_steps[step]);
    m_banner->SetStep(step, kStepTexts[step]);
}

void CQVDialWizard::UpdateButtons()
{
    m_doNotShowAgain->setVisible(m_stepIndex == kWelcome);
    m_previous->setVisible(m_stepIndex != kWelcome);
    SetNextText(m_stepIndex == kSummary ? "Terminer" : "Suivant >");
}

void CQVDialWizard::OnNextClicked()
{
    if (m_stepIndex < kSummary)
        EnableButtons(true, true, true);
    if (m_stepIndex == kSummary)
    {
        if (m_steps[kSummary]->Store())
            Finish();
        return;
    }
    if (m_stepIndex != kWelcome && !m_steps[m_stepIndex]->Store())
        return;
    ++m_stepIndex;
    ShowPage(m_stepIndex);
    UpdateButtons();
    m_steps[m_stepIndex]->Fill();
}

void CQVDialWizard::OnPreviousClicked()
{
    EnableButtons(true, true, true);
    if (m_stepIndex == kWelcome)
        return;
    --m_stepIndex;
    ShowPage(m_stepIndex);
    UpdateButtons();
    CheckForAdapters();
}

// The choice lasts whatever the ending, so it is saved at once.
void CQVDialWizard::OnDoNotShowAgainClicked()
{
    m_app.GetSettings().displayWizard = !m_doNotShowAgain->isChecked();
    m_app.SaveConfig();
}

// The configuration is saved before the copy is offered, so the dialog ends with OK whatever becomes of the copy. It runs once:
// its buttons are off from here on, so no later press, nor one that waited behind the progress, commits a second time.
void CQVDialWizard::Finish()
{
    EnableButtons(false, false, false);
    // The devices' settings are applied and the configuration written while the windows go on answering. Meanwhile nothing
    // else reads the lists: this dialog and the progress are modal, and the main window leaves them alone while the wizard is
    // open.
    bool committed = false;
    CQVDialProgess progress(this, "Enregistrement de la configuration", "Enregistrement de la configuration en cours...");
    progress.Run([&] { committed = CommitWizard(m_data, m_app); });
    if (!committed)
        ShowMessage(this, "Échec de l'enregistrement de la configuration", MessageKind::Error);
    ExportConfiguration();
    accept();
}

void CQVDialWizard::ExportConfiguration()
{
    if (!AskQuestion(this, "Voulez-vous enregistrer une copie de la configuration ?"))
        return;
    if (!FileExists(GetConfigFilePath(m_app)))
        return ShowMessage(this, "Fichier de configuration non trouvé !");
    const std::optional<std::string> target = BrowseForFileToSave(this, "tvx", ProposeExportName(m_app));
    if (!target)
        return;
    const ConfigCopyResult result = CopyConfiguration(m_app, *target, &m_data.InstallReport);
    if (result != ConfigCopyResult::Done)
        return ShowMessage(this, GetCopyMessage(result));
    ShowMessage(this, "Export du fichier de configuration effectué !", MessageKind::Information);
}
