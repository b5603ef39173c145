/*
 * Plays both the operator and the user for tests of windows. While a Screen lives, the product's
 * prompts and URLs end in its fields, and its queues give the answers. Click, Type and Choose find
 * their control through FindUsable, while TextOf reads hidden ones too.
 */
#include "support/Windows/Windows.h"

#include "System/App/QVApp.h"
#include "Toolkit/QVDialog.h"
#include "Toolkit/Translation.h"
#include "Video/Graphics/GraphicsRuntime.h"
#include "support/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace test
{
namespace
{

template <typename Widget>
Widget& FindUsable(const QWidget& window, std::string_view name)
{
    Widget& control = Find<Widget>(window, name);
    // An EXPECT does not end the test, so the control is returned and gets its input even after
    // this has failed.
    EXPECT_TRUE(control.isVisibleTo(&window) && control.isEnabled()) << name << " is hidden or disabled";
    return control;
}

template <typename T>
std::optional<T> TakeFirst(std::deque<T>& queue)
{
    if (queue.empty())
        return std::nullopt;
    // Moved out before pop_front, which destroys the element.
    T first = std::move(queue.front());
    queue.pop_front();
    return first;
}

} // namespace

Screen::Screen()
{
    // A later Screen finds the application of the first and only takes over as operator.
    if (!QCoreApplication::instance())
    {
        // Qt keeps references to both. The application lasts until the process ends.
        static char name[] = "test";
        static char* arguments[]{name, nullptr};
        static int count = 1;
        [[maybe_unused]] static QApplication* volatile application = MakeChild<QApplication>(count, arguments);
        ResetNumericLocale();
        InstallWindowGuards();
    }
    SetOperator(this);
}

Screen::~Screen()
{
    SetOperator(nullptr);
}

bool Screen::Tell(QWidget*, const std::string& text, MessageKind kind)
{
    messages.push_back(text);
    // A plain message gives true and uses up no answer; a question takes the next one, or false
    // when none is left.
    return kind != MessageKind::Question || TakeFirst(answers).value_or(false);
}

std::optional<std::string> Screen::ChoosePath(QWidget*, const TPathRequest&)
{
    return TakeFirst(paths);
}

bool Screen::Open(const std::string& url)
{
    opened.push_back(url);
    return desktopOpens;
}

void Click(const QWidget& window, std::string_view name)
{
    QWidget& control = FindUsable<QWidget>(window, name);
    const bool hasIndicator = control.inherits("QCheckBox") || control.inherits("QRadioButton");
    // The indicator sits at the left edge, so 6 pixels in hits it, where the centre of a wide
    // control may lie beyond its label.
    QTest::mouseClick(&control, Qt::LeftButton, {}, hasIndicator ? QPoint(6, control.height() / 2) : control.rect().center());
}

void Type(const QWidget& window, std::string_view name, std::string_view text)
{
    QWidget& edit = FindUsable<QWidget>(window, name);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Delete);
    // An edit inserts the text that the event carries, so one key code serves for every character,
    // accented ones included.
    for (const QChar character : ToQString(text))
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_A, QString(character), Qt::NoModifier);
}

void Choose(const QWidget& window, std::string_view name, std::string_view item)
{
    auto& combo = FindUsable<QComboBox>(window, name);
    const int index = combo.findText(ToQString(item));
    ASSERT_GE(index, 0) << name << " does not offer " << item;
    combo.setCurrentIndex(index);
    // Qt sends activated only for a choice by the user, not for setCurrentIndex, so handlers of
    // that signal would otherwise miss it.
    Q_EMIT combo.activated(index);
}

void Drag(QWidget& widget, QPoint from, QPoint to)
{
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    // A move has no button of its own; the one held down goes in the list of buttons, by which a
    // widget tells a drag from a hover.
    QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&widget, &move);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, to);
}

std::string TextOf(const QWidget& window, std::string_view name)
{
    const QWidget& control = Find(window, name);
    // The first property that the control has wins, even with an empty text. A combo box has no
    // "text", so it gives "currentText".
    for (const char* property : {"text", "currentText", "plainText", "title"})
        if (const QVariant text = control.property(property); text.isValid())
            return FromQString(text.toString());
    return {};
}

bool RunUntil(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, static_cast<int>(kPatience.count()));
}

void OnNextDialog(std::function<void(QWidget& dialog)> action)
{
    auto* timer = MakeChild<QTimer>(QApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, previous = QApplication::activeModalWidget()] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A dialog that was already open when the action was set is not the next one, so the timer
        // goes on polling.
        if (!dialog || dialog == previous)
            return;
        // Stopped first, because the action may run an event loop, in which the timer would fire
        // again on the same dialog.
        timer->stop();
        action(*dialog);
        timer->deleteLater();
    });
    timer->start(1);
}

void SetLanguage(std::string_view code)
{
    auto* dictionary = FindModule<CQVDico>(CQVDico::kModuleName);
    // A failed ASSERT leaves only this function; the caller goes on in a test that is marked as
    // failed.
    ASSERT_TRUE(dictionary && dictionary->Load());
    dictionary->SetLanguage(code);
    QApplication::processEvents();
}

std::vector<std::string> FindUntranslatedTexts(QWidget& window)
{
    // A dictionary apart from the application's, since the lookups below add rows to it.
    CQVDico dictionary;
    EXPECT_TRUE(dictionary.Load());
    std::vector<std::string> missing;
    for (const std::string& text : CollectFrenchTexts(window))
    {
        const size_t rows = dictionary.GetRowCount();
        dictionary.Translate(text); // adds a row for a text that it lacks
        if (dictionary.GetRowCount() != rows)
            missing.push_back(text);
    }
    return missing;
}

QImage Screenshot(QWidget& window, std::string_view name)
{
    window.show();
    QApplication::processEvents();
    const QImage picture = window.grab().toImage();
    if (const QString folder = qEnvironmentVariable("TOVU_SCREENSHOTS"); !folder.isEmpty())
    {
        // mkpath also succeeds when the folder is already there, so many pictures can share it.
        EXPECT_TRUE(QDir().mkpath(folder) && picture.save(folder + u'/' + ToQString(name) + QStringLiteral(".png")));
    }
    return picture;
}

} // namespace test
