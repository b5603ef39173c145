// The modeless window that shows the diagnostic log as it is written. The logger feeds it only while it is visible, through a
// buffer with a lock of its own. The main window owns it.
// The window itself lives on the GUI thread alone; the logger's threads write only into that buffer.
#pragma once

#include "System/Log/QVDebug.h"
#include "Toolkit/QVControls.h"
#include "Toolkit/QVDialog.h"

class CQVDialDebug : public CQVDialog
{
public:
    static constexpr int kMaxLines = 20'000;

    explicit CQVDialDebug(QWidget* parent = nullptr);
    ~CQVDialDebug() override { Detach(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ApplyFilter(); // and empties the view
    void Detach();
    void OnTimer();

    CQVComboBox* m_level;
    CQVComboBox* m_category;
    CQVEdit* m_filter;
    CQVMultiLineEdit* m_view;
    QTimer* m_timer;
    CQVDebug::TViewBuffer m_pending;
};
