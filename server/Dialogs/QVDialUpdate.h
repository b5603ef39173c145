// Looks for a newer version and, when the operator accepts, saves it as a ZIP file, which is never run. The window appears only
// for the download. The updater does the work; this polls it from the GUI thread.
#pragma once

#include "Toolkit/QVDialog.h"

class CQVAppUpdater;
class CQVProgressCtrl;
class QLabel;
class QTimer;

class CQVDialUpdate : public CQVDialog
{
public:
    explicit CQVDialUpdate(CQVAppUpdater& updater, QWidget* parent = nullptr);

    void SetSilent(bool silent) { m_silent = silent; } // say nothing unless there is a newer version

    // The whole check and download. Use it in place of DoModal.
    void Run();

    void reject() override {} // only "Annuler" ends a download

private:
    std::optional<std::string> OfferUpdate();
    void OnTimer();
    void OnCancelClicked();

    CQVAppUpdater& m_updater;
    bool m_silent = false;
    QLabel* m_status;
    CQVProgressCtrl* m_progress;
    QTimer* m_timer = nullptr;
};
