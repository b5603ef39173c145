/*
 * Walks the widgets of a window and passes each text, with the French it came from, to a visitor
 * that either translates it or collects it. The memo of the French lives on the widget, on the
 * combo box's item or on the tab's page, so there is no central table to keep in step. Two small
 * classes register with the dictionary and bring a change of language back to the thread of their
 * window or translator, one by a posted event and the other by a queued call. Without a dictionary
 * they do nothing.
 */
#include "Toolkit/Translation.h"

#include "System/App/QVApp.h"
#include "Toolkit/Widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace
{

constexpr const char* kUntranslatedProperty = "untranslated";
// A map on the widget, from a property's name, a column's number or "tab" to the memo of that
// text.
constexpr const char* kSourcesProperty = "frenchSources";
constexpr const char* kDateFormProperty = "shownDateForm"; // "day" or "time"
constexpr int kSourceRole = Qt::UserRole + 100;

// One translatable text. Its memo is the pair {French, last shown}: a text that differs from the latter was set since, in French.
struct TextSlot
{
    QString shown;
    QStringList memo;
    std::function<void(const QString& text, const QStringList& memo)> store;

    // With the memo {"Connecté", "Verbunden"}, a shown "Verbunden" gives "Connecté". If the code
    // has since set "Déconnecté", the memo no longer fits and the shown text is itself the French.
    QString GetFrench() const { return memo.size() == 2 && memo[1] == shown ? memo[0] : shown; }
};
using SlotVisitor = std::function<void(const TextSlot&)>;

void VisitText(QWidget& widget, const QString& key, const QString& shown, std::function<void(const QString&)> show,
               const SlotVisitor& visit)
{
    if (shown.isEmpty())
        return;
    QVariantMap memos = widget.property(kSourcesProperty).toMap();
    // The store function refers to locals of this call, so a visitor must use it before it returns
    // and not keep it.
    visit({shown, memos.value(key).toStringList(), [&](const QString& text, const QStringList& memo) {
               memos[key] = memo;
               // The property gives out a copy of the map, so the whole map is written back to
               // change one entry.
               widget.setProperty(kSourcesProperty, memos);
               show(text);
           }});
}

// Null for a widget that has no caption.
const char* GetCaptionProperty(const QWidget& widget)
{
    if (widget.inherits("QLabel") || widget.inherits("QAbstractButton"))
        return "text";
    if (widget.inherits("QGroupBox"))
        return "title";
    return widget.isWindow() ? "windowTitle" : nullptr;
}

void VisitProperty(QWidget& widget, const char* name, const SlotVisitor& visit)
{
    const auto show = [&](const QString& text) { widget.setProperty(name, text); };
    VisitText(widget, QString::fromLatin1(name), widget.property(name).toString(), show, visit);
}

void VisitItem(QComboBox& combo, int index, const SlotVisitor& visit)
{
    const auto store = [&](const QString& text, const QStringList& memo) {
        // The memo is part of the item, so it goes when the item is removed and follows it when
        // its index changes.
        combo.setItemData(index, memo, kSourceRole);
        combo.setItemText(index, text);
    };
    visit({combo.itemText(index), combo.itemData(index, kSourceRole).toStringList(), store});
}

void VisitColumns(QAbstractItemView& view, const SlotVisitor& visit)
{
    QAbstractItemModel& model = *view.model();
    for (int i = 0; i < model.columnCount(); ++i)
    {
        const auto show = [&](const QString& text) { model.setHeaderData(i, Qt::Horizontal, text); };
        VisitText(view, QString::number(i), model.headerData(i, Qt::Horizontal).toString(), show, visit);
    }
}

void VisitOwnTexts(QWidget& widget, const SlotVisitor& visit)
{
    // Tool tips and placeholders come before the test below, so they are translated even on a
    // widget whose caption is plain data.
    VisitProperty(widget, "toolTip", visit);
    if (widget.inherits("QLineEdit"))
        VisitProperty(widget, "placeholderText", visit);
    if (!IsTranslated(widget))
        return;
    if (const char* caption = GetCaptionProperty(widget))
        VisitProperty(widget, caption, visit);

    if (auto* combo = qobject_cast<QComboBox*>(&widget))
        for (int i = 0; i < combo->count(); ++i)
            VisitItem(*combo, i, visit);
    else if (qobject_cast<QTreeWidget*>(&widget) || qobject_cast<QTableWidget*>(&widget))
        VisitColumns(static_cast<QAbstractItemView&>(widget), visit);
    else if (auto* tabs = qobject_cast<QTabWidget*>(&widget))
        for (int i = 0; i < tabs->count(); ++i)
        {
            // The page keeps the memo, because tabs come and go.
            const auto show = [&](const QString& text) { tabs->setTabText(i, text); };
            VisitText(*tabs->widget(i), QStringLiteral("tab"), tabs->tabText(i), show, visit);
        }
}

void VisitTexts(QWidget& widget, const SlotVisitor& visit)
{
    VisitOwnTexts(widget, visit);
    // What lies inside a list or a combo box is data, and a child window looks after itself.
    if (widget.inherits("QAbstractItemView") || widget.inherits("QComboBox") || widget.inherits("QTabBar"))
        return;
    // One level at a time, so that the return above leaves out everything inside a list or a combo
    // box, at any depth.
    for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            VisitTexts(*child, visit);
}

void TranslateSlot(const TextSlot& slot)
{
    const QString french = slot.GetFrench();
    const QString text = TranslateToQt(FromQString(french));
    // When nothing changes, no new memo is needed: either the old one still ends with the shown
    // text, or the shown text is itself the French.
    if (text != slot.shown)
        slot.store(text, {french, text});
}

// The language's pattern of a day in Qt's letters: "%d.%m.%Y" gives "dd.MM.yyyy".
QString GetQtDayFormat()
{
    QString format;
    const std::string_view pattern = GetTypography().dayPattern;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        // Steps over the letter after a percent sign. A letter other than these three is dropped,
        // and a percent sign at the very end is copied as it is.
        const char field = pattern[i] == '%' && i + 1 < pattern.size() ? pattern[++i] : '\0';
        if (field == 'd')
            format += QStringLiteral("dd");
        else if (field == 'm')
            format += QStringLiteral("MM");
        else if (field == 'Y')
            format += QStringLiteral("yyyy");
        else if (field == '\0')
            format += QChar::fromLatin1(pattern[i]);
    }
    return format;
}

void ShowDateForm(QDateTimeEdit& edit)
{
    // An edit that never went through SetShownDateForm has no such property and keeps its own
    // format.
    const QString form = edit.property(kDateFormProperty).toString();
    if (form.isEmpty())
        return;
    edit.setLocale(GetQtLocale());
    edit.setDisplayFormat(form == QStringLiteral("time") ? GetQtDayFormat() + QStringLiteral(" HH:mm:ss") : GetQtDayFormat());
}

} // namespace

QLocale GetQtLocale()
{
    const CQVDico* dictionary = FindModule<CQVDico>(CQVDico::kModuleName);
    // Without a dictionary the texts are French, so Qt's are too.
    return dictionary ? QLocale(QString::fromLatin1(dictionary->GetLanguageCode()).toLower()) : QLocale(QLocale::French);
}

QString TranslateToQt(std::string_view french)
{
    return ToQString(Translate(french));
}

void TranslateWindow(QWidget& window)
{
    VisitTexts(window, TranslateSlot);
    for (QDateTimeEdit* edit : window.findChildren<QDateTimeEdit*>())
        ShowDateForm(*edit);
}

void SetShownDateForm(QDateTimeEdit& edit, bool withTime)
{
    edit.setProperty(kDateFormProperty, withTime ? QStringLiteral("time") : QStringLiteral("day"));
    ShowDateForm(edit);
}

void TranslateItem(QComboBox& combo, int index)
{
    VisitItem(combo, index, TranslateSlot);
}

void SetFrenchText(QWidget* widget, std::string_view french)
{
    const char* caption = GetCaptionProperty(*widget);
    if (!caption)
        return;
    // Undoes an earlier SetPlainText, which would otherwise keep later changes of language away
    // from this caption.
    SetTranslated(*widget, true);
    const QString text = TranslateToQt(french);
    QVariantMap memos = widget->property(kSourcesProperty).toMap();
    // Written here rather than left to TranslateSlot: if the new French happened to equal the last
    // text shown, the old memo would still seem to fit and would bring back the old French.
    memos[QString::fromLatin1(caption)] = QStringList{ToQString(french), text};
    widget->setProperty(kSourcesProperty, memos);
    widget->setProperty(caption, text);
}

void SetPlainText(QWidget* widget, std::string_view text)
{
    // The old memo may stay, since the caption is no longer visited; SetFrenchText replaces it.
    SetTranslated(*widget, false);
    if (const char* caption = GetCaptionProperty(*widget))
        widget->setProperty(caption, ToQString(text));
}

void SetTranslated(QWidget& widget, bool translated)
{
    // Stored the other way round, because a widget without the property reads as false and must
    // count as translated.
    widget.setProperty(kUntranslatedProperty, !translated);
}

bool IsTranslated(const QWidget& widget)
{
    return !widget.property(kUntranslatedProperty).toBool();
}

std::vector<std::string> CollectFrenchTexts(QWidget& window)
{
    std::vector<std::string> texts;
    // Never calls the slot's store function, so the window stays as it is.
    VisitTexts(window, [&](const TextSlot& slot) { texts.push_back(FromQString(slot.GetFrench())); });
    return texts;
}

CQVWindowTranslator::CQVWindowTranslator(QWidget& window)
    : m_window(window), m_dictionary(FindModule<CQVDico>(CQVDico::kModuleName))
{
    if (m_dictionary)
        m_dictionary->RegisterWindow(*this);
}

CQVWindowTranslator::~CQVWindowTranslator()
{
    // The dictionary is used once more here, so it must outlive this object.
    if (m_dictionary)
        m_dictionary->UnregisterWindow(*this);
}

void CQVWindowTranslator::OnLanguageChanged()
{
    // Posted, not sent, because this may run on another thread: the window gets the event from its
    // own event loop, and Qt deletes it afterwards.
    QApplication::postEvent(&m_window, MakeChild<QEvent>(QEvent::LanguageChange));
}

CQVQtTranslations::CQVQtTranslations() : m_dictionary(FindModule<CQVDico>(CQVDico::kModuleName))
{
    if (!m_dictionary)
        return;
    m_dictionary->RegisterWindow(*this);
    // Called only past the test for a dictionary, as Load uses it without a test of its own.
    Load();
}

CQVQtTranslations::~CQVQtTranslations()
{
    // Unregistered first, so that no further change of language queues a reload while the
    // translator is taken out.
    if (m_dictionary)
        m_dictionary->UnregisterWindow(*this);
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
}

void CQVQtTranslations::OnLanguageChanged()
{
    QMetaObject::invokeMethod(
        &m_context, [this] { Load(); }, Qt::QueuedConnection);
}

// Qt names the kinds of files in a context that its translations of this release do not have; they hold the same words under
// the file dialog's.
QString CQVQtTranslations::QtBaseTranslator::translate(const char* context, const char* source, const char* disambiguation,
                                                       int count) const
{
    QString text = QTranslator::translate(context, source, disambiguation, count);
    if (text.isEmpty() && std::string_view(context) == "QAbstractFileIconProvider")
        text = QTranslator::translate("QFileDialog", source, disambiguation, count);
    return text;
}

void CQVQtTranslations::Load()
{
    // Taken out before its contents are replaced. The flag is cleared too, so if no file loads,
    // nothing is installed and the destructor has nothing to remove.
    if (std::exchange(m_installed, false))
        QCoreApplication::removeTranslator(&m_translator);
    // The code "DE" gives "qtbase_de".
    const QString name = QStringLiteral("qtbase_") + QString::fromLatin1(m_dictionary->GetLanguageCode()).toLower();
    if (m_translator.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_installed = QCoreApplication::installTranslator(&m_translator);
}
