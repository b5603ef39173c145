/*
 * Lets each item of the grid supply its own editor and drawing, with a delegate that forwards the
 * view's calls to it. A finished edit goes from the editor into the item's text, and only a real
 * difference is reported. Check boxes have no editor and are toggled by the grid directly. Both
 * ways end in OnChanged, which marks the item and then calls the page's handler, whereas values
 * set by the program do neither.
 */
#include "Toolkit/QVPropertyGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyledItemDelegate>

CQVProperty::CQVProperty(std::string_view name, std::string_view description) : QTreeWidgetItem(QStringList(ToQString(name)))
{
    // These replace Qt's default flags, so an item is not editable until its subclass says so.
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setToolTip(kNameColumn, ToQString(description));
    setToolTip(kValueColumn, ToQString(description));
}

void CQVProperty::MarkModified()
{
    // Nothing resets this: a value edited back to what it was stays marked.
    m_modified = true;
    QFont bold = font(kNameColumn);
    bold.setBold(true);
    setFont(kNameColumn, bold);
}

CQVGroupProperty::CQVGroupProperty(std::string_view name) : CQVProperty(name, {})
{
    for (const int column : {kNameColumn, kValueColumn})
        setBackground(column, QApplication::palette().button());
}

CQVEditProperty::CQVEditProperty(std::string_view name, std::string_view value, bool editable, std::string_view description)
    : CQVProperty(name, description)
{
    SetValue(value);
    setFlags(flags().setFlag(Qt::ItemIsEditable, editable));
}

QWidget* CQVEditProperty::CreateEditor(QWidget* parent)
{
    // The text is given here because the delegate's setEditorData does nothing.
    return MakeChild<QLineEdit>(text(kValueColumn), parent);
}

void CQVEditProperty::TakeEdit(QWidget& editor)
{
    // The cast is unchecked and relies on the editor being the one that CreateEditor made.
    setText(kValueColumn, static_cast<QLineEdit&>(editor).text());
}

CQVCheckBoxProperty::CQVCheckBoxProperty(std::string_view name, bool checked, std::string_view description)
    : CQVProperty(name, description)
{
    SetChecked(checked);
}

CQVComboBoxProperty::CQVComboBoxProperty(std::string_view name, std::string_view value, std::string_view description)
    : CQVProperty(name, description)
{
    SetValue(value);
    setFlags(flags() | Qt::ItemIsEditable);
}

bool CQVComboBoxProperty::AddOption(std::string_view text, int64_t data, const QIcon& icon, int indent)
{
    // The text is the key by which the value finds its option, so a second option with the same
    // text could never be selected.
    if (FindOption(text) >= 0)
        return false;
    m_options.push_back({std::string(text), data, icon, indent});
    return true;
}

int CQVComboBoxProperty::FindOption(std::string_view text) const
{
    const auto found = std::ranges::find(m_options, text, &TOption::text);
    return found == m_options.end() ? -1 : static_cast<int>(found - m_options.begin());
}

void CQVComboBoxProperty::SetSelectedIndex(int index)
{
    // Other indexes outside the list change nothing: with three options, 3 and -2 both leave the
    // value as it is.
    if (index == -1)
        SetValue({});
    else if (index >= 0 && index < GetOptionCount())
        SetValue(m_options[index].text);
}

int CQVComboBoxProperty::GetSelectedIndex() const
{
    return FindOption(GetValue());
}

int64_t CQVComboBoxProperty::GetItemData(int index) const
{
    // A result of 0 can mean a bad index as well as an option whose data is 0.
    return index >= 0 && index < GetOptionCount() ? m_options[index].data : 0;
}

QWidget* CQVComboBoxProperty::CreateEditor(QWidget* parent)
{
    constexpr int kBlanksPerIndent = 3;
    auto* combo = MakeChild<CQVComboBox>(parent);
    // The order is that of m_options, so a row of the list is also an option's index. An indent of
    // 2 puts 6 blanks before the label; they never reach the value, which is taken by index.
    for (const TOption& option : m_options)
        combo->addItem(option.icon, QString(option.indent * kBlanksPerIndent, u' ') + ToQString(option.text));
    // Needed after filling, since Qt selects the first item added to an empty list. A value that
    // is no option gives -1 and shows as no choice.
    combo->setCurrentIndex(GetSelectedIndex());
    return combo;
}

void CQVComboBoxProperty::TakeEdit(QWidget& editor)
{
    // Without this test, closing a list in which nothing was chosen would empty a value that is no
    // option.
    if (const int index = static_cast<QComboBox&>(editor).currentIndex(); index >= 0)
        SetSelectedIndex(index);
}

CQVProgressCtrlProperty::CQVProgressCtrlProperty(std::string_view name, bool showText, TColor color, std::string_view description)
    : CQVProperty(name, description), m_showText(showText)
{
    m_gauge.firstColor = ToQColor(color);
    SetPos(0);
}

void CQVProgressCtrlProperty::SetPos(int position)
{
    m_position = position;
    // The gauge takes fractions, so 45 becomes 0.45.
    m_gauge.first = position / 100.0;
    ShowPercentage();
}

// The figure is that of the end of the drawn bars, so that the text always reads as the gauge looks.
void CQVProgressCtrlProperty::ShowPercentage()
{
    // With bars at 30 and 70 and the detail "x", the text is "70% (x)".
    const int shown = std::max(m_position, m_secondPosition);
    m_gauge.text = m_showText ? QString::number(shown) + u'%' : QString();
    if (m_showText && !m_detail.isEmpty())
        m_gauge.text += QStringLiteral(" (") + m_detail + u')';
    // The gauge is not part of the item's Qt data, so the view must be told to repaint.
    emitDataChanged();
}

void CQVProgressCtrlProperty::SetDetail(std::string_view text)
{
    m_detail = ToQString(text);
    ShowPercentage();
}

void CQVProgressCtrlProperty::OnDrawValue(QPainter& painter, const QRect& area) const
{
    m_gauge.Paint(painter, area.adjusted(0, 1, 0, -1));
}

CQVProgressCtrl2Property::CQVProgressCtrl2Property(std::string_view name, bool showText, TColor color, TColor secondColor,
                                                   std::string_view description)
    : CQVProgressCtrlProperty(name, showText, color, description)
{
    m_gauge.secondColor = ToQColor(secondColor);
}

void CQVProgressCtrl2Property::SetSecondPos(int position)
{
    m_secondPosition = position;
    m_gauge.second = position / 100.0;
    ShowPercentage();
}

// Hands drawing and editing to the items.
class CQVPropertyGrid::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(CQVPropertyGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo({0, option.fontMetrics.height() + 6});
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base draws the background, selection and text first, and the item then paints over
        // them.
        QStyledItemDelegate::paint(painter, option, index);
        if (const CQVProperty* property = GetValueOwner(index))
            property->OnDrawValue(*painter, option.rect);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        CQVProperty* property = GetValueOwner(index);
        QWidget* editor = property ? property->CreateEditor(parent) : nullptr;
        // A choice is committed as soon as it is made, not when the list loses the focus.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            connect(combo, &QComboBox::activated, &m_grid, [&grid = m_grid, combo] { grid.commitData(combo); });
        return editor;
    }

    // The view also calls this when an item's data changes, so doing nothing keeps what is being
    // typed.
    void setEditorData(QWidget*, const QModelIndex&) const override {}

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // Not null here, as createEditor makes an editor only for a value cell that has an owner.
        CQVProperty& property = *GetValueOwner(index);
        // The same edit can be committed twice, by the choice in a list and again on closing. The
        // comparison reports it once.
        const std::string before = property.GetValue();
        property.TakeEdit(*editor);
        if (property.GetValue() != before)
            m_grid.OnChanged(property);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse || mouse->button() != Qt::LeftButton)
            return false;
        // The option as passed does not yet say that the item has a check box; without this step
        // the box's rectangle could not be found.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const bool onBox = m_grid.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item).contains(mouse->pos());
        // A double click on the box toggles it once, by its first press, as the second arrives as
        // a double click and is ignored there.
        if (event->type() == (onBox ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick))
            m_grid.Toggle(m_grid.GetProperty(index));
        // The view then goes on with its own selecting and editing.
        return false;
    }

private:
    CQVProperty* GetValueOwner(const QModelIndex& index) const
    {
        return index.column() == CQVProperty::kValueColumn ? m_grid.GetProperty(index) : nullptr;
    }

    CQVPropertyGrid& m_grid;
};

CQVPropertyGrid::CQVPropertyGrid(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setEditTriggers(AllEditTriggers);
    setItemDelegate(MakeChild<Delegate>(*this));
}

void CQVPropertyGrid::EndEdit()
{
    // Qt returns an open editor as the widget of its index. Committing must precede closing, which
    // alone would drop the typed text.
    if (QWidget* editor = indexWidget(currentIndex()))
    {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void CQVPropertyGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space)
        Toggle(currentItem());
    QTreeWidget::keyPressEvent(event);
}

void CQVPropertyGrid::Toggle(QTreeWidgetItem* item)
{
    auto* box = dynamic_cast<CQVCheckBoxProperty*>(item);
    // Also covers a null item, when the grid has no current one.
    if (!box || box->isDisabled())
        return;
    box->SetChecked(!box->IsChecked());
    OnChanged(*box);
}

void CQVPropertyGrid::OnChanged(CQVProperty& property)
{
    // Marked first, so that the handler already sees IsModified as true.
    property.MarkModified();
    if (m_onChanged)
        m_onChanged(property);
}
