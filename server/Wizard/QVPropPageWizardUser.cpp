/*
 * Shows existing and newly added users in one tree, with edits for the selected one. m_selected
 * names the user in the edits and m_shown gives the GUID behind each row, so Fill can rebuild the
 * tree and find the selection again. Adding a user or choosing another row first goes through
 * Store, which checks the edits and may refuse the move. m_loading hides from the selection
 * handler the changes that the page makes itself.
 */
#include "Wizard/QVPropPageWizardUser.h"

#include "App/QVMyApp.h"
#include "System/App/QVDico.h"
#include "Toolkit/Form.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"
#include "Wizard/QVDialWizard.h"

#include <QTreeWidget>

namespace
{

constexpr int kRowRole = Qt::UserRole;
constexpr int kTreeWidth = 220;

} // namespace

CQVPropPageWizardUser::CQVPropPageWizardUser()
{
    Form form(this);
    Form columns = form.AddRow();
    Form left = columns.AddColumn();
    m_tree = left.Add<QTreeWidget>("users", {});
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(kTreeWidth);
    Form buttons = left.AddRow();
    m_add = buttons.AddButton(
        "add", "Ajouter", [this] { OnAddClicked(); }, "add");
    m_delete = buttons.AddButton(
        "delete", "Supprimer", [this] { OnDeleteClicked(); }, "delete");
    Form user = columns.AddGroup("Utilisateur");
    m_name = user.AddEdit("name", "Nom :", [this] { OnNameEdited(); });
    m_password = user.AddPassword("password", "Mot de passe :");
    m_confirmation = user.AddPassword("confirmation", "Confirmation du mot de passe :");
    user.AddStretch();

    // Qt has changed the selection before it signals; the answer waits until that is over.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        // Tested as the signal fires, not in the queued call: by then Fill has cleared the flag,
        // and the page's own changes would pass for the operator's.
        if (!m_loading)
            QMetaObject::invokeMethod(
                this, [this] { OnSelectionChanged(); }, Qt::QueuedConnection);
    });
}

// A result other than null also means that the user may be edited and deleted; FillEdits, Store
// and OnDeleteClicked rely on that.
std::shared_ptr<CQVUserRights> CQVPropPageWizardUser::FindNewUser(CQVGUID user) const
{
    return user.IsNull() ? nullptr : GetData().NewUsers.FindByGUID(user);
}

std::shared_ptr<CQVUserRights> CQVPropPageWizardUser::FindAnyUser(CQVGUID user) const
{
    if (std::shared_ptr<CQVUserRights> found = FindNewUser(user))
        return found;
    return user.IsNull() ? nullptr : GetApplication().GetUserRightsList().FindByGUID(user);
}

// Changes the data and m_selected but not the widgets, so the tree must be filled afterwards.
void CQVPropPageWizardUser::AddNewUser()
{
    CQVUserRights* user = GetData().NewUsers.AddNew();
    user->SetName(Translate("Nouvel utilisateur"));
    m_selected = user->GetGUID();
}

void CQVPropPageWizardUser::Fill()
{
    // Set before FillTree, because clearing the tree already changes its current item.
    m_loading = true;
    if (GetApplication().GetUserRightsList().IsEmpty() && GetData().NewUsers.IsEmpty())
        AddNewUser();
    FillTree();
    // Needs the rows and m_shown that FillTree has just rebuilt.
    SelectItemOf(m_selected);
    FillEdits();
    m_loading = false;
}

void CQVPropPageWizardUser::FillTree()
{
    m_tree->clear();
    m_shown.clear();
    auto* root = MakeChild<QTreeWidgetItem>(m_tree, QStringList{TranslateToQt("Utilisateurs")});
    root->setIcon(0, GetIcon("user"));
    for (const CQVListUserRights* users : {&GetApplication().GetUserRightsList(), &GetData().NewUsers})
    {
        for (const auto& user : *users)
        {
            auto* item = MakeChild<QTreeWidgetItem>(root, QStringList{ToQString(user->GetName())});
            item->setIcon(0, GetIcon("user"));
            // The row number counts through both lists: with two application users and one added
            // here, the added one has row 2 and its GUID is m_shown[2].
            item->setData(0, kRowRole, static_cast<int>(m_shown.size()));
            m_shown.push_back(user->GetGUID());
        }
    }
    root->setExpanded(true);
}

// A child's index under the root equals its index in m_shown, since FillTree extends both
// together. A null GUID, or one no longer shown, leaves the tree without a current item.
void CQVPropPageWizardUser::SelectItemOf(CQVGUID user)
{
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    const auto found = std::ranges::find(m_shown, user);
    if (user.IsNull() || found == m_shown.end())
    {
        m_tree->setCurrentItem(nullptr);
        return;
    }
    m_tree->setCurrentItem(root->child(static_cast<int>(found - m_shown.begin())));
}

CQVGUID CQVPropPageWizardUser::GetUserOf(const QTreeWidgetItem* item) const
{
    if (!item || !item->parent())
        return {};
    return m_shown.at(item->data(0, kRowRole).toUInt());
}

// With no user selected the edits are empty and disabled. An application user's values are shown
// but locked.
void CQVPropPageWizardUser::FillEdits()
{
    const std::shared_ptr<CQVUserRights> user = FindAnyUser(m_selected);
    const bool isNew = FindNewUser(m_selected) != nullptr;
    m_name->SetText(user ? user->GetName() : std::string());
    for (CQVEdit* field : {m_password, m_confirmation})
        field->SetText(user ? user->GetPassword() : std::string());
    for (CQVEdit* field : {m_name, m_password, m_confirmation})
        EnableField(field, isNew);
    m_delete->Enable(isNew);
    if (isNew)
    {
        // The name is selected whole, so that typing replaces the default one.
        m_name->setFocus();
        m_name->selectAll();
    }
}

// Only the users added here can be changed, so only they are checked.
bool CQVPropPageWizardUser::Store()
{
    // Looks up the user in the edits, not the tree's current row, which has already moved on when
    // OnSelectionChanged calls this.
    const std::shared_ptr<CQVUserRights> user = FindNewUser(m_selected);
    if (!user)
        return true;
    const std::string name = m_name->GetText();
    const std::string password = m_password->GetText();
    const char* refusal = nullptr;
    if (name.empty())
        refusal = "Le nom ne doit pas être vide !";
    else if (password.empty())
        refusal = "Le mot de passe ne doit pas être vide !";
    else if (password != m_confirmation->GetText())
        refusal = "La confirmation du mot de passe est invalide !";
    if (refusal)
    {
        ShowMessage(this, refusal);
        return false;
    }
    user->SetName(name);
    user->SetPassword(password);
    return true;
}

void CQVPropPageWizardUser::OnAddClicked()
{
    // Fill would overwrite the edits, so the current user has to be stored first; if it is
    // refused, no user is added.
    if (!Store())
        return;
    AddNewUser();
    Fill();
}

void CQVPropPageWizardUser::OnDeleteClicked()
{
    CQVListUserRights& newUsers = GetData().NewUsers;
    const std::shared_ptr<CQVUserRights> user = FindNewUser(m_selected);
    // Both lists count: one application user and one added here make 2, so the added one can go; a
    // single added user with no other stays.
    if (!user || GetApplication().GetUserRightsList().GetSize() + newUsers.GetSize() <= 1)
    {
        ShowMessage(this, "Vous devez déclarer au moins un utilisateur !");
        return;
    }
    if (!AskToDelete(this, m_name->GetText(), "cet utilisateur")) // as the tree shows it, stored or not
        return;
    newUsers.Delete(user.get());
    // The deleted GUID must not stay selected; the first remaining added user takes its place, or
    // none.
    m_selected = newUsers.IsEmpty() ? CQVGUID{} : newUsers.GetAt(0)->GetGUID();
    Fill();
}

void CQVPropPageWizardUser::OnSelectionChanged()
{
    const CQVGUID chosen = GetUserOf(m_tree->currentItem());
    // Several quick changes queue several calls, and each reads the row current when it runs, so
    // the later ones find nothing left to do.
    if (chosen == m_selected && m_tree->currentItem())
        return;
    if (!Store())
    {
        // Puts the tree back on the refused user without setting off this handler again. The edits
        // are not refilled, so what was typed stays for correction.
        m_loading = true;
        SelectItemOf(m_selected);
        m_loading = false;
        return;
    }
    m_selected = chosen;
    Fill();
}

// The tree follows the typing before anything is stored. The root has no parent and keeps its
// title.
void CQVPropPageWizardUser::OnNameEdited()
{
    if (QTreeWidgetItem* item = m_tree->currentItem(); item && item->parent())
        item->setText(0, m_name->text());
}
