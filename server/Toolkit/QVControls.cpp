/*
 * Implements the toolkit's own versions of Qt's buttons, lists, edits, state icons and gauges.
 * Most setters only store a value and ask for a repaint if it changed, and paintEvent reads the
 * stored state later. Controls that hold values keep them as item data: what AddItem or AddRow
 * stores is what GetValue or GetSelectedKey reads back. The progress bar gathers its state into a
 * TGauge and lets that do the drawing.
 */
#include "Toolkit/QVControls.h"

#include "System/Text/Format.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Translation.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace
{

// The main window feeds its controls from a timer whether or not anything changed.
template <typename T>
void SetAndRepaint(QWidget& widget, T& member, const T& value)
{
    // exchange returns the old value, so the member is always up to date but an unchanged value
    // costs no repaint.
    if (std::exchange(member, value) != value)
        widget.update();
}

// Not limited to 1: position 150 of 100 gives 1.5, which TGauge::Paint cuts. An empty range gives
// 0 instead of a division by zero.
double GetFraction(int position, int upper)
{
    return upper > 0 ? static_cast<double>(position) / upper : 0;
}

qlonglong GetPercent(int position, int upper)
{
    // Widened before multiplying, as an int would overflow from position 21474837 on. The result
    // is rounded down: 2 of 3 gives 66.
    return upper > 0 ? qlonglong{position} * 100 / upper : 0;
}

} // namespace

CQVButtonIcon::CQVButtonIcon(QWidget* parent) : QPushButton(parent)
{
    // In a dialog, Qt would otherwise let Enter press such a button without it being the chosen
    // default.
    setAutoDefault(false);
}

void CQVButtonIcon::SetIcon(std::string_view name, Placement placement)
{
    setIcon(GetIcon(name));
    // The icon's side is set through the layout direction: right to left puts it after the text.
    // It says nothing about the language.
    setLayoutDirection(placement == Placement::Left ? Qt::LeftToRight : Qt::RightToLeft);
}

void CQVButtonIcon::SetText(std::string_view french)
{
    SetFrenchText(this, french);
}

CQVComboBox::CQVComboBox(QWidget* parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(AdjustToContents);
}

void CQVComboBox::SetTranslateItems(bool translate)
{
    SetTranslated(*this, translate);
}

bool CQVComboBox::GetTranslateItems() const
{
    return IsTranslated(*this);
}

void CQVComboBox::AddItem(std::string_view text, int64_t value)
{
    // Stored as qlonglong, the type that SelectValue searches with, so that the two match.
    AddItem(text, QVariant::fromValue<qlonglong>(value), {});
}

void CQVComboBox::AddItem(std::string_view text, const QVariant& data, const QIcon& icon)
{
    addItem(icon, ToQString(text), data);
    // The item just appended is the last one. The flag is read as each item arrives, so it should
    // be set before the items are added.
    if (GetTranslateItems())
        TranslateItem(*this, count() - 1);
}

// A value that no item has clears the selection and returns false; it does not keep the previous
// choice.
bool CQVComboBox::SelectValue(int64_t value)
{
    setCurrentIndex(findData(QVariant::fromValue<qlonglong>(value)));
    return currentIndex() >= 0;
}

int64_t CQVComboBox::GetValue(int64_t fallback) const
{
    return currentIndex() < 0 ? fallback : currentData().toLongLong();
}

void CQVComboBox::FitDropDownWidth()
{
    // Room for the widest item plus a scroll bar, but never narrower than the box itself. It is
    // worked out at each opening, since items may have changed.
    view()->setMinimumWidth(std::max(width(), view()->sizeHintForColumn(0) + style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
}

void CQVComboBox::showPopup()
{
    FitDropDownWidth();
    QComboBox::showPopup();
}

CQVEdit::CQVEdit(Mode mode, QWidget* parent) : QLineEdit(parent), m_mode(mode)
{
    // Lifts QLineEdit's default limit of 32767 characters, beyond which text would be cut.
    setMaxLength(std::numeric_limits<int>::max());
}

void CQVEdit::SetText(std::string_view text)
{
    setText(ToQString(text));
    // Setting text leaves the caret at the end; moving it back shows the beginning of a long text.
    setCursorPosition(0);
}

int64_t CQVEdit::GetNumber() const
{
    return ParseInt64(GetText());
}

bool CQVEdit::IsCharAllowed(QChar character) const
{
    // Unprintable characters pass so that Backspace, Enter and the like still reach QLineEdit.
    if (m_mode == Mode::Any || !character.isPrint() || (character >= u'0' && character <= u'9'))
        return true;
    // A decimal takes one separator: once the text is "3,5", both ',' and '.' are refused.
    return m_mode == Mode::Decimal && (character == u',' || character == u'.') && !text().contains(u',');
}

void CQVEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Keys without text, such as arrows, and Ctrl shortcuts go to Qt unfiltered. Below this, a key
    // that fits no branch is dropped.
    if (m_mode == Mode::Any || typed.isEmpty() || event->modifiers().testFlag(Qt::ControlModifier))
        QLineEdit::keyPressEvent(event);
    else if (m_mode != Mode::Digits && (typed == u"-" || typed == u"+"))
        SetNegative(typed == u"-");
    else if (typed == u"." && IsCharAllowed(u'.') && !isReadOnly())
        insert(QStringLiteral(","));
    else if (IsCharAllowed(typed[0]))
        QLineEdit::keyPressEvent(event);
}

void CQVEdit::SetNegative(bool negative)
{
    if (isReadOnly() || negative == text().contains(u'-'))
        return;
    // "12" becomes "-12" and back. Removal cuts the first character, so the minus must stand in
    // front.
    setText(negative ? u'-' + text() : text().mid(1));
    // setText does not emit textEdited, yet a sign key is an edit by the user, so listeners are
    // told here.
    Q_EMIT textEdited(text());
}

void CQVMultiLineEdit::AppendText(std::string_view text)
{
    QScrollBar* bar = verticalScrollBar();
    const int view = bar->value();
    QTextCursor selection = textCursor();
    // The view follows new text only if it was at the bottom and nothing is selected; otherwise
    // the reader's place is kept.
    const bool follow = view == bar->maximum() && !selection.hasSelection();
    selection.setKeepPositionOnInsert(!follow);
    // The last cursor position is characterCount() - 1, because the count includes the final
    // paragraph mark. An anchor there would be pushed along by the insertion and the selection
    // would grow.
    const bool anchorAtEnd = selection.hasSelection() && selection.anchor() == document()->characterCount() - 1;
    const int length = selection.anchor() - selection.position();

    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(ToQString(text));

    if (anchorAtEnd) // Qt keeps only the caret in place
    {
        // Rebuilds the selection from the length taken before the insertion. With the caret at 90
        // and the anchor at 100, length is 10; after 20 new characters the anchor has moved to 120
        // and is put back to 100.
        const int caret = selection.position();
        selection.setPosition(caret + length);
        selection.setPosition(caret, QTextCursor::KeepAnchor);
    }
    selection.setKeepPositionOnInsert(false);
    setTextCursor(selection);
    // Comes last because setTextCursor may scroll to the caret.
    bar->setValue(follow ? bar->maximum() : view);
}

CQVListView::CQVListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    // Lets Qt measure one row instead of all of them, so rows must share one height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(false);
}

void CQVListView::SetColumns(std::initializer_list<std::string_view> frenchTitles)
{
    QStringList titles;
    for (const std::string_view title : frenchTitles)
        titles << ToQString(title);
    setColumnCount(static_cast<int>(titles.size()));
    setHeaderLabels(titles);
    // TranslateWindow gets only the widget, so the French titles must be in place before it.
    TranslateWindow(*this);
}

QTreeWidgetItem* CQVListView::AddRow(std::initializer_list<std::string_view> texts, const QVariant& key)
{
    // Filled before it joins the list, so the cells do not signal changes one by one. The list
    // then owns the row.
    auto* row = MakeChild<QTreeWidgetItem>();
    for (int column = 0; const std::string_view text : texts)
        row->setText(column++, ToQString(text));
    row->setData(0, Qt::UserRole, key);
    addTopLevelItem(row);
    return row;
}

QVariant CQVListView::GetSelectedKey() const
{
    const auto rows = selectedItems();
    // Reads the key where AddRow put it, in column 0. With several rows selected the first one
    // counts; with none the result is an invalid QVariant.
    return rows.isEmpty() ? QVariant() : rows.first()->data(0, Qt::UserRole);
}

void CQVListView::FitColumns()
{
    // Fits the columns once, to the present contents; rows added later need another call.
    header()->resizeSections(QHeaderView::ResizeToContents);
}

CQVIconState::CQVIconState(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SetTranslated(*this, false);
}

void CQVIconState::SetIcons(const std::vector<std::string_view>& names, int size)
{
    m_icons.clear();
    // Names beyond kMaxIcons are ignored. An unknown name keeps its place as a null icon, so the
    // numbers of the states after it do not shift.
    for (size_t i = 0; i < std::min(names.size(), kMaxIcons); ++i)
        m_icons.push_back(GetIcon(names[i]));
    m_state = 0;
    setIconSize({size, size});
    update();
}

void CQVIconState::SetState(int state)
{
    SetAndRepaint(*this, m_state, state);
}

// Hides only the drawing: the widget keeps its room in the layout, and the hover cursor is
// withdrawn until it is drawn again.
void CQVIconState::SetVisible(bool visible)
{
    SetAndRepaint(*this, m_visible, visible);
    setCursor(visible ? m_hoverCursor : QCursor());
}

void CQVIconState::SetShowText(bool show)
{
    SetAndRepaint(*this, m_showText, show);
    // sizeHint depends on whether text is shown, so the layout has to ask again.
    updateGeometry();
}

void CQVIconState::SetHoverCursor(const QCursor& cursor)
{
    m_hoverCursor = cursor;
    SetVisible(m_visible);
}

QSize CQVIconState::sizeHint() const
{
    // The larger of icon and text each way, plus 4: a 16 pixel icon with a text of 50 by 14 gives
    // 54 by 20. The invalid QSize() changes nothing when no text is shown.
    return iconSize().expandedTo(m_showText ? fontMetrics().size(0, text()) : QSize()) + QSize(4, 4);
}

void CQVIconState::paintEvent(QPaintEvent*)
{
    if (!m_visible)
        return;
    QPainter painter(this);
    if (m_showText && !text().isEmpty())
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    else if (m_state >= 0 && std::cmp_less(m_state, m_icons.size()))
        m_icons[m_state].paint(&painter, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, iconSize(), rect()));
}

void TGauge::Paint(QPainter& painter, const QRect& area) const
{
    const auto getBar = [&](double fraction) {
        return QRect(area.topLeft(), QSize(static_cast<int>(area.width() * std::clamp(fraction, 0.0, 1.0)), area.height()));
    };
    const QRect bar = getBar(first);
    // The second bar goes underneath, so it shows only where it is longer. In a width of 200,
    // fractions 0.3 and 0.5 give the first colour up to 60 and the second from there to 100.
    painter.fillRect(getBar(second), secondColor);
    painter.fillRect(bar, firstColor);

    // The text is drawn twice at the same place, white clipped to the first bar and black to the
    // rest, so a letter across the edge changes colour midway.
    for (const auto& [part, color] : {std::pair{bar, Qt::white}, {area.adjusted(bar.width(), 0, 0, 0), Qt::black}})
    {
        painter.save();
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        // Intersecting keeps the caller's clip, here the rounded outline of the progress bar.
        painter.setClipRect(part, Qt::IntersectClip);
        painter.setPen(color);
        painter.drawText(area, Qt::AlignCenter, text);
        painter.restore();
    }
}

CQVProgressCtrl::CQVProgressCtrl(QWidget* parent)
    : QProgressBar(parent), m_barColor(palette().color(QPalette::Active, QPalette::Highlight)), m_secondColor(191, 205, 219)
{
    // A new QProgressBar stands below its minimum, where it counts as having no progress to show.
    setValue(0);
}

int CQVProgressCtrl::SetPos(int position)
{
    const int previous = value();
    // Clamped because QProgressBar ignores a value outside its range and would keep the old one.
    setValue(std::clamp(position, minimum(), maximum()));
    return previous;
}

void CQVProgressCtrl::SetShowSecond(bool show)
{
    SetAndRepaint(*this, m_showSecond, show);
}

void CQVProgressCtrl::SetSecondRange(int lower, int upper)
{
    SetAndRepaint(*this, m_secondRange, {lower, upper});
}

void CQVProgressCtrl::SetSecondPos(int position)
{
    SetAndRepaint(*this, m_second, position);
}

void CQVProgressCtrl::SetColors(const QColor& bar, const QColor& second)
{
    SetAndRepaint(*this, m_barColor, bar);
    SetAndRepaint(*this, m_secondColor, second);
}

void CQVProgressCtrl::paintEvent(QPaintEvent*)
{
    TGauge gauge{GetFraction(value(), maximum()),
                 m_showSecond ? GetFraction(m_second, m_secondRange.second) : 0,
                 m_barColor,
                 m_secondColor,
                 {}};
    // The figure is that of the end of the drawn bars, so that the text always reads as the gauge looks.
    if (isTextVisible() && maximum() > minimum())
    {
        const qlonglong first = qlonglong{value()} * 100 / (maximum() - minimum());
        const qlonglong second = m_showSecond ? GetPercent(m_second, m_secondRange.second) : 0;
        // With 30% on the first bar and 50% on the second, the text is "50%".
        gauge.text = QString::number(std::max(first, second)) + u'%';
    }

    constexpr double kRadius = 5;
    QPainterPath outline;
    // The half pixel inset puts the outline on pixel centres, so its one pixel line stays sharp
    // under antialiasing.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, Qt::white);
    painter.setClipPath(outline);
    gauge.Paint(painter, rect());
    // The clip follows the middle of the outline, so it is lifted first; otherwise the outer half
    // of the line would be cut off.
    painter.setClipping(false);
    painter.strokePath(outline, palette().color(QPalette::Dark));
}
