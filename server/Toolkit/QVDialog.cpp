#include "Toolkit/QVDialog.h"

#include "Toolkit/Icons.h"
#include "Toolkit/Widgets.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <optional>
#include <xcb/xproto.h>

namespace
{

// Watches the key events as the windows receive them, before any widget does. The X server repeats a held key by sending a
// release and a press of the same time, which Qt does not mark as a repeat; the times are the window system's. A press that
// follows no release seen here is a new one: its release may have gone to another program.
class HeldKeyGuard final : public QObject
{
public:
    explicit HeldKeyGuard(QObject* application) : QObject(application) {}

private:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWindowType() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (event->type() == QEvent::KeyRelease)
        {
            m_release = {key.key(), key.timestamp()};
            return false;
        }
        const bool repeat = key.isAutoRepeat() || (key.key() == m_heldKey && m_release && m_release->key == key.key() &&
                                                   m_release->time == key.timestamp());
        m_release.reset();
        if (repeat)
            return watched != m_pressedIn;
        m_heldKey = key.key();
        m_pressedIn = qobject_cast<QWindow*>(watched);
        return false;
    }

    struct TRelease
    {
        int key;
        quint64 time;
    };

    int m_heldKey = 0;
    std::optional<TRelease> m_release; // since the last press
    QPointer<QWindow> m_pressedIn;
};

// Another program may destroy one of the windows on the X server. Qt would go on taking the dialog for open, and a modal one
// would block its parents for good, unseen: the dialog is closed as if by its close box, once the event has been handled.
class LostWindowGuard final : public QAbstractNativeEventFilter
{
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & ~0x80) != XCB_DESTROY_NOTIFY)
            return false;
        const xcb_window_t destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        for (QWidget* window : QApplication::topLevelWidgets())
        {
            if (window->isVisible() && window->internalWinId() == destroyed)
                QTimer::singleShot(0, window, [window] { window->close(); });
        }
        return false;
    }
};

} // namespace

CQVDialog::CQVDialog(std::string_view frenchTitle, QWidget* parent) : CQVTranslated(parent)
{
    setWindowTitle(ToQString(frenchTitle));
    setWindowIcon(GetIcon("app"));
}

void InstallWindowGuards()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(MakeChild<HeldKeyGuard>(application));
    static LostWindowGuard lostWindows;
    application->installNativeEventFilter(&lostWindows);
}

void ActivateInstanceWindow(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}
