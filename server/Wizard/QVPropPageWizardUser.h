// The wizard's users step: one tree of the application's users, which it only shows, and of the users added here, which it names,
// gives a password and deletes. There is at least one user in all. Added users wait in the wizard's data until the end.
// Used on the GUI thread alone, like every window.
#pragma once

#include "System/QVGUID.h"
#include "Wizard/QVWizardPage.h"

class CQVButtonIcon;
class CQVEdit;
class CQVUserRights;
class QTreeWidget;
class QTreeWidgetItem;

class CQVPropPageWizardUser final : public CQVWizardPage
{
public:
    CQVPropPageWizardUser();

    void Fill() override;
    bool Store() override;

private:
    void FillTree();
    void FillEdits();
    void AddNewUser();
    void OnAddClicked();
    void OnDeleteClicked();
    void OnSelectionChanged();
    void OnNameEdited();
    void SelectItemOf(CQVGUID user);
    CQVGUID GetUserOf(const QTreeWidgetItem* item) const; // null for the root
    std::shared_ptr<CQVUserRights> FindNewUser(CQVGUID user) const;
    std::shared_ptr<CQVUserRights> FindAnyUser(CQVGUID user) const;

    QTreeWidget* m_tree;
    CQVButtonIcon* m_add;
    CQVButtonIcon* m_delete;
    CQVEdit* m_name;
    CQVEdit* m_password;
    CQVEdit* m_confirmation;
    CQVGUID m_selected;           // the user in the edits, or null
    std::vector<CQVGUID> m_shown; // the users of the tree's rows
    bool m_loading = false;       // while the page changes the tree's selection itself
};
