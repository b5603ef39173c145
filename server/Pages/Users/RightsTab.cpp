/*
 * Shows a row for each object with a mark for each right held, and check boxes for the rights of
 * the selected object. The account is the only place where rights are kept: each edit writes to it
 * and calls ShowRights, which derives all marks and boxes from it again. FillList sorts the
 * targets and rebuilds the rows in the same order, so a row number is also an index into
 * m_targets. The selection is remembered by GUID and so outlives a sort or a new set of targets.
 */
#include "Pages/Users/RightsTab.h"

#include "Toolkit/WrappingColumn.h"

#include <QHeaderView>
#include <QScrollBar>

RightsTab::RightsTab(CQVUserRights& account, std::string_view title, std::string_view nameTitle, std::span<const TColumn> columns)
    : m_account(account)
{
    Form form = Form(this).AddGroup(title);
    m_list = form.Add<CQVListView>("objects", {});
    QStringList titles{ToQString(nameTitle)};
    for (const TColumn& column : columns)
    {
        QCheckBox* box = form.AddCheck(column.name, column.caption);
        // Qt emits clicked for the user's clicks but not for setChecked, so ShowRights can set the
        // boxes without writing rights back.
        connect(box, &QCheckBox::clicked, this, [this, right = column.right](bool granted) { OnRightClicked(right, granted); });
        m_checks.push_back({column.right, box});
        titles << ToQString(column.title);
    }
    m_applyToAll = form.AddButtonRow().AddButton("applyToAll", "Appliquer à tous", [this] { OnApplyToAll(); });

    m_list->setHeaderLabels(titles);
    QHeaderView* header = m_list->header();
    // A long name, as a device's point gives, wraps, and the rights stay in sight beside it.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    WrapColumn(*m_list, 0);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &RightsTab::OnColumnClick);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The key is the row number given in FillList. When no row is selected, m_selected keeps
        // the last object and the boxes go on showing it.
        if (const QVariant row = m_list->GetSelectedKey(); row.isValid())
            m_selected = m_targets.at(row.toInt()).guid;
        ShowRights();
    });
}

void RightsTab::SetTargets(std::vector<TTarget> targets)
{
    m_targets = std::move(targets);
    FillList();
}

void RightsTab::FillList()
{
    // The targets themselves are sorted, not just the rows. Descending order swaps the operands;
    // negating the comparison would make equal names each come before the other, which a sort does
    // not allow.
    std::ranges::stable_sort(
        m_targets, [this](const TTarget& a, const TTarget& b) { return m_descending ? b.name < a.name : a.name < b.name; });
    // Without this, clear and setCurrentItem would call ShowRights halfway through, and it would
    // reach for rows that are not there yet.
    const QSignalBlocker quiet(m_list);
    const int scroll = m_list->verticalScrollBar()->value();
    m_list->clear();
    for (const TTarget& target : m_targets)
    {
        QTreeWidgetItem* row = m_list->AddRow({target.name}, m_list->topLevelItemCount());
        if (target.guid == m_selected)
            m_list->setCurrentItem(row);
    }
    // The layout is done at once so that the scroll bar has its new range; otherwise setValue
    // could cut the old position short.
    m_list->doItemsLayout();
    m_list->verticalScrollBar()->setValue(scroll);
    ShowRights();
}

void RightsTab::ShowRights()
{
    // A stored right to steer or write means nothing on an object that cannot be, and is shown as not granted.
    const auto holds = [this](const TTarget& target, Right right) {
        return (right != Right::PtzWrite || target.steerable) && m_account.HasRight(target.guid, right);
    };
    const TTarget* selected = GetSelected();
    // Column 0 holds the name, so the first right goes into column 1.
    for (int column = 1; const auto& [right, box] : m_checks)
    {
        box->setEnabled(selected && (right != Right::PtzWrite || selected->steerable));
        box->setChecked(selected && holds(*selected, right));
        for (int row = 0; const TTarget& target : m_targets)
        {
            QTreeWidgetItem* item = m_list->topLevelItem(row++);
            item->setText(column, ToQString(holds(target, right) ? "X" : ""));
            item->setTextAlignment(column, Qt::AlignCenter);
        }
        ++column;
    }
    m_applyToAll->setEnabled(selected != nullptr);
}

const RightsTab::TTarget* RightsTab::GetSelected() const
{
    // Null when nothing was selected yet or the object is gone. The pointer goes into m_targets,
    // so it must not be kept across a sort or SetTargets.
    const auto found = std::ranges::find(m_targets, m_selected, &TTarget::guid);
    return found == m_targets.end() ? nullptr : &*found;
}

void RightsTab::OnRightClicked(Right right, bool granted)
{
    m_account.SetRight(m_selected, right, granted);
    ShowRights();
}

// A fixed camera says nothing about steering: its disabled box leaves that right alone on the others.
void RightsTab::OnApplyToAll()
{
    for (const auto& [right, box] : m_checks)
    {
        if (!box->isEnabled())
            continue;
        // A target that cannot be steered is written too: with the steering box ticked, it has
        // that right cleared, not skipped.
        for (const TTarget& target : m_targets)
            m_account.SetRight(target.guid, right, box->isChecked() && (right != Right::PtzWrite || target.steerable));
    }
    ShowRights();
}

void RightsTab::OnColumnClick(int column)
{
    if (column != 0)
        return;
    m_descending = !m_descending;
    FillList();
}
