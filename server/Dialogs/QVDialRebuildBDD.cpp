/*
 * Runs a rebuild of the stores behind a modal progress window. Run starts the rebuild and waits in
 * DoModal while a 10 ms timer polls the percentage. The window closes from OnTimer at 100 % or
 * from reject once the operator has confirmed.
 */
#include "Dialogs/QVDialRebuildBDD.h"

#include "Store/QVBubbleStoreManager.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"

CQVDialRebuildBDD::CQVDialRebuildBDD(CQVBubbleStoreManager& stores, QWidget* parent)
    : CQVDialog("Reconstruction de la base de données", parent), m_stores(stores)
{
    Form form(this);
    Form heading = form.AddRow();
    heading.Add<CQVIconState>({}, {})->SetIcons({"disk"}, 32);
    heading.AddLabel("Reconstruction en cours...");
    m_progress = form.Add<CQVProgressCtrl>("progress", {});
    m_progress->setRange(0, 100);
    m_progress->setMinimumWidth(360);
}

void CQVDialRebuildBDD::Run()
{
    if (!m_stores.Rebuild(m_parallel))
    {
        ShowMessage(parentWidget(), "La reconstruction de la base de données a échoué.", MessageKind::Error);
        return;
    }
    m_timer = StartTimer(this, std::chrono::milliseconds(10), [this] { OnTimer(); });
    DoModal();
    m_timer->stop();
    // After an interruption this is what ends the rebuild; after a normal end OnTimer has already
    // made the same call.
    m_stores.StopRebuild();
}

void CQVDialRebuildBDD::OnTimer()
{
    const int percent = m_stores.GetBuildProgress();
    m_progress->SetPos(percent);
    if (percent < 100)
        return;
    // Stopped before the message, whose own event loop would otherwise let the timer fire again
    // and open a second one.
    m_timer->stop();
    m_stores.StopRebuild();
    ShowMessage(this, "Reconstruction terminée avec succès.", MessageKind::Information);
    accept();
}

void CQVDialRebuildBDD::reject()
{
    // The end of the rebuild must not close the dialog under the question.
    m_timer->stop();
    if (AskQuestion(this, "Voulez-vous interrompre la reconstruction de la base de données ?"))
        CQVDialog::reject();
    else
        m_timer->start();
}
