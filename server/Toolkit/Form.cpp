#include "Toolkit/Form.h"

namespace
{

constexpr const char* kLabelProperty = "fieldLabel";
constexpr const char* kUnitProperty = "fieldUnit";
constexpr int kNumberWidthInDigits = 11;

QLabel* MakeLabel(std::string_view text)
{
    auto* label = MakeChild<QLabel>(ToQString(text));
    label->setTextFormat(Qt::PlainText);
    return label;
}

template <typename Widget, typename Signal>
Widget* Connected(Widget* widget, Signal signal, TAction action)
{
    if (action)
        QObject::connect(widget, signal, widget, std::move(action));
    return widget;
}

template <typename Button>
Button* SetUpButton(Button* button, std::string_view text, std::string_view icon, TAction onClicked)
{
    button->setText(ToQString(text));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!icon.empty())
        button->SetIcon(icon);
    return Connected(button, &QAbstractButton::clicked, std::move(onClicked));
}

std::array<QWidget*, 3> GetFieldParts(QWidget* control)
{
    return {control, GetFieldLabel(control), control->property(kUnitProperty).value<QLabel*>()};
}

// Takes the spare room of a layout only when nothing else in it wants that.
class GatheringRow : public QHBoxLayout
{
public:
    using QHBoxLayout::QHBoxLayout;

    void setGeometry(const QRect& area) override
    {
        const bool grows = expandingDirections().testFlag(Qt::Horizontal);
        QHBoxLayout::setGeometry(grows ? area
                                       : QRect(area.topLeft(), QSize(std::min(area.width(), sizeHint().width()), area.height())));
    }
};

class GatheringColumn : public QGridLayout
{
public:
    using QGridLayout::QGridLayout;

    void setGeometry(const QRect& area) override
    {
        const bool grows = expandingDirections().testFlag(Qt::Vertical);
        const int wanted = hasHeightForWidth() ? heightForWidth(area.width()) : sizeHint().height();
        QGridLayout::setGeometry(grows ? area : QRect(area.topLeft(), QSize(area.width(), std::min(area.height(), wanted))));
    }
};

} // namespace

Form::Form(QWidget* host) : m_host(host), m_column(MakeChild<GatheringColumn>(host))
{
    m_column->setColumnStretch(1, 1);
}

Form Form::AddGroup(Text title, Text name)
{
    auto* group = Add<QGroupBox>(name, {}, ToQString(title));
    if (m_row)
        group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return Form(group);
}

Form Form::AddColumn(Text name)
{
    Form column(Add<QWidget>(name, {}));
    column.m_column->setContentsMargins({});
    return column;
}

Form Form::AddRow(Text label)
{
    auto* host = Add<QWidget>({}, label);
    auto* row = MakeChild<GatheringRow>(host);
    row->setContentsMargins({});
    return {host, row};
}

Form Form::AddButtonRow()
{
    Form row = AddRow();
    row.AddStretch();
    return row;
}

void Form::AddStretch()
{
    if (m_row)
        m_row->addStretch();
    else
        m_column->addItem(MakeChild<QSpacerItem>(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), m_column->rowCount(), 0);
}

void Form::Place(QWidget* widget, Text name, Text label)
{
    widget->setObjectName(ToQString(name));
    QLabel* caption = label.empty() ? nullptr : MakeLabel(label);
    if (caption)
        widget->setProperty(kLabelProperty, QVariant::fromValue(caption));

    if (m_row)
    {
        if (caption)
            m_row->addWidget(caption);
        m_row->addWidget(widget);
        return;
    }
    const int line = m_column->rowCount();
    const bool narrow = widget->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed;
    if (caption)
        m_column->addWidget(caption, line, 0);
    m_column->addWidget(widget, line, caption ? 1 : 0, 1, caption ? 1 : 2, narrow ? Qt::AlignLeft : Qt::Alignment());
}

QLabel* Form::AddLabel(Text text, Text name)
{
    QLabel* label = MakeLabel(text);
    Place(label, name);
    return label;
}

QLabel* Form::AddNote(Text text, Text name)
{
    QLabel* note = AddLabel(text, name);
    note->setWordWrap(true);
    return note;
}

QLabel* Form::AddValue(Text name, Text label)
{
    QLabel* value = MakeLabel({});
    SetTranslated(*value, false);
    Place(value, name, label);
    return value;
}

CQVEdit* Form::AddEdit(Text name, Text label, TAction onEdited)
{
    return Connected(Add<CQVEdit>(name, label), &QLineEdit::textEdited, std::move(onEdited));
}

CQVEdit* Form::AddPassword(Text name, Text label, TAction onEdited)
{
    CQVEdit* edit = AddEdit(name, label, std::move(onEdited));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

CQVEdit* Form::AddNumber(Text name, Text label, Text unit, TAction onEdited)
{
    auto* edit = MakeChild<CQVEdit>(CQVEdit::Mode::Digits);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(u'0') * kNumberWidthInDigits);
    edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (unit.empty() || m_row)
    {
        Place(edit, name, label);
        if (!unit.empty())
            edit->setProperty(kUnitProperty, QVariant::fromValue(AddLabel(unit)));
    }
    else
    {
        Form row = AddRow(label);
        row.Place(edit, name);
        edit->setProperty(kLabelProperty, row.m_host->property(kLabelProperty));
        edit->setProperty(kUnitProperty, QVariant::fromValue(row.AddLabel(unit)));
    }
    return Connected(edit, &QLineEdit::textEdited, std::move(onEdited));
}

QCheckBox* Form::AddCheck(Text name, Text text, TAction onClicked)
{
    return Connected(Add<QCheckBox>(name, {}, ToQString(text)), &QAbstractButton::clicked, std::move(onClicked));
}

QRadioButton* Form::AddRadio(Text name, Text text, TAction onClicked)
{
    return Connected(Add<QRadioButton>(name, {}, ToQString(text)), &QAbstractButton::clicked, std::move(onClicked));
}

CQVButtonIcon* Form::AddButton(Text name, Text text, TAction onClicked, Text icon)
{
    auto* button = SetUpButton(MakeChild<CQVButtonIcon>(), text, icon, std::move(onClicked));
    Place(button, name);
    return button;
}

CQVButtonIcon* Form::AddIconButton(Text name, Text icon, Text toolTip, TAction onClicked)
{
    CQVButtonIcon* button = AddButton(name, {}, std::move(onClicked), icon);
    button->setToolTip(ToQString(toolTip));
    return button;
}

CQVButtonToogle* Form::AddToggle(Text name, Text text, TAction onClicked, Text icon)
{
    auto* button = SetUpButton(MakeChild<CQVButtonToogle>(), text, icon, std::move(onClicked));
    Place(button, name);
    return button;
}

QSlider* Form::AddSlider(Text name, Text label, int minimum, int maximum, TAction onMoved)
{
    auto* slider = Add<QSlider>(name, label, Qt::Horizontal);
    slider->setRange(minimum, maximum);
    // The one signal that mouse, keys and wheel raise and setValue does not. It comes before the value follows the handle.
    if (onMoved)
        QObject::connect(slider, &QSlider::actionTriggered, slider, [slider, onMoved = std::move(onMoved)] {
            slider->setValue(slider->sliderPosition());
            onMoved();
        });
    return slider;
}

CQVListView* Form::AddList(Text name, std::initializer_list<Text> columns)
{
    auto* list = Add<CQVListView>(name, {});
    list->SetColumns(columns);
    return list;
}

CQVComboBox* Form::AddCombo(Text name, Text label, std::initializer_list<Text> items, TAction onChosen)
{
    auto* combo = Add<CQVComboBox>(name, label);
    for (const Text item : items)
        combo->AddItem(item, combo->count());
    return Connected(combo, &QComboBox::activated, std::move(onChosen));
}

CQVComboBox* Form::AddNameCombo(Text name, Text label, TAction onChosen)
{
    CQVComboBox* combo = AddCombo(name, label, {}, std::move(onChosen));
    combo->SetTranslateItems(false);
    // A long name must not widen the page.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(kNumberWidthInDigits);
    return combo;
}

Form Form::AddTab(QTabWidget* tabs, Text title)
{
    auto* page = MakeChild<QWidget>();
    tabs->addTab(page, ToQString(title));
    return Form(page);
}

void ShowField(QWidget* control, bool shown)
{
    for (QWidget* part : GetFieldParts(control))
        if (part)
            part->setVisible(shown);
}

void EnableField(QWidget* control, bool enabled)
{
    for (QWidget* part : GetFieldParts(control))
        if (part)
            part->setEnabled(enabled);
}

QLabel* GetFieldLabel(QWidget* control)
{
    return control->property(kLabelProperty).value<QLabel*>();
}
