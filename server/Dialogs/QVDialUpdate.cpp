/*
 * Takes an update from the check to the saved file. Run gets a destination from OfferUpdate, or
 * nothing when there is no download to make, then starts the download and opens the window.
 * OnTimer polls the updater until it has finished or given up, and OnCancelClicked breaks it off;
 * both close the window, after which Run stops the timer and the download.
 */
#include "Dialogs/QVDialUpdate.h"

#include "Network/Protocols/HTTP/QVAppUpdater.h"
#include "System/App/QVApp.h"
#include "System/IO/Files.h"
#include "System/Text/PathText.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"

using namespace std::chrono_literals;

CQVDialUpdate::CQVDialUpdate(CQVAppUpdater& updater, QWidget* parent) : CQVDialog("Mise à jour", parent), m_updater(updater)
{
    setMinimumWidth(400);
    Form form(this);
    Form line = form.AddRow();
    line.Add<CQVIconState>("icon", {})->SetIcons({"download"}, 32);
    m_status = line.AddValue("status");
    m_progress = form.Add<CQVProgressCtrl>("progress", {});
    form.AddButtonRow().AddButton("cancel", "Annuler", [this] { OnCancelClicked(); });
}

void CQVDialUpdate::Run()
{
    const std::optional<std::string> destination = OfferUpdate();
    if (!destination)
        return;
    if (!m_updater.StartDownload(*destination))
        return ShowMessage(parentWidget(), "Impossible de télécharger la mise à jour !");
    m_timer = StartTimer(this, 200ms, [this] { OnTimer(); });
    exec();
    m_timer->stop();
    m_updater.StopDownload();
}

std::optional<std::string> CQVDialUpdate::OfferUpdate()
{
    const auto* dictionary = FindModule<CQVDico>(CQVDico::kModuleName);
    const bool answered = m_updater.CheckForUpdate(dictionary ? dictionary->GetLanguageCode() : "FR");
    if (answered && m_updater.HasDownload())
    {
        if (!AskQuestion(parentWidget(), m_updater.GetResultText()))
            return std::nullopt;
        // The name proposed is the last part of the download link, with '_' in place of characters
        // that do not suit a file name.
        return BrowseForFileToSave(parentWidget(), "zip",
                                   ReplaceFileNameChars(GetFileNamePart(m_updater.GetDownloadLink()), '_'));
    }
    // Silence covers a failed check as well as one that found nothing; an available download has
    // already been offered above.
    if (m_silent)
        return std::nullopt;
    if (answered)
        ShowMessage(parentWidget(), m_updater.GetResultText(), MessageKind::Information);
    else if (!CQVAppUpdater::HasUpdateHost())
        ShowMessage(parentWidget(), "Aucun serveur de mises à jour n'est défini (clé Host de la section [Update] de Setup.ini).");
    else
        ShowMessage(parentWidget(), "Impossible de vérifier les mises à jour !");
    return std::nullopt;
}

void CQVDialUpdate::OnTimer()
{
    using State = CQVAppUpdater::DownloadState;
    const State state = m_updater.GetDownloadState();
    // Read after the state, so the text in the closing message is at least as recent as the state
    // that ended the download.
    const std::string text = m_updater.GetDownloadText();
    SetPlainText(m_status, text);
    m_progress->SetPos(m_updater.GetProgress());
    if (state != State::Finished && state != State::GivenUp)
        return;

    m_timer->stop();
    ShowMessage(this, text, state == State::Finished ? MessageKind::Information : MessageKind::Warning);
    if (state == State::Finished)
        OpenFolder(this, GetDirectoryPart(m_updater.GetDownloadFile()));
    accept();
}

void CQVDialUpdate::OnCancelClicked()
{
    // The end of the download must not close the window under the question; if the answer is no,
    // the next tick catches up.
    m_timer->stop();
    if (!AskQuestion(this, "Êtes-vous sûr de vouloir annuler le téléchargement ?"))
        return m_timer->start();
    // The download is stopped before its file is removed, as a running one could still be writing
    // to it.
    m_updater.StopDownload();
    if (m_updater.HasWrittenFile())
        RemoveFile(m_updater.GetDownloadFile());
    // Not reject(), which does nothing in this class and would leave the window open.
    done(Rejected);
}
