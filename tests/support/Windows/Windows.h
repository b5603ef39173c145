// For tests of windows (library test_windows). They run on Qt's offscreen platform, with real input events.
#pragma once

#include "Toolkit/Prompts.h"
#include "Toolkit/Widgets.h"

#include <QImage>
#include <QWidget>
#include <deque>
#include <stdexcept>

namespace test
{

// Starts Qt, and stands in for the operator while it lives. Make it before any widget.
class Screen final : private IOperator
{
public:
    Screen();
    ~Screen();

    std::vector<std::string> messages; // every message and question so far, as shown
    std::vector<std::string> opened;   // the URLs handed to the desktop
    bool desktopOpens = true;          // whether the desktop has a program for them
    std::deque<bool> answers;          // to the next questions; then "Non"
    std::deque<std::string> paths;     // for the next file and folder pickers; then they are cancelled

    std::vector<std::string> TakeMessages() { return std::exchange(messages, {}); }

private:
    bool Tell(QWidget* parent, const std::string& text, MessageKind kind) override;
    std::optional<std::string> ChoosePath(QWidget* parent, const TPathRequest& request) override;
    bool Open(const std::string& url) override;
};

// The descendant of that object name, a visible one by preference. Throws, and so fails the test, when there is none.
template <typename Widget = QWidget>
Widget& Find(const QWidget& window, std::string_view name)
{
    Widget* found = nullptr;
    for (QWidget* child : window.findChildren<QWidget*>(ToQString(name)))
        if (auto* typed = dynamic_cast<Widget*>(child); typed && (!found || (typed->isVisible() && !found->isVisible())))
            found = typed;
    if (!found)
        throw std::runtime_error("no control named " + std::string(name));
    return *found;
}

// What a user does. Each fails the test on a control that is hidden or disabled.
void Click(const QWidget& window, std::string_view name);
void Type(const QWidget& window, std::string_view name, std::string_view text); // replaces the content
void Choose(const QWidget& window, std::string_view name, std::string_view item);
void Drag(QWidget& widget, QPoint from, QPoint to);

// The text of a label, a button, an edit or a combo box, or the title of a group.
std::string TextOf(const QWidget& window, std::string_view name);

// Runs the event loop until the condition holds.
[[nodiscard]] bool RunUntil(const std::function<bool()>& condition);

// Acts on the next modal dialog once it is open. Call it before what opens the dialog; the action must close it.
void OnNextDialog(std::function<void(QWidget& dialog)> action);

// Loads the product's table into the application's dictionary, and lets open windows follow.
void SetLanguage(std::string_view code);

// The window's French texts that the product's table lacks.
std::vector<std::string> FindUntranslatedTexts(QWidget& window);

// Shows the window and takes its picture, which is also saved as <name>.png when $TOVU_SCREENSHOTS names a folder.
QImage Screenshot(QWidget& window, std::string_view name);

} // namespace test
