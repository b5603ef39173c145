#include "Toolkit/QVDialog.h"

#include "Toolkit/Icons.h"
#include "Toolkit/Widgets.h"

CQVDialog::CQVDialog(std::string_view frenchTitle, QWidget* parent) : CQVTranslated(parent)
{
    setWindowTitle(ToQString(frenchTitle));
    setWindowIcon(GetIcon("app"));
}

void ActivateInstanceWindow(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}
