// The configuration dialog (docs/configuration-dialog.md): the tree of objects at the left, the selected node's page at the
// right. Pages write into the live model when they are left, and nothing is undone. Whoever opens the dialog refreshes the
// application and saves afterwards, if the server is stopped. GUI thread only.
#pragma once

#include "Configuration/ConfigurationTree.h"
#include "Pages/PageTable.h"

#include <QPointer>
#include <map>
#include <set>

class CQVButtonIcon;
class CQVButtonToogle;
class QStackedWidget;

class CQVDialConfiguration final : public CQVDialog, public IPageHost
{
public:
    using TPageFinder = std::function<TPageFactory(const CQVTreeObject&)>;

    explicit CQVDialConfiguration(CQVMyApp& app, QWidget* parent = nullptr, TPageFinder findPage = FindPageFactory);
    ~CQVDialConfiguration() override;

    void RebuildTree() override;
    void RebuildTreeAndSelect(const CQVObject* object) override;
    void SetSelectedItemText(std::string_view text) override;
    void ExpandSelected() override;
    void ShowSideDialog(QWidget& dialog) override;

    void done(int result) override; // every way out; Escape and the close box apply nothing

    void SetShowAdvanced(bool shown); // Setup.ini decides at first

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void BuildForm();
    void BuildTree();
    void ShowTree(CQVTreeObject* selected);
    void RememberExpanded();
    void RestoreExpanded();
    void FitTree();
    CQVTreeObject* FindNodeByObject(const CQVObject* object) const; // a null object finds the first node without one
    CQVTreeObject* IfInTree(const CQVTreeObject* node) const;

    void OnTreeSelChanged();
    void ShowSelectedPage();
    [[nodiscard]] bool ApplyPage();
    void LeavePage();
    void PlaceSideDialogs();
    bool IsSideDialog(const QObject* object) const;

    void SwitchView(ViewMode view);
    void OnButtonAdd();
    void OnButtonDelete();
    void OnButtonClose();
    bool ConfirmRights();
    void Journal(std::string_view frenchOpening, std::string_view label);

    CQVMyApp& m_app;
    const TPageFinder m_findPage;
    ViewMode m_view;
    bool m_showAdvanced;

    CQVTreeObject m_root;
    CQVTreeObjectManager m_manager;
    CQVTreeObject* m_selected = nullptr;
    bool m_changingSelection = false;
    // The branches that were open, by kind and object, so that a rebuilt tree opens them again. The objects are only compared.
    std::set<std::pair<std::string, const void*>> m_expanded;

    std::map<TPageFactory, CQVMyPropertyPage*> m_pages; // the sheet owns them
    CQVMyPropertyPage* m_page = nullptr;                // between its SetObject and its Leave
    std::vector<QPointer<QWidget>> m_sideDialogs;

    QTreeWidget* m_tree = nullptr;
    QWidget* m_treeColumn = nullptr;
    QStackedWidget* m_sheet = nullptr;
    CQVButtonToogle* m_generalView = nullptr;
    CQVButtonToogle* m_videosView = nullptr;
    CQVButtonIcon* m_add = nullptr;
    CQVButtonIcon* m_delete = nullptr;
};
