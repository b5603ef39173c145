// Builds the form of a dialog or a page, top to bottom (docs/windows.md has an example). A Form is a light handle on a layout:
// either a column, whose lines are "label, control", or a row inside one. The widgets belong to the window.
//
// `name` is the control's object name, in lower camel case, by which tests find it. Captions are French. Actions run only for
// what the user does, never when code fills a control. GUI thread only.
#pragma once

#include "Toolkit/QVControls.h"
#include "Toolkit/Translation.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

class Form
{
public:
    using Text = std::string_view;

    // A column that fills a widget which has no layout yet. Its lines gather at the top unless one of them can grow.
    explicit Form(QWidget* host);

    Form AddGroup(Text title, Text name = {}); // a column in a frame; GetWidget() is the QGroupBox
    Form AddColumn(Text name = {});            // without a frame: to hide or disable several lines, or set them side by side
    Form AddRow(Text label = {});              // controls side by side, gathered at the left unless one can grow
    Form AddButtonRow();                       // the same, gathered at the right
    void AddStretch();                         // spare room goes here
    QWidget* GetWidget() const { return m_host; }

    // Any widget. In a column, one without a label takes the whole width.
    template <typename Widget, typename... Arguments>
    Widget* Add(Text name, Text label, Arguments&&... arguments)
    {
        auto* widget = MakeChild<Widget>(std::forward<Arguments>(arguments)...);
        Place(widget, name, label);
        return widget;
    }
    void Place(QWidget* widget, Text name, Text label = {});

    QLabel* AddLabel(Text text, Text name = {});
    QLabel* AddNote(Text text, Text name = {});   // a sentence that wraps
    QLabel* AddValue(Text name, Text label = {}); // shows data: fill it with SetPlainText
    CQVEdit* AddEdit(Text name, Text label = {}, TAction onEdited = {});
    CQVEdit* AddPassword(Text name, Text label = {}, TAction onEdited = {});
    CQVEdit* AddNumber(Text name, Text label = {}, Text unit = {}, TAction onEdited = {}); // digits; see CQVEdit::SetMode
    QCheckBox* AddCheck(Text name, Text text, TAction onClicked = {});
    QRadioButton* AddRadio(Text name, Text text, TAction onClicked = {}); // exclusive within its group, column or row
    CQVButtonIcon* AddButton(Text name, Text text, TAction onClicked, Text icon = {});
    CQVButtonIcon* AddIconButton(Text name, Text icon, Text toolTip, TAction onClicked);
    CQVButtonToogle* AddToggle(Text name, Text text, TAction onClicked, Text icon = {});
    QSlider* AddSlider(Text name, Text label, int minimum, int maximum, TAction onMoved = {});
    CQVListView* AddList(Text name, std::initializer_list<Text> columns);

    // The items' values are their indexes. The items of AddNameCombo are not translated.
    CQVComboBox* AddCombo(Text name, Text label, std::initializer_list<Text> items = {}, TAction onChosen = {});
    CQVComboBox* AddNameCombo(Text name, Text label, TAction onChosen = {});

    QTabWidget* AddTabs(Text name) { return Add<QTabWidget>(name, {}); }
    static Form AddTab(QTabWidget* tabs, Text title);

private:
    Form(QWidget* host, QBoxLayout* row) : m_host(host), m_row(row) {}

    QWidget* m_host;
    QGridLayout* m_column = nullptr; // one of the two
    QBoxLayout* m_row = nullptr;
};

// These act on a control together with its label and its unit.
void ShowField(QWidget* control, bool shown);
void EnableField(QWidget* control, bool enabled);
QLabel* GetFieldLabel(QWidget* control); // null without one
