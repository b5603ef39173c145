/*
 * Tests the configuration dialog itself: which nodes each view of the tree shows, and in what
 * order a page is asked to apply, leave and show when the user moves, adds, deletes or closes.
 * OpenOnUser opens the dialog with a ScriptedPage on the users; the page notes the calls it gets
 * and can be told to refuse or to rebuild the tree. A test clicks, then compares those calls, the
 * selected label and the messages. The expected trees are written as node keys, which Outline
 * collects.
 */
#include "Automaton/QVAutomate.h"
#include "DialogFixture.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "support/OnvifCamera.h"

#include <QScreen>
#include <QTreeWidgetItemIterator>
#include <set>

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

// The keys below an item: "a(b c) d".
std::string Outline(const QTreeWidgetItem& parent)
{
    std::string text;
    for (int index = 0; index < parent.childCount(); ++index)
    {
        const QTreeWidgetItem& item = *parent.child(index);
        // The key is taken from the node behind the item and not from its text, so the outlines do
        // not depend on the language.
        text += (index ? " " : "") + CQVTreeObjectManager::GetNode(&item)->GetKey();
        text += item.childCount() ? "(" + Outline(item) + ")" : "";
    }
    return text;
}

// Stands for the list of users and for one user, and notes what the dialog asks of it.
class ScriptedPage : public CQVMyPropertyPage
{
public:
    // The dialog creates its pages itself, so a test reaches the page through this pointer. It
    // owns nothing and is valid only while the dialog keeps the page.
    static inline ScriptedPage* s_last = nullptr;

    ScriptedPage() : CQVMyPropertyPage({.apply = true, .add = true}) { s_last = this; }

    void SetObject(const CQVTreeObject& node) override
    {
        calls.push_back("show " + node.GetLabel());
        // Only a node that stands for one user offers "delete"; the list of users does not.
        SetHasDelete(FindObject<CQVUserRights>(node) != nullptr);
    }

    bool Store() override
    {
        calls.emplace_back("apply");
        // Imitates a page whose changes alter the tree: the rebuild happens while the dialog is
        // still waiting for the answer.
        if (rebuilds)
            GetHost().RebuildTree();
        return accepts;
    }

    // The list of users owns the new user; the pointer returned tells the dialog which node to
    // select.
    CQVObject* Add() override
    {
        CQVUserRights* user = GetApplication().GetUserRightsList().AddNew();
        user->SetName("new");
        return user;
    }

    bool Delete(CQVObject* object) override
    {
        // When told to refuse, leaves the user in the list, so that a test can check that nothing
        // was removed.
        if (accepts)
            GetApplication().GetUserRightsList().Delete(dynamic_cast<CQVUserRights*>(object));
        return accepts;
    }

    void Leave() override { calls.emplace_back("leave"); }
    // Empties the record too, so that each check sees only the calls made since the previous one.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    bool accepts = true;
    bool rebuilds = false;
};

class DialogTest : public DialogFixture
{
protected:
    ScriptedPage& OpenOnUser()
    {
        // The users have to exist before Open, which builds the tree. Nodes other than the users
        // get an empty page, so the only calls noted are those about users.
        AddUser("ann");
        AddUser("bob");
        Open([](const CQVTreeObject& node) -> TPageFactory {
            if (node.IsKind("user") || node.IsKind("users"))
                return [](CQVMyApp&) -> std::unique_ptr<CQVMyPropertyPage> { return std::make_unique<ScriptedPage>(); };
            return [](CQVMyApp&) -> std::unique_ptr<CQVMyPropertyPage> { return std::make_unique<CQVPropNoSelect>(); };
        });
        Select("ann");
        // Takes the first "show" off the record: tests start with an empty one.
        EXPECT_THAT(ScriptedPage::s_last->TakeCalls(), ElementsAre("show ann"));
        return *ScriptedPage::s_last;
    }

    std::string Shown() const { return Outline(*Tree().invisibleRootItem()); }
};

TEST_F(DialogTest, EachViewShowsItsShareOfTheSite)
{
    // Both cameras are temporaries that stop at the end of their statement. Detection is over by
    // then, and the rest of the test needs only the stored devices.
    AddOnvifCamera(test::OnvifCamera(test::Arguments{"--sources", "2"}));
    CQVPeriphBasic& dome = AddOnvifCamera(test::OnvifCamera());
    ASSERT_TRUE(dome.GetPTZ());
    // The guard tour mode and the added position give the dome its "rondes" and "prepos" nodes.
    // The encoder's two channels, left as detected, show an empty "list_prepos".
    dome.GetPTZ()->SetMode(PTZMode::GuardTour);
    dome.GetPTZ()->AddPosition(std::make_unique<CQVPTZPosition>());
    AddCamera("gate");
    AddUser("ann");

    Open();
    EXPECT_EQ(Shown(), "mode_basic(listperiph(periph.camera(video(record)) "
                       "periph.cameraptz(video(record) moduleio.normal ptz(list_prepos(prepos) rondes(ronde))) "
                       "periph.server(periph.souscameraptz(video(record) ptz(list_prepos)) "
                       "periph.souscameraptz(video(record) ptz(list_prepos)) moduleio.normal)) "
                       "users(user) archivage network) "
                       "mode_avance(automate(listvinputs listvoutputs portes listptzselection "
                       "modules(listmailalert listalarm listtelealert listftpalert)) listticket listcal "
                       "communication(client_tcpnotify client_httpnotify server_tcpnotify list_alarm_central list_ftp_client "
                       "messagerie(listcontact))) mode_system(config syslog log)");
    EXPECT_EQ(Selected(), "Configuration basique");
    EXPECT_FALSE(IsShown("add") || IsShown("delete"));

    Select("gate");
    Click("videosView");
    // One entry per stream: two from the encoder, one from the dome and one from "gate". The
    // selection made in the other view carries over to this one.
    EXPECT_EQ(Shown(), "listvideo(video(record) video(record) video(record) video(record))");
    EXPECT_EQ(Selected(), "gate");
}

TEST_F(DialogTest, ARunningServerHidesEverySetting)
{
    // The server has to run before the dialog opens, as the tree depends on it.
    ASSERT_TRUE(m_app.StartServer().Succeeded());
    Open();
    EXPECT_EQ(Shown(), "mode_operations(exportation) mode_system(syslog log stats)");
    EXPECT_FALSE(IsShown("generalView") || IsShown("videosView"));
}

TEST_F(DialogTest, GatesAreSortedIntoTheAdvancedSection)
{
    for (const char* keyword : {"MAILALERT", "ALARM", "TEMPOCALENDRIER"})
        m_app.GetAutomate().AddGate(CQVAutomate::CreateGate(keyword));
    CQVTreeObject root;
    BuildConfigurationTree(root, m_app, ViewMode::General);
    CQVTreeObjectManager manager;
    manager.AddRoot(root, true);
    QTreeWidget tree;
    // A key goes down one level and "parent" goes back up, so "portes;porte;parent;parent;" ends
    // at the root again, ready for "listmailalert". Gates with a list of their own stand there;
    // the calendar gate comes under "portes".
    manager.FillTree(tree, "portes;porte;parent;parent;listmailalert;mailalert;parent;parent;listalarm;alarm;", nullptr);
    EXPECT_EQ(Outline(*tree.invisibleRootItem()), "portes(porte) listmailalert(MAILALERT) listalarm(ALARM)");
}

TEST_F(DialogTest, ARefusalKeepsTheNodeAndThePageAlive)
{
    ScriptedPage& page = OpenOnUser();
    page.accepts = false;
    Select("bob");
    for (const char* button : {"videosView", "add", "close"})
        Click(button);
    // One call for each attempt: the other user, the other view, the addition and the closing. All
    // of them ask the page first, and after a refusal there is neither a "leave" nor a "show".
    EXPECT_THAT(page.TakeCalls(), ElementsAre("apply", "apply", "apply", "apply"));
    EXPECT_EQ(Selected(), "ann");
    EXPECT_TRUE(m_dialog->isVisible());

    page.accepts = true;
    Select("bob");
    // The order matters: the page is applied and left for "ann" before it is given "bob".
    EXPECT_THAT(page.TakeCalls(), ElementsAre("apply", "leave", "show bob"));
}

TEST_F(DialogTest, TheClickedNodeIsSelectedAlthoughApplyRebuildsTheTree)
{
    ScriptedPage& page = OpenOnUser();
    page.rebuilds = true;
    // Applying "ann" rebuilds the tree in the middle of this click, so the dialog must find "bob"
    // again in the new tree.
    Select("bob");
    EXPECT_EQ(Selected(), "bob");
    EXPECT_EQ(page.calls.back(), "show bob");
}

TEST_F(DialogTest, AddsAndDeletesWithJournalLines)
{
    ScriptedPage& page = OpenOnUser();
    Click("add");
    EXPECT_EQ(Selected(), "new");

    // Changes the label in the tree, not the user's name. The question and the journal quote this
    // label.
    m_dialog->SetSelectedItemText("renamed");
    Click("delete");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Êtes-vous sûr de vouloir supprimer 'renamed' ?"));
    // One answer for the deletion that the page refuses and one for the deletion that succeeds.
    m_screen.answers = {true, true};
    page.accepts = false;
    Click("delete");
    // After the refusal the page gets its object again, and the list still has "ann", "bob" and
    // "new".
    EXPECT_EQ(page.calls.back(), "show renamed");
    EXPECT_EQ(m_app.GetUserRightsList().GetSize(), 3);

    page.accepts = true;
    Click("delete");
    EXPECT_EQ(Selected(), "Droits Utilisateurs");
    EXPECT_FALSE(IsShown("delete"));
    // The latest line comes first. The deletion that was declined and the one that was refused
    // left no line.
    EXPECT_THAT(Journal(), ElementsAre("Suppression 'renamed'", "Ajout 'new'"));
}

TEST_F(DialogTest, TheTreeStaysOpenWhereItWasAfterAnAddition)
{
    OpenOnUser();
    const auto openBranches = [this] {
        std::set<std::string> open;
        for (QTreeWidgetItemIterator item(&Tree()); *item; ++item)
        {
            if ((*item)->isExpanded())
                open.insert(FromQString((*item)->text(0)));
        }
        return open;
    };
    for (QTreeWidgetItemIterator item(&Tree()); *item; ++item)
        (*item)->setExpanded(true);
    const std::set<std::string> before = openBranches();
    // Makes sure that enough branches were open for the comparison below to mean something.
    ASSERT_GT(before.size(), 3u);
    Click("add");
    EXPECT_EQ(Selected(), "new");
    // This algorithm needs sorted ranges, which std::set provides. Further open branches are
    // allowed; none of the earlier ones may be missing.
    EXPECT_TRUE(std::ranges::includes(openBranches(), before));
}

TEST_F(DialogTest, EscapeLeavesThePageWithoutApplyingIt)
{
    ScriptedPage& page = OpenOnUser();
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_THAT(page.calls, ElementsAre("leave"));
}

TEST_F(DialogTest, ClosingWarnsOfTheFirstCameraThatNobodyMayUse)
{
    // "door" has a user with a right on it, while "yard" and "roof" have none: the warning names
    // only the first of these.
    AddUser("guard").SetRight(AddCamera("door").GetVideoList(0)->GetHead()->GetGUID(), Right::LiveRead, true);
    AddCamera("yard");
    AddCamera("roof");
    ScriptedPage& page = OpenOnUser();
    Click("close");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr("la caméra \"yard\"")));
    // The page had already been applied and left when the warning came. As the closing was not
    // confirmed, the page is shown again.
    EXPECT_THAT(page.TakeCalls(), ElementsAre("apply", "leave", "show ann"));

    m_screen.answers = {true};
    Click("close");
    EXPECT_THAT(page.TakeCalls(), ElementsAre("apply", "leave"));
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
}

TEST_F(DialogTest, SideDialogsFollowTheWindowUntilThePageIsLeft)
{
    ScriptedPage& page = OpenOnUser();
    // Children of the page but local to the test: they are destroyed before the dialog and take
    // themselves off their parent, so nothing is deleted twice.
    QDialog upper(&page);
    QDialog lower(&page);
    upper.resize(200, 150);
    lower.resize(200, 100);
    m_dialog->ShowSideDialog(upper);
    m_dialog->ShowSideDialog(lower);
    const QRect screen = m_dialog->screen()->availableGeometry();
    // Without its minimum size the dialog can shrink to a third of the screen, which leaves room
    // on its right.
    m_dialog->setMinimumSize(0, 0);
    m_dialog->resize(screen.width() / 3, screen.height() / 2);
    m_dialog->move(screen.left() + 50, screen.top() + 70);
    // QRect's right edge is its last pixel inside: a frame 300 wide at 50 ends at 349, and the
    // side dialog belongs at 350. The position is awaited, since windows may move a little after
    // the request.
    EXPECT_TRUE(test::RunUntil([&] { return upper.pos() == m_dialog->frameGeometry().topRight() + QPoint(1, 0); }));
    EXPECT_EQ(lower.y(), upper.y() + upper.frameGeometry().height());
    // With no room on the right of the screen, they go on the left of the dialog; with room on neither side, against the
    // screen's edge: never off the screen.
    m_dialog->move(screen.right() + 1 - m_dialog->frameGeometry().width(), screen.top() + 70);
    EXPECT_TRUE(test::RunUntil([&] { return upper.frameGeometry().right() + 1 == m_dialog->frameGeometry().left(); }));
    EXPECT_EQ(lower.frameGeometry().right(), upper.frameGeometry().right());
    // Over the dialog, in its bottom left corner, away from the page's preview and its buttons.
    m_dialog->resize(screen.width(), screen.height() / 2);
    // At the full width of the screen there is no room on either side.
    m_dialog->move(screen.topLeft());
    EXPECT_TRUE(test::RunUntil([&] {
        return upper.x() == m_dialog->frameGeometry().left() &&
               lower.frameGeometry().bottom() == m_dialog->frameGeometry().bottom();
    })) << upper.x()
        << " " << lower.frameGeometry().bottom();
    EXPECT_EQ(lower.y(), upper.y() + upper.frameGeometry().height());
    EXPECT_GE(upper.x(), screen.left());
    Select("bob");
    EXPECT_FALSE(upper.isVisible() || lower.isVisible());
}

// The pages stay where they are under the mouse: the tree is as wide as its longest label, folded or not, whichever page is
// shown and while a name is typed.
TEST_F(DialogTest, TheTreeKeepsItsWidthFromPageToPageAndWhileANameIsTyped)
{
    AddCamera("a camera whose name is long enough to widen the tree");
    AddUser("ann");
    Open();
    const QWidget& sheet = test::Find(*m_dialog, "sheet");
    const auto sheetLeft = [&] { return sheet.mapTo(m_dialog.get(), QPoint()).x(); };
    const int left = sheetLeft();
    // Confirms that the long name did widen the tree; otherwise the unchanged position would prove
    // little.
    EXPECT_GT(Tree().width(), 300);
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator item(&Tree()); *item; ++item)
        items.push_back(*item);
    ASSERT_GT(items.size(), 10u);
    for (QTreeWidgetItem* item : items)
    {
        Tree().setCurrentItem(item);
        QApplication::processEvents();
        // Drops whatever messages a page raised on being left, as only the position matters here.
        m_screen.TakeMessages();
        EXPECT_EQ(sheetLeft(), left) << FromQString(item->text(0));
    }
    Select("ann");
    Type("name", "a user whose name is longer than every label of the tree, and then some more");
    QApplication::processEvents();
    EXPECT_EQ(sheetLeft(), left);
}

} // namespace
