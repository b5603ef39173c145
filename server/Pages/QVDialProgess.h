// Keeps the windows alive while something waits on the network. The work runs on a thread of its own and must touch no widget;
// the caller gets control back when it has ended.
#pragma once

#include "Toolkit/QVControls.h"
#include "Toolkit/QVDialog.h"

// For a modal dialog that shows the progress itself. Should the application quit meanwhile, the thread is asked to stop.
void RunOnWorker(const TAction& work);

class CQVDialProgess final : public CQVDialog
{
public:
    CQVDialProgess(QWidget* parent, std::string_view frenchTitle, std::string_view frenchText);

    void SetDuration(uint32_t milliseconds); // what the bar expects; without one it only shows activity
    void Run(const TAction& work);

    void reject() override {}

private:
    CQVProgressCtrl* m_bar;
};
