/*
 * Edits the server's general options and the password that limits access to it, beside buttons
 * that act at once on the configuration file or on updates. Fill shows the settings and the root
 * user's password. Store compares the password and the memory choice with what the model still
 * holds, tells the operator what the change means, and then writes everything. The start with the
 * session is also passed on to the application.
 */
#include "Pages/Server/QVPropPageAvancee.h"

#include "App/QVMyApp.h"
#include "Dialogs/QVDialUpdate.h"
#include "Site/QVUserRights.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"

#include <QCheckBox>
#include <QRadioButton>

CQVPropPageAvancee::CQVPropPageAvancee(TServerSettings& settings, CQVUserRights& root, CQVAppUpdater& updater)
    : CQVMyPropertyPage(kSettingsPage), m_settings(settings), m_root(root)
{
    Form form(this);
    Form files = form.AddGroup("Fichier de configuration").AddRow();
    // Takes the local form by reference, so it may only be called inside this constructor.
    const auto addButton = [&](Form::Text name, Form::Text text, Form::Text icon, TAction action) {
        files.AddButton(name, text, std::move(action), icon);
    };
    // Import and install share one routine and differ only in its argument.
    addButton("import", "Importer...", "download", [this] { ImportConfiguration(false); });
    addButton("export", "Exporter...", "upload", [this] { OnExport(); });
    addButton("reset", "Réinitialiser", "delete", [this] { OnReset(); });
    addButton("install", "Installer...", "download", [this] { ImportConfiguration(true); });

    m_title = form.AddGroup("Titre de la fenêtre principale").AddEdit("title");

    Form password = form.AddGroup("Mot de passe");
    password.AddNote(
        "Saisissez un mot de passe si vous souhaitez limiter l'accès au démarrage, à l'arrêt et à la configuration du "
        "serveur.");
    m_password = password.AddPassword("password", "Mot de passe :");
    m_confirmation = password.AddPassword("confirmation", "Confirmation du mot de passe :");

    Form resources = form.AddGroup("Utilisation des ressources");
    m_saveCpu = resources.AddRadio("saveCpu", "Utiliser la mémoire et optimiser le CPU");
    m_saveMemory = resources.AddRadio("saveMemory", "Utiliser le CPU et optimiser la mémoire");

    m_useMonitor = form.AddGroup("Surveillance de l'application").AddCheck("useMonitor", "Activer le moniteur d'application");

    Form updates = form.AddGroup("Mises à jour").AddRow();
    m_checkUpdates = updates.AddCheck("checkUpdates", "Vérifier les mises à jour au démarrage");
    // The button keeps a copy of this action after the constructor has ended. The reference in it
    // leads to the caller's updater, which must therefore outlive the page.
    const auto checkNow = [this, &updater] { CQVDialUpdate(updater, this).Run(); };
    updates.AddButton("checkNow", "Vérifier maintenant", checkNow, "refresh");

    m_displayWizard = form.AddCheck("displayWizard", "Afficher l'assistant au démarrage");
    m_startWithSession = form.AddCheck("startWithSession", "Démarrer avec la session");
}

void CQVPropPageAvancee::Fill()
{
    const TServerSettings& settings = m_settings;
    m_title->SetText(settings.title);
    // The confirmation is filled as well, so that storing an untouched page passes the comparison
    // in Store and counts as no change of password.
    for (CQVEdit* field : {m_password, m_confirmation})
        field->SetText(m_root.GetPassword());
    (settings.saveMemory ? m_saveMemory : m_saveCpu)->setChecked(true);
    m_useMonitor->setChecked(settings.useMonitor);
    m_checkUpdates->setChecked(settings.checkUpdates);
    m_displayWizard->setChecked(settings.displayWizard);
    m_startWithSession->setChecked(settings.startWithSession);
}

bool CQVPropPageAvancee::Store()
{
    TServerSettings& settings = m_settings;
    const std::string password = m_password->GetText();
    // Tested before anything is announced or written, so a mismatch leaves both the password and
    // the settings as they were.
    if (password != m_confirmation->GetText())
        return Refuse("La confirmation du mot de passe est invalide.");
    // Must come before SetPassword: afterwards the former password would equal the typed one and
    // no message would appear.
    AnnouncePassword(m_root.GetPassword(), password);
    // The settings must still hold the former choice here, for the same reason; the assignment
    // follows below. The value is stored at once, but the message asks for a restart before it
    // takes effect.
    if (m_saveMemory->isChecked() != settings.saveMemory)
        ShowMessage(this, "Veuillez redémarrer l'application pour que les nouveaux paramètres prennent effet.",
                    MessageKind::Information);

    m_root.SetPassword(password);
    settings.title = m_title->GetText();
    settings.saveMemory = m_saveMemory->isChecked();
    settings.useMonitor = m_useMonitor->isChecked();
    settings.checkUpdates = m_checkUpdates->isChecked();
    settings.displayWizard = m_displayWizard->isChecked();
    settings.startWithSession = m_startWithSession->isChecked();
    // The session's autostart entry is the application's own.
    GetApplication().SetStartWithSession(settings.startWithSession, "start");
    return true;
}

// Picks the message from which side is empty: from nothing to "a" the password was set, from "a"
// to nothing it was removed, from "a" to "b" it was changed.
void CQVPropPageAvancee::AnnouncePassword(std::string_view former, std::string_view typed)
{
    // Also covers two empty passwords, so an empty former one below means that a password has just
    // been set.
    if (typed == former)
        return;
    const char* message = "Le mot de passe a été modifié.";
    if (former.empty())
        message = "Le mot de passe a été défini.\nAttention, il n'est pas possible de le récupérer.";
    else if (typed.empty())
        message = "Le mot de passe a été supprimé.";
    ShowMessage(this, message, MessageKind::Information);
}
