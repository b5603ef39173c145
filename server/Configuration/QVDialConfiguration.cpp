#include "Configuration/QVDialConfiguration.h"

#include "App/QVMyApp.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Site/QVUserRights.h"
#include "System/App/QVDico.h"
#include "System/Config/Setup.h"
#include "System/Text/Text.h"
#include "Toolkit/Form.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTreeWidget>

namespace
{

constexpr QSize kInitialSize{1120, 700}; // within a 1280 by 800 screen, with room for the widest tree
constexpr int kTreeWidth = 300;
constexpr int kWidestTree = 480;
constexpr int kTreeSpare = 24;

// Depth first, below `start`.
CQVTreeObject* FindNode(const CQVTreeObject& start, const std::function<bool(const CQVTreeObject&)>& matches)
{
    for (const auto& child : start.GetChildren())
    {
        if (CQVTreeObject* found = matches(*child) ? child.get() : FindNode(*child, matches))
            return found;
    }
    return nullptr;
}

} // namespace

CQVDialConfiguration::CQVDialConfiguration(CQVMyApp& app, QWidget* parent, TPageFinder findPage)
    : CQVDialog("Configuration", parent), m_app(app), m_findPage(std::move(findPage)),
      m_view(app.IsRunning() ? ViewMode::Running : ViewMode::General), m_showAdvanced(IsAdvancedConfigurationShown())
{
    BuildForm();
    AddNodeIcons(m_manager);
    m_manager.AddRoot(m_root, true);

    // Qt has already moved the selection when it signals, and a page may rebuild the tree, which must not happen inside the
    // signal.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CQVDialConfiguration::OnTreeSelChanged, Qt::QueuedConnection);
    RebuildTree();
    m_tree->setFocus();
}

CQVDialConfiguration::~CQVDialConfiguration()
{
    LeavePage();
}

void CQVDialConfiguration::BuildForm()
{
    Form columns = Form(this).AddRow();
    Form left = columns.AddColumn();
    m_treeColumn = left.GetWidget();
    m_treeColumn->setFixedWidth(kTreeWidth);
    Form views = left.AddRow();
    const auto addView = [&](Form::Text name, Form::Text text, Form::Text icon, ViewMode view) {
        CQVButtonToogle* button =
            views.AddToggle(name, text, std::bind_front(&CQVDialConfiguration::SwitchView, this, view), icon);
        button->setVisible(m_view != ViewMode::Running);
        return button;
    };
    m_generalView = addView("generalView", "Vue générale", "list", ViewMode::General);
    m_videosView = addView("videosView", "Vidéos", "video", ViewMode::Videos);
    m_tree = left.Add<QTreeWidget>("tree", {});
    m_tree->setHeaderHidden(true);
    // The tree widens with its labels; past a limit, a long label widens its column and the tree scrolls sideways, rather
    // than cutting the label short.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    Form right = columns.AddColumn();
    auto* scroller = right.Add<QScrollArea>("sheet", {});
    m_sheet = MakeChild<QStackedWidget>();
    scroller->setWidget(m_sheet);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);

    Form buttons = right.AddRow();
    const auto addButton = [&](Form::Text name, Form::Text text, Form::Text icon, void (CQVDialConfiguration::*action)()) {
        return buttons.AddButton(name, text, std::bind_front(action, this), icon);
    };
    m_add = addButton("add", "Ajouter", "add", &CQVDialConfiguration::OnButtonAdd);
    m_delete = addButton("delete", "Supprimer", "delete", &CQVDialConfiguration::OnButtonDelete);
    buttons.AddStretch();
    addButton("close", "Fermer", "ok", &CQVDialConfiguration::OnButtonClose)->setDefault(true);
    resize(kInitialSize);
}

void CQVDialConfiguration::RebuildTree()
{
    const CQVTreeObject* list = m_selected && StandsForList(*m_selected) ? m_selected : nullptr;
    const CQVObject* object = m_selected ? m_selected->GetObject() : nullptr;
    BuildTree();
    ShowTree(list ? IfInTree(list) : FindNodeByObject(object));
}

void CQVDialConfiguration::SetShowAdvanced(bool shown)
{
    m_showAdvanced = shown;
    RebuildTree();
}

void CQVDialConfiguration::RebuildTreeAndSelect(const CQVObject* object)
{
    BuildTree();
    ShowTree(FindNodeByObject(object));
}

void CQVDialConfiguration::BuildTree()
{
    RememberExpanded();
    LeavePage();
    if (!m_app.IsRunning())
        m_app.RefreshAll();
    BuildConfigurationTree(m_root, m_app, m_view);
}

// A node that the view hides is not selected, so no page is shown for what the operator cannot see.
void CQVDialConfiguration::ShowTree(CQVTreeObject* selected)
{
    m_generalView->SetPressed(m_view == ViewMode::General);
    m_videosView->SetPressed(m_view == ViewMode::Videos);
    m_manager.FillTree(*m_tree, GetViewTemplate(m_view, m_showAdvanced), selected);
    RestoreExpanded();
    FitTree();
    // With nothing to show again, the view's first branch says what the view holds, instead of a blank page.
    if (!m_tree->currentItem() && m_tree->topLevelItemCount() > 0)
    {
        const QScopedValueRollback changing(m_changingSelection, true);
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    // A node that was added or a parent that is left after a deletion may lie far down a long tree.
    if (QTreeWidgetItem* current = m_tree->currentItem())
        m_tree->scrollToItem(current);
    m_selected = CQVTreeObjectManager::GetNode(m_tree->currentItem());
    ShowSelectedPage();
}

// As wide as the longest label of the tree, folded branches included, with room for the scroll bar that a long tree gets. It
// never narrows while the dialog is open, and a name being typed does not move it: the pages beside it stay where they are under
// the mouse. The labels are measured here: asking the view would lay its items out again in the middle of a rebuild.
void CQVDialConfiguration::FitTree()
{
    const QFontMetrics metrics = m_tree->fontMetrics();
    // The icon and the margins that the view puts around it and the text, with some room to spare.
    const int margin = m_tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tree) + 1;
    const int decoration = m_tree->iconSize().width() + 6 * margin + kTreeSpare;
    int widest = 0;
    const std::function<void(const QTreeWidgetItem&, int)> measure = [&](const QTreeWidgetItem& item, int depth) {
        widest = std::max(widest, (depth + 1) * m_tree->indentation() + decoration + metrics.horizontalAdvance(item.text(0)));
        for (int child = 0; child < item.childCount(); ++child)
            measure(*item.child(child), depth + 1);
    };
    for (int top = 0; top < m_tree->topLevelItemCount(); ++top)
        measure(*m_tree->topLevelItem(top), 0);
    const int labels = widest + 2 * m_tree->frameWidth() + m_tree->verticalScrollBar()->sizeHint().width();
    m_treeColumn->setFixedWidth(std::max(m_treeColumn->minimumWidth(), std::clamp(labels, kTreeWidth, kWidestTree)));
}

namespace
{

void ForEachItem(QTreeWidgetItem& parent, const std::function<void(QTreeWidgetItem&)>& visit)
{
    for (int child = 0; child < parent.childCount(); ++child)
    {
        visit(*parent.child(child));
        ForEachItem(*parent.child(child), visit);
    }
}

} // namespace

// Called while the items still point at the nodes of the tree that is about to be rebuilt.
void CQVDialConfiguration::RememberExpanded()
{
    if (!m_tree || m_tree->topLevelItemCount() == 0)
        return;
    m_expanded.clear();
    ForEachItem(*m_tree->invisibleRootItem(), [this](QTreeWidgetItem& item) {
        if (const CQVTreeObject* node = CQVTreeObjectManager::GetNode(&item); node && item.isExpanded())
            m_expanded.emplace(node->GetKey(), node->GetObject());
    });
}

void CQVDialConfiguration::RestoreExpanded()
{
    ForEachItem(*m_tree->invisibleRootItem(), [this](QTreeWidgetItem& item) {
        if (const CQVTreeObject* node = CQVTreeObjectManager::GetNode(&item);
            node && m_expanded.contains({node->GetKey(), node->GetObject()}))
            item.setExpanded(true);
    });
}

CQVTreeObject* CQVDialConfiguration::FindNodeByObject(const CQVObject* object) const
{
    return FindNode(m_root, [object](const CQVTreeObject& node) { return node.GetObject() == object; });
}

CQVTreeObject* CQVDialConfiguration::IfInTree(const CQVTreeObject* node) const
{
    return FindNode(m_root, [node](const CQVTreeObject& other) { return &other == node; });
}

void CQVDialConfiguration::SetSelectedItemText(std::string_view text)
{
    if (QTreeWidgetItem* item = CQVTreeObjectManager::FindItem(*m_tree, m_selected))
    {
        item->setText(0, ToQString(text));
        m_selected->SetLabel(text);
    }
}

void CQVDialConfiguration::ExpandSelected()
{
    if (QTreeWidgetItem* item = CQVTreeObjectManager::FindItem(*m_tree, m_selected))
        item->setExpanded(true);
}

// The target is taken as a node, which outlives the items of a tree that a store rebuilds.
void CQVDialConfiguration::OnTreeSelChanged()
{
    CQVTreeObject* target = CQVTreeObjectManager::GetNode(m_tree->currentItem());
    if (m_changingSelection || target == m_selected || !isVisible())
        return;
    const QScopedValueRollback changing(m_changingSelection, true);
    if (ApplyPage() && IfInTree(target))
    {
        LeavePage();
        m_selected = target;
        ShowSelectedPage();
    }
    m_tree->setCurrentItem(CQVTreeObjectManager::FindItem(*m_tree, m_selected));
}

void CQVDialConfiguration::ShowSelectedPage()
{
    LeavePage();
    const CQVTreeObject& node = m_selected ? *m_selected : m_root;
    const TPageFactory make = m_findPage(node);
    CQVMyPropertyPage*& page = m_pages[make];
    if (!page)
    {
        page = make(m_app).release();
        page->SetHost(this);
        m_sheet->addWidget(page);
    }

    // A stack is as large as its largest page unless the hidden ones are left out.
    for (const auto& [factory, other] : m_pages)
    {
        const auto policy = other == page ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        other->setSizePolicy(policy, policy);
    }
    m_sheet->setCurrentWidget(page);
    m_page = page;
    page->SetObject(node);
    m_add->setVisible(m_page->HasAdd());
    m_delete->setVisible(m_page->HasDelete());
}

bool CQVDialConfiguration::ApplyPage()
{
    return !m_page || !m_page->HasApply() || m_page->Store();
}

void CQVDialConfiguration::LeavePage()
{
    for (const QPointer<QWidget>& dialog : std::exchange(m_sideDialogs, {}))
    {
        if (dialog)
        {
            dialog->removeEventFilter(this);
            dialog->hide();
        }
    }
    if (CQVMyPropertyPage* page = std::exchange(m_page, nullptr))
        page->Leave();
}

// As a tool window of a descendant, it takes input although this dialog is modal.
void CQVDialConfiguration::ShowSideDialog(QWidget& dialog)
{
    dialog.setWindowFlag(Qt::Dialog, false);
    dialog.setWindowFlag(Qt::Tool);
    dialog.setAttribute(Qt::WA_ShowWithoutActivating);
    dialog.show();
    if (!IsSideDialog(&dialog))
    {
        m_sideDialogs.emplace_back(&dialog);
        dialog.installEventFilter(this);
    }
    PlaceSideDialogs();
}

bool CQVDialConfiguration::IsSideDialog(const QObject* object) const
{
    return std::ranges::any_of(m_sideDialogs, [object](const QPointer<QWidget>& dialog) { return dialog == object; });
}

// A side window that grows after it was placed, as its content or the window manager's frame makes it, pushes down those under
// it, so that none covers the bottom of another.
bool CQVDialConfiguration::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && IsSideDialog(watched))
        PlaceSideDialogs();
    return CQVDialog::eventFilter(watched, event);
}

// Beside the dialog on its right, or on its left where the screen has no room on the right, or over the dialog where it has room
// on neither side: a side window is never placed off the screen. Over the dialog, they stand in its bottom left corner, on the
// end of the tree, away from the page's preview and from its buttons.
void CQVDialConfiguration::PlaceSideDialogs()
{
    const QRect screenRoom = screen() ? screen()->availableGeometry() : QRect();
    std::vector<QWidget*> shown;
    int height = 0;
    for (const QPointer<QWidget>& dialog : m_sideDialogs)
    {
        if (dialog && dialog->isVisible())
        {
            shown.push_back(dialog);
            height += dialog->frameGeometry().height();
        }
    }
    const QRect frame = frameGeometry();
    int top = frame.top();
    for (QWidget* dialog : shown)
    {
        const int width = dialog->frameGeometry().width();
        int left = frame.right() + 1;
        if (screenRoom.isValid() && left + width > screenRoom.right() + 1)
        {
            const bool roomOnTheLeft = frame.left() - width >= screenRoom.left();
            left = roomOnTheLeft ? frame.left() - width : std::max(screenRoom.left(), frame.left());
            if (!roomOnTheLeft && top == frame.top())
                top = std::max(screenRoom.top(), std::min(frame.bottom(), screenRoom.bottom()) + 1 - height);
        }
        dialog->move(left, top);
        top += dialog->frameGeometry().height();
    }
}

void CQVDialConfiguration::moveEvent(QMoveEvent* event)
{
    CQVDialog::moveEvent(event);
    PlaceSideDialogs();
}

void CQVDialConfiguration::resizeEvent(QResizeEvent* event)
{
    CQVDialog::resizeEvent(event);
    PlaceSideDialogs();
}

void CQVDialConfiguration::SwitchView(ViewMode view)
{
    if (view == m_view || !ApplyPage())
        return;
    m_view = view;
    RebuildTree();
}

void CQVDialConfiguration::OnButtonAdd()
{
    const CQVObject* object = m_page && ApplyPage() ? m_page->Add() : nullptr;
    if (!object)
        return;
    RebuildTreeAndSelect(object);
    if (const CQVTreeObject* node = FindNodeByObject(object))
        Journal("Ajout '", node->GetLabel());
}

void CQVDialConfiguration::OnButtonDelete()
{
    if (!m_selected || !m_page)
        return;
    const CQVTreeObject& node = *m_selected;
    const std::string label = node.GetLabel();
    if (!AskToDelete(this, label, "cet élément"))
        return;

    CQVMyPropertyPage& page = *m_page;
    LeavePage();
    if (!page.Delete(node.GetObject()))
        return ShowSelectedPage();
    Journal("Suppression '", label);
    BuildTree();
    ShowTree(IfInTree(node.GetParent()));
}

void CQVDialConfiguration::OnButtonClose()
{
    if (!ApplyPage())
        return;
    // A page may let go of its object once it has applied, so it gets it again when the operator stays.
    if (m_app.IsRunning() || ConfirmRights())
        accept();
    else
        ShowSelectedPage();
}

// One question only, about the first camera that nobody may use.
bool CQVDialConfiguration::ConfirmRights()
{
    for (const CQVVideoBasic* video : m_app.GetVideoList())
    {
        if (std::ranges::any_of(m_app.GetUserRightsList(),
                                [video](const auto& user) { return user->HasAnyRight(video->GetGUID()); }))
            continue;
        const std::string question =
            Translate("Attention, la caméra \"CAM_NAME\" n'a aucun droit associé.\n\nDésirez-vous tout de même continuer ?");
        return AskQuestion(this, ReplaceAll(question, "CAM_NAME", video->GetName()));
    }
    return true;
}

void CQVDialConfiguration::done(int result)
{
    LeavePage();
    CQVDialog::done(result);
}

void CQVDialConfiguration::Journal(std::string_view frenchOpening, std::string_view label)
{
    m_app.AppLog({}, "CONFIG", {}, {}, Translate(frenchOpening) + std::string(label) + "'");
}
