// The toolkit's small controls: Qt's own, speaking the server's strings, with the product's input rules and looks. Pages make
// them through Toolkit/Form.h. No setter raises a signal that a user would. GUI thread only.
#pragma once

#include "Toolkit/Widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

class CQVButtonIcon : public QPushButton
{
public:
    enum class Placement
    {
        Left,
        Right
    };

    explicit CQVButtonIcon(QWidget* parent = nullptr);

    void SetIcon(std::string_view name, Placement placement = Placement::Left); // see Toolkit/Icons.h
    void SetText(std::string_view french);
    void Enable(bool enabled) { setEnabled(enabled); }
};

// Only its owner presses it: a click does not.
class CQVButtonToogle : public CQVButtonIcon
{
public:
    explicit CQVButtonToogle(QWidget* parent = nullptr) : CQVButtonIcon(parent) { setCheckable(true); }
    void SetPressed(bool pressed) { setChecked(pressed); }

protected:
    void nextCheckState() override {}
};

// Each item has a text and a number.
class CQVComboBox : public QComboBox
{
public:
    explicit CQVComboBox(QWidget* parent = nullptr);

    // Off for lists of names, numbers or codecs; set it before adding items.
    void SetTranslateItems(bool translate);
    bool GetTranslateItems() const;

    void AddItem(std::string_view text, int64_t value = 0);
    void AddItem(std::string_view text, const QVariant& data, const QIcon& icon); // for data that is not a number
    bool SelectValue(int64_t value);              // false, and nothing is selected, when no item has it
    int64_t GetValue(int64_t fallback = 0) const; // of the selected item
    std::string GetText() const { return FromQString(currentText()); }

    void FitDropDownWidth();
    void showPopup() override;
};

class CQVEdit : public QLineEdit
{
public:
    enum class Mode
    {
        Any,
        Digits,
        Signed, // "-" and "+" set and clear a leading sign
        Decimal // and one comma, which "." also types
    };

    explicit CQVEdit(Mode mode = Mode::Any, QWidget* parent = nullptr);

    void SetMode(Mode mode) { m_mode = mode; }
    void SetText(std::string_view text);
    std::string GetText() const { return FromQString(text()); }
    void SetNumber(int64_t number) { setText(QString::number(number)); }
    int64_t GetNumber() const; // 0 without digits; the nearest limit beyond 64 bits

    bool IsCharAllowed(QChar character) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetNegative(bool negative);

    Mode m_mode;
};

class CQVMultiLineEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

    void SetText(std::string_view text) { setPlainText(ToQString(text)); }
    std::string GetText() const { return FromQString(toPlainText()); }

    // The selection and the view stay, except that a view at the bottom with nothing selected follows the new text.
    void AppendText(std::string_view text);
};

// A flat list with columns and whole-row selection. Its titles are translated, its rows are not.
class CQVListView : public QTreeWidget
{
public:
    explicit CQVListView(QWidget* parent = nullptr);

    void SetColumns(std::initializer_list<std::string_view> frenchTitles);
    QTreeWidgetItem* AddRow(std::initializer_list<std::string_view> texts, const QVariant& key = {});
    QVariant GetSelectedKey() const; // invalid when no row is selected
    void FitColumns();
};

// Shows one of several icons, or a text. It is a button so that it can be clicked, but does not look like one.
class CQVIconState : public QAbstractButton
{
public:
    static constexpr size_t kMaxIcons = 256;

    explicit CQVIconState(QWidget* parent = nullptr);

    void SetIcons(const std::vector<std::string_view>& names, int size = 16); // and shows the first
    void SetState(int state);                                                 // out of range: nothing is drawn
    int GetState() const { return m_state; }
    void SetVisible(bool visible); // it keeps its place in the layout
    void SetShowText(bool show);
    void SetText(std::string_view text) { setText(ToQString(text)); }
    void SetHoverCursor(const QCursor& cursor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QIcon> m_icons;
    QCursor m_hoverCursor;
    int m_state = 0;
    bool m_visible = true;
    bool m_showText = false;
};

// A bar over a second one, with a text that is white over the first and black elsewhere. Lengths are fractions of the width.
struct TGauge
{
    double first = 0;
    double second = 0;
    QColor firstColor;
    QColor secondColor;
    QString text;

    void Paint(QPainter& painter, const QRect& area) const;
};

class CQVProgressCtrl : public QProgressBar
{
public:
    explicit CQVProgressCtrl(QWidget* parent = nullptr);

    int SetPos(int position); // kept within the range; answers the previous one
    void SetShowText(bool show) { setTextVisible(show); }
    void SetShowSecond(bool show);
    void SetSecondRange(int lower, int upper);
    void SetSecondPos(int position);
    int GetSecondPos() const { return m_second; }
    void SetColors(const QColor& bar, const QColor& second);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_barColor;
    QColor m_secondColor;
    bool m_showSecond = false;
    std::pair<int, int> m_secondRange{0, 100};
    int m_second = 0;
};
