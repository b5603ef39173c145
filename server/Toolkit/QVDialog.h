// The bases of every dialog and every page. A derived class builds its form in its constructor, in French (Toolkit/Form.h); the
// base translates it before it is first laid out, whenever it is shown, and when the language changes. GUI thread only.
#pragma once

#include "Toolkit/Translation.h"

#include <QDialog>

template <typename Base>
class CQVTranslated : public Base
{
public:
    explicit CQVTranslated(QWidget* parent) : Base(parent), m_translator(*this) {}

protected:
    // After each translation, for the texts that the window puts together itself.
    virtual void OnRetranslate() {}

    bool event(QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::Show || type == QEvent::LanguageChange)
        {
            TranslateWindow(*this);
            OnRetranslate();
        }
        return Base::event(event);
    }

private:
    CQVWindowTranslator m_translator;
};

class CQVDialog : public CQVTranslated<QDialog>
{
public:
    explicit CQVDialog(std::string_view frenchTitle, QWidget* parent = nullptr);

    // True when the dialog was accepted.
    bool DoModal() { return exec() == QDialog::Accepted; }
};

// A page of the configuration dialog or of the wizard, or a tab of such a page.
class CQVPropertyPage : public CQVTranslated<QWidget>
{
public:
    explicit CQVPropertyPage(QWidget* parent = nullptr) : CQVTranslated(parent) {}
};

// However a dialog was closed, the next ones open and stay. A key that is held down acts only in the window where it was
// pressed, so that a held Escape or Return does not close every dialog as soon as it opens, the configuration and the About
// window included; and a dialog whose window another program destroyed is closed, rather than blocking its parents unseen.
// Once, after the application is made.
void InstallWindowGuards();

// Brings a window before the operator, even a minimized one.
void ActivateInstanceWindow(QWidget& window);
