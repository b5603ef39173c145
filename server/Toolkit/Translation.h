// Translates windows. Widgets are given French texts; each remembers its own and is translated from it, so that any number of
// changes of language lose nothing. Covered: window titles, labels, buttons, group boxes, tabs, tool tips, the items of combo
// boxes and the column titles of lists. GUI thread only.
#pragma once

#include "System/App/QVDico.h"

#include <QObject>
#include <QString>
#include <QTranslator>

class QComboBox;
class QLocale;
class QDateTimeEdit;
class QWidget;

QString TranslateToQt(std::string_view french);

// The current language, for what Qt writes by itself: days, names of months.
QLocale GetQtLocale();

// The window and all that it holds. Dialogs and pages do this by themselves when they appear and when the language changes.
void TranslateWindow(QWidget& window);
void TranslateItem(QComboBox& combo, int index);

// Changes the caption of a label, a button, a group box or a window that may be on screen already.
void SetFrenchText(QWidget* widget, std::string_view french);

// Sets a caption that is data (a name, a path, a figure) or was put together from translated pieces: it is never translated.
void SetPlainText(QWidget* widget, std::string_view text);

// Shows the day, and the time to the second when asked, as the current language writes them ("29.12.2026 14:45:39" in German),
// with the names of its calendar in that language, whenever the window is translated.
void SetShownDateForm(QDateTimeEdit& edit, bool withTime);

// Leaves the widget's own texts alone, though not those of its children.
void SetTranslated(QWidget& widget, bool translated);
bool IsTranslated(const QWidget& widget);

// The French texts that TranslateWindow would look up.
std::vector<std::string> CollectFrenchTexts(QWidget& window);

// Keeps a window in the current language for as long as it lives, whichever thread changes the language.
class CQVWindowTranslator final : private CQVDico::IWindow
{
public:
    explicit CQVWindowTranslator(QWidget& window);
    ~CQVWindowTranslator();
    CQVWindowTranslator(const CQVWindowTranslator&) = delete;
    CQVWindowTranslator& operator=(const CQVWindowTranslator&) = delete;

private:
    void OnLanguageChanged() override;

    QWidget& m_window;
    CQVDico* m_dictionary;
};

// Qt's own texts, as those of its file and folder dialogs, in the product's language for as long as it lives. A language that Qt
// does not know leaves them in English. GUI thread; the language may change on any.
class CQVQtTranslations final : private CQVDico::IWindow
{
public:
    CQVQtTranslations();
    ~CQVQtTranslations();
    CQVQtTranslations(const CQVQtTranslations&) = delete;
    CQVQtTranslations& operator=(const CQVQtTranslations&) = delete;

private:
    void OnLanguageChanged() override;
    void Load();

    class QtBaseTranslator final : public QTranslator
    {
    public:
        QString translate(const char* context, const char* source, const char* disambiguation, int count) const override;
    };

    QObject m_context; // queued reloads die with it
    QtBaseTranslator m_translator;
    CQVDico* m_dictionary;
    bool m_installed = false;
};
