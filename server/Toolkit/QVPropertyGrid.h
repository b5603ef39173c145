// Names and values in two columns, in groups, with each item's description as its tool tip. The grid owns the items, and
// the page reads their values back when it applies. Nothing is translated here: give texts through Translate. GUI thread only.
#pragma once

#include "Toolkit/QVControls.h"

class CQVProperty : public QTreeWidgetItem
{
public:
    static constexpr int kNameColumn = 0;
    static constexpr int kValueColumn = 1;

    template <typename Property, typename... Arguments>
    Property* Add(Arguments&&... arguments)
    {
        auto* item = MakeChild<Property>(std::forward<Arguments>(arguments)...);
        addChild(item);
        return item;
    }

    std::string GetName() const { return FromQString(text(kNameColumn)); }
    void SetValue(std::string_view value) { setText(kValueColumn, ToQString(value)); }
    std::string GetValue() const { return FromQString(text(kValueColumn)); }
    bool IsModified() const { return m_modified; } // by the operator; the name is then bold
    void Enable(bool enabled) { setDisabled(!enabled); }

protected:
    CQVProperty(std::string_view name, std::string_view description);

    // For the value column. An item without an editor, and one that the grid's style draws, need none of these.
    virtual QWidget* CreateEditor(QWidget* /*parent*/) { return nullptr; }
    virtual void TakeEdit(QWidget& /*editor*/) {}
    virtual void OnDrawValue(QPainter& /*painter*/, const QRect& /*area*/) const {}

    void MarkModified();

private:
    friend class CQVPropertyGrid;
    bool m_modified = false;
};

class CQVGroupProperty : public CQVProperty
{
public:
    explicit CQVGroupProperty(std::string_view name);
};

class CQVEditProperty : public CQVProperty
{
public:
    CQVEditProperty(std::string_view name, std::string_view value, bool editable, std::string_view description = {});

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    void TakeEdit(QWidget& editor) override;
};

// Toggled by its box, by the space key, and by a double click elsewhere on the line.
class CQVCheckBoxProperty : public CQVProperty
{
public:
    CQVCheckBoxProperty(std::string_view name, bool checked, std::string_view description = {});

    bool IsChecked() const { return checkState(kNameColumn) == Qt::Checked; }
    void SetChecked(bool checked) { setCheckState(kNameColumn, checked ? Qt::Checked : Qt::Unchecked); }
};

// Its value is the text of the chosen option.
class CQVComboBoxProperty : public CQVProperty
{
public:
    explicit CQVComboBoxProperty(std::string_view name, std::string_view value = {}, std::string_view description = {});

    bool AddOption(std::string_view text, int64_t data = 0, const QIcon& icon = {}, int indent = 0); // false for a known text
    void RemoveAllOptions() { m_options.clear(); }
    int GetOptionCount() const { return static_cast<int>(m_options.size()); }
    void SetSelectedIndex(int index); // -1 empties the value
    int GetSelectedIndex() const;     // -1 when the value is no option
    int64_t GetItemData(int index) const;

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    void TakeEdit(QWidget& editor) override;

private:
    struct TOption
    {
        std::string text;
        int64_t data;
        QIcon icon;
        int indent;
    };

    int FindOption(std::string_view text) const;

    std::vector<TOption> m_options;
};

// Positions run from 0 to 100.
class CQVProgressCtrlProperty : public CQVProperty
{
public:
    CQVProgressCtrlProperty(std::string_view name, bool showText, TColor color, std::string_view description = {});

    void SetPos(int position);
    int GetPos() const { return m_position; }
    QString GetText() const { return m_gauge.text; }
    void SetDetail(std::string_view text); // after the figure, between brackets, to say what a bar too short to see stands for

protected:
    void OnDrawValue(QPainter& painter, const QRect& area) const override;
    void ShowPercentage();

    TGauge m_gauge;
    int m_secondPosition = 0; // of the bar behind, when there is one

private:
    bool m_showText;
    int m_position = 0;
    QString m_detail;
};

class CQVProgressCtrl2Property : public CQVProgressCtrlProperty
{
public:
    CQVProgressCtrl2Property(std::string_view name, bool showText, TColor color, TColor secondColor,
                             std::string_view description = {});

    void SetSecondPos(int position);
};

class CQVPropertyGrid : public QTreeWidget
{
public:
    explicit CQVPropertyGrid(QWidget* parent = nullptr);

    // At the top level; a group starts open.
    template <typename Property, typename... Arguments>
    Property* Add(Arguments&&... arguments)
    {
        auto* item = MakeChild<Property>(std::forward<Arguments>(arguments)...);
        addTopLevelItem(item);
        item->setExpanded(true);
        return item;
    }

    void SetLeftColumnWidth(int pixels) { setColumnWidth(CQVProperty::kNameColumn, pixels); }
    void SetChangeHandler(std::function<void(CQVProperty&)> handler)
    {
        m_onChanged = std::move(handler);
    } // the operator's changes

    // Takes what is being typed. Call it before reading the values.
    void EndEdit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Delegate;

    CQVProperty* GetProperty(const QModelIndex& index) const { return dynamic_cast<CQVProperty*>(itemFromIndex(index)); }
    void Toggle(QTreeWidgetItem* item);
    void OnChanged(CQVProperty& property);

    std::function<void(CQVProperty&)> m_onChanged;
};
