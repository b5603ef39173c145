/*
 * Runs work on a temporary thread while a nested event loop keeps the windows painted and
 * answering, and holds the caller until the work has ended. The dialog adds a bar that a timer
 * moves with the time gone by, not with the work's real progress.
 */
#include "Pages/QVDialProgess.h"

#include "System/Thread/QVThread.h"
#include "Toolkit/Form.h"

#include <QEventLoop>

namespace
{

constexpr std::chrono::milliseconds kTick{100};

} // namespace

void RunOnWorker(const TAction& work)
{
    QEventLoop loop;
    CQVThread worker("CQVDialProgess");
    worker.SetOnStart([&] {
        work();
        // Queued because the loop belongs to the calling thread; a quit posted before exec starts
        // waits in the queue and still ends it.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        return false;
    });
    // When no thread can be had, the work runs here and the windows stand still meanwhile.
    if (!worker.Start())
        return work();
    loop.exec();
    worker.Stop();
}

CQVDialProgess::CQVDialProgess(QWidget* parent, std::string_view frenchTitle, std::string_view frenchText)
    : CQVDialog(frenchTitle, parent)
{
    Form form(this);
    form.AddLabel(frenchText);
    m_bar = form.Add<CQVProgressCtrl>("progress", {});
    m_bar->SetShowText(false);
    SetDuration(0);
    setModal(true);
}

void CQVDialProgess::SetDuration(uint32_t milliseconds)
{
    m_bar->setRange(0, static_cast<int>(milliseconds));
    m_bar->SetPos(0);
}

void CQVDialProgess::Run(const TAction& work)
{
    const std::unique_ptr<QTimer> timer(StartTimer(this, kTick, [this] { m_bar->SetPos(m_bar->value() + kTick.count()); }));
    show();
    RunOnWorker(work);
    hide();
}
