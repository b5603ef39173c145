/*
 * Tests the recording page, the rebuild of the recordings' database, the users' rights pages and
 * the scrolling of the dialog's tree. SitePagesTest works on the open dialog through widget names,
 * so a test selects a node, types or clicks, and selects another node to have the page checked and
 * stored. A refused page stays selected and leaves the settings as they were, which many tests
 * compare with values taken beforehand. Disks and an ONVIF camera are simulated, so that sizes and
 * steering do not depend on the machine.
 */
#include "Automaton/QVAutomate.h"
#include "DialogFixture.h"
#include "Dialogs/QVDialRebuildBDD.h"
#include "Pages/PointLabel.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Store/QVBubbleStoreManager.h"
#include "platform/Disks.h"
#include "support/OnvifCamera.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <filesystem>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace
{

class SitePagesTest : public DialogFixture
{
protected:
    std::string Text(std::string_view name) const { return test::TextOf(*m_dialog, name); }
    // Looked up at each call, so no reference to a tree is kept from one page or tab to the next.
    QTreeWidget& Objects() const { return test::Find<QTreeWidget>(*m_dialog, "objects"); }

    // A real mouse click, in the viewport's coordinates, which are those visualItemRect gives. The
    // row must therefore be in sight.
    void ClickRow(int row) const
    {
        QTest::mouseClick(Objects().viewport(), Qt::LeftButton, {},
                          Objects().visualItemRect(Objects().topLevelItem(row)).center());
    }

    // Starts and ends in French, because the tests find nodes and units by their French names.
    void CheckTranslations(const std::string& name)
    {
        EXPECT_THAT(test::FindUntranslatedTexts(*m_dialog), IsEmpty());
        test::Screenshot(*m_dialog, name + "-fr");
        test::SetLanguage("EN");
        test::Screenshot(*m_dialog, name + "-en");
        test::SetLanguage("FR");
    }
};

// The page accepts at most 365 days. The larger figures are chosen so that arithmetic which wraps
// would make them look acceptable.
TEST_F(SitePagesTest, ARetentionIsStoredOnlyWithinItsRange)
{
    const struct
    {
        std::string typed;
        std::string unit;
        // Empty means that the entry is refused and the former value stays.
        std::optional<uint32_t> minutes;
    } cases[] = {{"365", "Jour(s)", 525600},     {"366", "Jour(s)", {}},
                 {"8761", "Heure(s)", {}},       {"178956971", "Jour(s)", {}},
                 {"4294967297", "Heure(s)", {}}, {"99999999999999999999", "Jour(s)", {}},
                 {"25", "Heure(s)", 1500},       {"", "Jour(s)", 0}};
    Open();
    for (const auto& [typed, unit, minutes] : cases)
    {
        SCOPED_TRACE(typed);
        // Taken anew in each turn, since an accepted row changes the value that a later refusal
        // must keep.
        const uint32_t before = m_app.GetSettings().retentionMinutes;
        Select("Enregistrement");
        Type("retention", typed);
        test::Choose(*m_dialog, "unit", unit);
        Select("Droits Utilisateurs");
        EXPECT_EQ(m_screen.TakeMessages().size(), minutes ? 0u : 1u);
        EXPECT_EQ(Selected(), minutes ? "Droits Utilisateurs" : "Enregistrement");
        EXPECT_EQ(m_app.GetSettings().retentionMinutes, minutes.value_or(before));
    }
    Select("Enregistrement");
    EXPECT_EQ(Text("retention"), "Infini");
    Click("unlimited");
    Select("Droits Utilisateurs");
    // Taking the tick off "unlimited" has to leave a real duration in place of 0; the page falls
    // back to one hour.
    EXPECT_EQ(m_app.GetSettings().retentionMinutes, 60u);
}

// Without a recording folder nothing could be recorded, so the page is not left with one missing, and nothing typed is lost.
TEST_F(SitePagesTest, TheRecordingPageIsNotLeftWithoutAFolder)
{
    TServerSettings& settings = m_app.GetSettings();
    // A copy, because the first turn empties the setting and the second puts it back.
    const std::string folder = settings.storagePath;
    // First the main folder is missing, then the main folder is there but the rescue folder is
    // switched on without a path. Either must hold the page.
    for (const bool rescue : {false, true})
    {
        SCOPED_TRACE(rescue);
        settings.storagePath = rescue ? folder : "";
        settings.useRescuePath = rescue;
        settings.rescuePath.clear();
        const uint32_t before = settings.retentionMinutes;
        // Opened again in each turn, so that the page starts from the settings just changed.
        Open();
        Select("Enregistrement");
        Type("retention", "25");
        test::Choose(*m_dialog, "unit", "Heure(s)");
        Select("Droits Utilisateurs");
        EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Un répertoire d'enregistrement doit être défini."));
        EXPECT_EQ(Selected(), "Enregistrement");
        EXPECT_EQ(settings.retentionMinutes, before);
        EXPECT_EQ(Text("retention") + Text("unit"), "25Heure(s)");
    }
}

TEST_F(SitePagesTest, TheFolderMustBeWritableAndTheKeptSpaceMovesBySteps)
{
    // 19 × 1024, so the page starts at 19 GB, just below the point where the steps change size.
    m_app.GetSettings().freeMegabytesMin = 19456;
    Open();
    Select("Enregistrement");
    EXPECT_EQ(Text("retention") + Text("unit"), "30Jour(s)");
    CheckTranslations("recording");
    // One gigabyte from 19 to 20, five from 20 to 25, and the same steps back down.
    for (const auto& [button, shown] :
         {std::pair{"keepMore", "20 Go"}, {"keepMore", "25 Go"}, {"keepLess", "20 Go"}, {"keepLess", "19 Go"}})
    {
        Click(button);
        EXPECT_EQ(Text("keptSpace"), shown);
    }
    // Twelve steps down from 19 would reach 7, but the value stops at 10, seen below as 10240
    // megabytes.
    for (int step = 0; step < 12; ++step)
        Click("keepLess");

    // The folder is named but not made yet, so its free space is unknown and the page cannot be
    // left.
    const std::string folder = m_folder.Path("other");
    m_screen.paths = {folder};
    Click("browse");
    EXPECT_EQ(Text("freeSpace"), "indisponible");
    Select("Droits Utilisateurs");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr("droits d'écriture")));
    // The kept space was valid, but nothing is stored from a page that is refused.
    EXPECT_EQ(m_app.GetSettings().freeMegabytesMin, 19456);

    // With the folder made, the same page is accepted without anything being typed again. The
    // stored path gains a closing slash.
    m_folder.MakeDirectory("other");
    Select("Droits Utilisateurs");
    EXPECT_EQ(m_app.GetSettings().storagePath, folder + '/');
    EXPECT_EQ(m_app.GetSettings().freeMegabytesMin, 10240);
}

// A disk smaller than a hundred gigabytes keeps a tenth of itself, not the whole minimum, and the page says so.
TEST_F(SitePagesTest, TheRecordingPageShowsTheFreeSpaceKeptOnItsDisk)
{
    const std::string small = m_folder.MakeDirectory("small");
    const std::string large = m_folder.MakeDirectory("large");
    // Gives this folder a disk of 8 GB with 4 GB free. Both disks must live until the end of the
    // test, as the page asks for their space while it is open.
    const platform::TestDisk smallDisk(platform::NativeString(small), platform::DiskSpace{8ULL << 30, 4ULL << 30});
    const platform::TestDisk largeDisk(platform::NativeString(large), platform::DiskSpace{500ULL << 30, 400ULL << 30});
    m_app.GetSettings().storagePath = small;
    Open();
    Select("Enregistrement");
    EXPECT_EQ(Text("keptSpace"), "10 Go");
    // A tenth of 8192 MB is 819 MB, less than the 10 GB asked for.
    EXPECT_EQ(Text("freeSpaceFloor"), "819 Mo");
    Click("keepMore");
    // Asking for 11 GB changes nothing here, since the tenth is still the smaller of the two.
    EXPECT_EQ(Text("freeSpaceFloor"), "819 Mo");

    m_screen.paths = {large};
    Click("browse");
    // A tenth of 500 GB is 50 GB, so on this disk the 11 GB chosen before apply in full.
    EXPECT_EQ(Text("freeSpaceFloor"), "11 Go");
}

TEST_F(SitePagesTest, ARebuildTellsHowItEndedAndFreesTheStorage)
{
    Open();
    Select("Enregistrement");
    AddCamera("gate");
    m_screen.answers = {true};
    // Filled by the handler, because the rebuild's dialog is gone by the time the click returns.
    std::string heading;
    // Read before the picture, whose events may let the dialog see the rebuild's end and close.
    test::OnNextDialog([&](QWidget& dialog) {
        // Joins the texts of the visible labels, so the comparison below also proves that no
        // second text is in sight.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                heading += FromQString(label->text());
        test::Screenshot(dialog, "rebuild");
    });
    Click("rebuild");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr("continuer"), "Reconstruction terminée avec succès."));
    EXPECT_EQ(heading, "Reconstruction en cours...");
    // The store can start only if the rebuild has let go of it; it is stopped again before the
    // second rebuild.
    EXPECT_TRUE(m_app.GetStoreManager().Start());
    m_app.GetStoreManager().Stop();

    // With the storage folder gone the rebuild must fail. The dialog is run directly, without the
    // page's question, so a single message is left.
    std::filesystem::remove_all(m_app.GetSettings().storagePath);
    CQVDialRebuildBDD(m_app.GetStoreManager()).Run();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr("a échoué")));
}

// The user exists from the click on "add", but the rights ticked for him stay on the page until
// his name and password are accepted.
TEST_F(SitePagesTest, ANewUserGetsHisRightsOnlyOnceHeIsAccepted)
{
    const CQVGUID yard = AddCamera("yard").GetVideoList(0)->GetHead()->GetGUID();
    AddCamera("gate");
    Open();
    Select("Droits Utilisateurs");
    Click("add");
    ASSERT_EQ(Selected(), "Nouvel utilisateur");
    const auto user = m_app.GetUserRightsList().FindByName("Nouvel utilisateur");
    // No row is chosen yet, so there are no rights to copy to the others.
    EXPECT_FALSE(test::Find(*m_dialog, "applyToAll").isEnabled());
    ClickRow(0);
    // Ticked and unticked again: the first row, gate, ends without rights and must leave no entry
    // behind.
    Click("export");
    Click("export");
    // The rows are sorted by name, so yard, though added first, is the second.
    ClickRow(1);
    Click("live");
    EXPECT_EQ(FromQString(Objects().topLevelItem(1)->text(1)), "X");
    CheckTranslations("user");

    // An empty password with "a" to confirm it is reported as a wrong confirmation, not as empty:
    // the two are compared before emptiness is looked at.
    for (const auto& [name, password, confirmation, message] :
         {std::tuple{"", "a", "a", "Le nom ne doit pas être vide !"},
          {"ann", "", "", "Le mot de passe ne doit pas être vide !"},
          {"ann", "", "a", "La confirmation du mot de passe est invalide !"}})
    {
        Type("name", name);
        Type("password", password);
        Type("confirmation", confirmation);
        Select("Droits Utilisateurs");
        EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(message));
        EXPECT_THAT(user->GetEntries(), IsEmpty());
    }
    // The name "ann" and the confirmation "a" are still there from the last refused row, so this
    // completes the page.
    Type("password", "a");
    Select("Droits Utilisateurs");
    EXPECT_EQ(m_app.GetUserRightsList().FindByNameAndPassword("ann", "a"), user);
    EXPECT_EQ(user->GetEntries().size(), 1u);
    // The first flag is the live right; the flags not listed are false.
    EXPECT_EQ(user->GetRights(yard), (TRights{{1}}));

    Select("ann");
    m_screen.answers = {true};
    Click("delete");
    EXPECT_FALSE(m_app.GetUserRightsList().FindByName("ann"));
}

// Steering is copied from a camera that can be steered. From one that cannot, the others keep
// whatever steering right they had.
TEST_F(SitePagesTest, ApplyToAllTouchesSteeringOnlyFromASteerableCamera)
{
    const CQVGUID yard = AddCamera("yard").GetVideoList(0)->GetHead()->GetGUID();
    AddCamera("gate");
    const test::OnvifCamera peer;
    std::unique_ptr<CQVPeriphBasic> device = m_app.GetDeviceList().CreateByType(CQVPeriphONVIF::kCameraType);
    device->SetAddress("127.0.0.1");
    device->SetPort(peer.Port());
    // Asks the simulated peer what it offers; the peer must stay alive for this.
    ASSERT_TRUE(device->AutoDetect());
    auto& dome = *m_app.GetDeviceList().AddWithObjects(std::move(device), true)->GetVideoList(0)->GetHead();
    dome.SetName("hall");
    CQVUserRights& user = AddUser("ann");
    user.SetPassword("a");
    Open();
    // Yard gets the full set, so that what "apply to all" takes away and what it spares can both
    // be seen.
    user.SetRights(yard, TRights::All());
    Select("ann");
    ClickRow(0);
    EXPECT_FALSE(test::Find(*m_dialog, "steer").isEnabled());
    // A click on the first column's header turns the sort order round. Gate, chosen as row 0,
    // stays the current item but is now row 2.
    QTest::mouseClick(Objects().header()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(Objects().currentItem(), Objects().topLevelItem(2));
    Click("playback");
    Click("applyToAll");
    Select("Droits Utilisateurs");
    // Gate's playback, the second flag, replaces the rest of yard's rights. The sixth, steering,
    // is left alone, as gate has no say in it.
    EXPECT_EQ(user.GetRights(yard), (TRights{{0, 1, 0, 0, 0, 1}}));

    Select("ann");
    // Hall lies between gate and yard, so it is row 1 in either order.
    ClickRow(1);
    Click("steer");
    Click("applyToAll");
    Select("Droits Utilisateurs");
    EXPECT_TRUE(user.HasRight(dome.GetGUID(), Right::PtzWrite));
    // Copied from hall, steering does count, and yard, which cannot be steered, loses the right it
    // had kept until now.
    EXPECT_FALSE(user.HasRight(yard, Right::PtzWrite));
}

// A virtual input made on its page may be written by a client whose user has the right, which only the points tab grants.
TEST_F(SitePagesTest, AVirtualInputIsGivenToAUserOnThePointsTab)
{
    AddCamera("yard");
    CQVUserRights& user = AddUser("ann");
    user.SetPassword("a");
    Open();
    Select("Entrées virtuelles");
    Click("add");
    ASSERT_EQ(m_app.GetAutomate().GetVirtualInputList().GetSize(), 1);
    const CQVInputVirtual& button = *m_app.GetAutomate().GetVirtualInputList().GetAt(0);
    // Stored, but meaningless on a point that nobody can write.
    user.SetRight(m_app.GetDeviceList().GetAt(0)->GetConnectPoint().GetGUID(), Right::PtzWrite, true);

    Select("ann");
    auto& tabs = test::Find<QTabWidget>(*m_dialog, "rights");
    ASSERT_EQ(tabs.count(), 4);
    EXPECT_EQ(FromQString(tabs.tabText(3)), "Entrées/Sorties");
    tabs.setCurrentIndex(3);
    // Gives -1 for a label that is not listed, so the tests below can stop before using it as a
    // row.
    const auto rowOf = [&](const std::string& label) {
        for (int row = 0; row < Objects().topLevelItemCount(); ++row)
            if (FromQString(Objects().topLevelItem(row)->text(0)) == label)
                return row;
        return -1;
    };
    const int buttonRow = rowOf(GetPointLabel(button));
    ASSERT_GE(buttonRow, 0);
    const int deviceRow = rowOf(GetPointLabel(m_app.GetDeviceList().GetAt(0)->GetConnectPoint()));
    ASSERT_GE(deviceRow, 0);
    // The long labels of a device's points wrap, and every right stays in sight beside them.
    const QHeaderView& header = *Objects().header();
    // Columns no wider than the viewport mean that no right is hidden behind a horizontal scroll
    // bar.
    EXPECT_LE(header.length(), Objects().viewport()->width());
    const int lineHeight = Objects().fontMetrics().lineSpacing();
    for (int row = 0; row < Objects().topLevelItemCount(); ++row)
    {
        QTreeWidgetItem* item = Objects().topLevelItem(row);
        // The fewest lines the label can need: 250 pixels of text in a column of 100 give 250 /
        // 100 + 1 = 3. The row must be at least that high.
        const int lines = Objects().fontMetrics().horizontalAdvance(item->text(0)) / header.sectionSize(0) + 1;
        EXPECT_GE(Objects().visualItemRect(item).height(), lines * lineHeight) << FromQString(item->text(0));
    }
    EXPECT_TRUE(PageFitsAcross());
    ClickRow(deviceRow);
    // The right stored above must not show: the box is off and cannot be used, and the cells of
    // the row are empty.
    EXPECT_FALSE(test::Find(*m_dialog, "write").isEnabled());
    EXPECT_FALSE(test::Find<QCheckBox>(*m_dialog, "write").isChecked());
    for (int column = 1; column < Objects().columnCount(); ++column)
        EXPECT_EQ(Objects().topLevelItem(deviceRow)->text(column), QString()) << column;
    ClickRow(rowOf(GetPointLabel(button)));
    Click("write");
    Click("live");
    CheckTranslations("user-points");
    Select("Droits Utilisateurs");
    EXPECT_TRUE(user.HasRight(button.GetGUID(), Right::PtzWrite));
    EXPECT_TRUE(user.HasRight(button.GetGUID(), Right::LiveRead));
}

} // namespace

// On a site with many users the new one lies far below the tree's top, and the list it came from far above it once deleted: each
// is scrolled into view as it is selected.
TEST_F(SitePagesTest, TheTreeKeepsTheSelectedNodeInView)
{
    // Enough nodes to make the tree much longer than its viewport. Counting from 100 gives names
    // of equal length, so "user 130" has thirty users before it and twenty-nine after.
    for (int index = 0; index < 60; ++index)
        AddUser("user " + std::to_string(100 + index));
    for (int index = 0; index < 30; ++index)
        AddCamera("camera " + std::to_string(index));
    Open();
    const auto inView = [&] {
        // Pending layout and scrolling must be done before the position is measured. The rectangle
        // is relative to the viewport, so a negative top is above it, and it is empty for an item
        // that is not laid out.
        QApplication::processEvents();
        const QRect shown = Tree().visualItemRect(Tree().currentItem());
        return !shown.isEmpty() && shown.top() >= 0 && shown.bottom() < Tree().viewport()->height();
    };
    // The devices above are open, as an operator leaves them: the tree opens them again once the node is selected.
    Select("Périphériques");
    Tree().currentItem()->setExpanded(true);
    Select("Droits Utilisateurs");
    Tree().currentItem()->setExpanded(true);
    // Starts from the top, so the new user below is in view only if the tree scrolled to him.
    Tree().scrollToTop();
    Click("add");
    ASSERT_EQ(Selected(), "Nouvel utilisateur");
    EXPECT_TRUE(inView());

    Tree().scrollToBottom();
    Select("user 130");
    // Moves away from the list's own node, which is selected after the deletion and has to be
    // scrolled back to.
    Tree().scrollToBottom();
    m_screen.answers = {true};
    Click("delete");
    EXPECT_EQ(Selected(), "Droits Utilisateurs");
    EXPECT_TRUE(inView());
}
