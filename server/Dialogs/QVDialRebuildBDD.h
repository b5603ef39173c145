// Rebuilds the catalogues of the recordings while it is open, and shows the progress. The server must be stopped. GUI thread
// only.
#pragma once

#include "Toolkit/QVDialog.h"

class CQVBubbleStoreManager;
class CQVProgressCtrl;
class QTimer;

class CQVDialRebuildBDD final : public CQVDialog
{
public:
    explicit CQVDialRebuildBDD(CQVBubbleStoreManager& stores, QWidget* parent = nullptr);

    void SetParallel(bool parallel) { m_parallel = parallel; } // all stores at once, the default, or one after the other
    void Run();                                                // until the rebuild is refused, finished or interrupted

    void reject() override;

private:
    void OnTimer();

    CQVBubbleStoreManager& m_stores;
    CQVProgressCtrl* m_progress;
    QTimer* m_timer = nullptr;
    bool m_parallel = true;
};
