/*
 * Drives the toolkit's form controls, property grid, object tree and desktop openers, then
 * compares what they hold, draw or report with fixed expectations. Controls are created through
 * the form under a name, and the support helpers find them again in the dialog by that name. Tests
 * that send keys or clicks show the dialog first, and set values from code beforehand where the
 * two sources must be told apart.
 */
#include "Toolkit/Form.h"
#include "Toolkit/Icons.h"
#include "Toolkit/QVDialog.h"
#include "Toolkit/QVPropertyGrid.h"
#include "Toolkit/QVTreeObject.h"
#include "Toolkit/Translation.h"
#include "support/App/TestApp.h"
#include "support/Windows/Windows.h"

#include <QScrollBar>
#include <QTest>
#include <gmock/gmock.h>

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

class Controls : public testing::Test
{
protected:
    // Order matters: members are built top down and destroyed bottom up, so the application exists
    // before the dialog, and the form goes before the dialog whose address it was given.
    TestApp app;
    Screen screen;
    CQVDialog dialog{"Mot de passe"};
    Form form{&dialog};
};

TEST_F(Controls, AnOpenWindowFollowsTheLanguageAndLeavesDataAlone)
{
    QLabel* label = form.AddLabel("Utilisateur :", "label");
    SetPlainText(form.AddValue("value"), "Nom");
    form.AddEdit("edit")->SetText("Nom");
    form.AddCombo("combo", {}, {"Oui", "Non"})->SelectValue(1);
    form.AddNameCombo("names", {})->AddItem("Oui");
    CQVListView* list = form.AddList("list", {"Adresse"});
    list->AddRow({"Nom"});
    QTabWidget* tabs = form.AddTabs("tabs");
    Form::AddTab(tabs, "Caméra").AddCheck("check", "Inconnu au tableau");
    // Reads the widgets anew on each call, so one lambda serves every language. Title, header and
    // tab come first, then the five named controls, joined by bars.
    const auto read = [&] {
        std::string texts = FromQString(dialog.windowTitle() + u'|' + list->headerItem()->text(0) + u'|' + tabs->tabText(0));
        for (const char* name : {"label", "value", "edit", "combo", "names"})
            texts += "|" + TextOf(dialog, name);
        return texts;
    };

    // Switched once before the window is shown and again while it is open, as both paths must
    // translate. "Nom" and the name combo's "Oui" are data and stay French throughout, while the
    // plain combo's "Non" becomes "No" and "Nein".
    SetLanguage("EN");
    dialog.show();
    EXPECT_EQ(read(), "Password|Address|Camera|User:|Nom|Nom|No|Oui");
    SetLanguage("DE");
    EXPECT_EQ(read(), "Passwort|Adresse|Kamera|Benutzer:|Nom|Nom|Nein|Oui");
    // The new source text is given in French while German is active, and the label must show its
    // German form at once. The later return to French therefore yields "Fermer", not the first
    // caption.
    SetFrenchText(label, "Fermer");
    EXPECT_EQ(TextOf(dialog, "label"), "Schließen");
    EXPECT_THAT(FindUntranslatedTexts(dialog), ElementsAre("Inconnu au tableau"));
    SetLanguage("FR");
    EXPECT_EQ(read(), "Mot de passe|Adresse|Caméra|Fermer|Nom|Nom|Non|Oui");
}

// Qt's own dialogs, as the file dialogs, speak the product's language, and English where Qt has no translation.
TEST_F(Controls, QtsOwnTextsFollowTheLanguage)
{
    const auto open = [] { return QCoreApplication::translate("QFileDialog", "&Open"); };
    SetLanguage("FR");
    const CQVQtTranslations qtTexts;
    EXPECT_EQ(open(), QStringLiteral("&Ouvrir"));
    SetLanguage("EN");
    // Polled, because the change need not be complete when SetLanguage returns. It is an ASSERT
    // because the German check below only looks for a text other than "&Open", which leftover
    // French would also satisfy.
    ASSERT_TRUE(RunUntil([&] { return open() == QStringLiteral("&Open"); }));
    SetLanguage("DE");
    EXPECT_TRUE(RunUntil([&] { return open() != QStringLiteral("&Open"); }));
}

TEST_F(Controls, ActionsRunForTheUserOnly)
{
    int actions = 0;
    const auto count = [&] { ++actions; };
    form.AddCheck("check", "Oui", count)->setChecked(true);
    form.AddEdit("edit", {}, count)->SetText("");
    form.AddCombo("combo", {}, {"Oui", "Non"}, count)->SelectValue(1);
    CQVButtonToogle* toggle = form.AddToggle("toggle", "Oui", count);
    int slid = 0;
    // The callback reads slider, which is assigned only once AddSlider returns, so it must not run
    // during that call.
    QSlider* slider = form.AddSlider("slider", {}, 0, 9, [&] { slid = slider->value(); });
    slider->setValue(4);
    dialog.show();
    // Neither number can be negative, so a zero sum proves that no callback has stored anything
    // yet.
    EXPECT_EQ(actions + slid, 0);

    Click(dialog, "check");
    Type(dialog, "edit", "é");
    // The combo stands on index 1, so Up has an entry to move to and the choice really changes.
    QTest::keyClick(&Find(dialog, "combo"), Qt::Key_Up);
    Click(dialog, "toggle");
    QTest::keyClick(slider, Qt::Key_Right);
    // One action each for check, edit, combo and toggle. The slider reports through slid instead,
    // going one step from 4 to 5.
    EXPECT_EQ(actions, 4);
    EXPECT_EQ(slid, 5);
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(Controls, AnEditKeepsToItsMode)
{
    using enum CQVEdit::Mode;
    CQVEdit* edit = form.AddEdit("edit");
    dialog.show();
    // One edit serves all rows, so each result also shows that nothing of the previous row
    // remains. In Signed, a minus typed after "1" moves to the front and a second one changes
    // nothing. In Decimal, a dot becomes a comma, further separators are dropped, and plus removes
    // the minus.
    for (const auto& [mode, typed, expected] : {std::tuple{Any, "a-1.", "a-1."},
                                                {Digits, "-1a2,", "12"},
                                                {Signed, "1-2-,", "-12"},
                                                {Decimal, "12.5,.-", "-12,5"},
                                                {Decimal, "-1,5++", "1,5"}})
    {
        edit->SetMode(mode);
        Type(dialog, "edit", typed);
        EXPECT_EQ(edit->GetText(), expected) << typed;
    }
}

TEST_F(Controls, AppendingFollowsTheEndOnlyWhenTheOperatorIsThere)
{
    auto* view = form.Add<CQVMultiLineEdit>("view", {});
    dialog.show();
    QScrollBar& bar = *view->verticalScrollBar();
    for (int line = 0; line < 100; ++line)
        view->AppendText("line\r\n");
    // Each "\r\n" counts as one break, so 100 lines leave an empty block 101 at the end.
    EXPECT_EQ(view->blockCount(), 101);
    EXPECT_TRUE(bar.value() > 0 && bar.value() == bar.maximum());

    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    bar.setValue(10);
    view->AppendText("more\r\n");
    EXPECT_EQ(bar.value(), 10);
    // Shift+Up from the empty last block selects "line" and its paragraph separator, five
    // characters. Appending must keep both this selection and the scroll position.
    EXPECT_EQ(view->textCursor().selectedText().size(), 5);
}

TEST_F(Controls, AGaugeLiesOverItsSecondMarker)
{
    CQVProgressCtrl gauge;
    gauge.setFixedSize(200, 20);
    gauge.SetColors(Qt::blue, Qt::green);
    gauge.SetShowSecond(true);
    gauge.SetSecondPos(80);
    gauge.SetPos(150);
    // SetPos returns the previous position, and 150 was held at 100.
    EXPECT_EQ(gauge.SetPos(30), 100);
    const QImage picture = Screenshot(gauge, "gauge");
    // At 200 pixels wide, position 30 ends at 60 and the second marker's 80 at 160. The samples
    // sit five pixels inside or outside those edges.
    EXPECT_THAT((std::array{picture.pixelColor(55, 10), picture.pixelColor(155, 10), picture.pixelColor(165, 10)}),
                ElementsAre(QColor(Qt::blue), QColor(Qt::green), QColor(Qt::white)));
}

TEST_F(Controls, ThePropertyGridTakesTheOperatorsChanges)
{
    auto* grid = form.Add<CQVPropertyGrid>("grid", {});
    grid->SetLeftColumnWidth(150);
    auto* group = grid->Add<CQVGroupProperty>("Groupe");
    auto* box = group->Add<CQVCheckBoxProperty>("Case", false);
    auto* edit = group->Add<CQVEditProperty>("Texte", "a", true);
    auto* combo = group->Add<CQVComboBoxProperty>("Liste", "absent");
    auto* bar = group->Add<CQVProgressCtrl2Property>("Barre", true, MakeColor(10, 36, 106), MakeColor(128, 128, 128));
    bar->SetPos(30);
    bar->SetSecondPos(80);
    // A repeated text is refused even with different data, so "un" keeps 11.
    EXPECT_TRUE(combo->AddOption("un", 11) && combo->AddOption("deux", 22, GetIcon("camera"), 1) && !combo->AddOption("un", 33));
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    dialog.resize(400, 200);
    dialog.show();

    // Takes the height from the item's laid-out row, so it needs the shown grid. With a left
    // column of 150, x = 200 falls in the value column.
    const auto at = [&](QTreeWidgetItem* item, int x) { return QPoint(x, grid->visualItemRect(item).center().y()); };
    const QPoint onBox = at(box, grid->visualItemRect(box).left() + 10);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onBox);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, onBox);
    EXPECT_TRUE(box->IsChecked());
    QTest::keyClick(grid, Qt::Key_Space);
    // The box is back at its initial false yet counts as modified, so the flag is no comparison
    // with the starting value.
    EXPECT_TRUE(!box->IsChecked() && box->IsModified());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at(box, 200));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at(box, 200));
    EXPECT_TRUE(box->IsChecked());

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at(combo, 200));
    // The click on the value opens an editor inside the grid, which is what findChild picks up.
    // End chooses the last option, "deux", whose data is 22.
    QTest::keyClick(grid->findChild<QComboBox*>(), Qt::Key_End);
    EXPECT_EQ(combo->GetItemData(combo->GetSelectedIndex()), 22);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at(edit, 200));
    QTest::keyClicks(grid->findChild<QLineEdit*>(), QStringLiteral("bc"));
    // Ends the editing before the value is read. The typed "bc" replaces the initial "a" rather
    // than extending it.
    grid->EndEdit();
    EXPECT_EQ(edit->GetValue(), "bc");
    Screenshot(dialog, "property-grid");
}

// Writes each child as its text followed by its own children in brackets, recursively, so a leaf
// reads "S()".
std::string Outline(const QTreeWidgetItem& parent)
{
    std::string text;
    for (int i = 0; i < parent.childCount(); ++i)
        text += FromQString(parent.child(i)->text(0)) + "(" + Outline(*parent.child(i)) + ")";
    return text;
}

TEST_F(Controls, TheObjectTreeShowsWhatFitsThePatternAndReusesItsNodes)
{
    CQVObject speaker;
    CQVTreeObject root;
    const auto build = [&](std::string_view name) {
        root.Reset();
        CQVTreeObject* device = root.GetOrCreateChild("listperiph", "L")->GetOrCreateChild("periph.camera", "C");
        device->GetOrCreateChild("speaker.sip", "sip");
        return device->GetOrCreateChild("speaker.normal", name, &speaker);
    };
    const CQVTreeObject* node = build("before");
    // After Reset, the same path and type give back the same node under its new name, so pointers
    // held to it stay usable.
    EXPECT_EQ(build("S"), node);

    CQVTreeObjectManager manager;
    AddNodeIcons(manager);
    manager.AddRoot(root, true);
    QTreeWidget control;
    // Pattern entries match the start of a type regardless of case: "SPEAKER" takes both speakers.
    // Nodes that no entry takes are left out and their children move up, as with C in the first
    // row. In the second, speaker.normal stands before periph, and S comes out beside C instead of
    // under it.
    for (const auto& [pattern, expected] : {std::pair{"listperiph;SPEAKER", "L(sip()S())"},
                                            {"parent;speaker.normal;Parent;periph;speaker.sip;", "S()C(sip())"},
                                            {"speaker.;parent;periph;speaker.normal;", "C(S())"}})
    {
        manager.FillTree(control, pattern, node);
        EXPECT_EQ(Outline(*control.invisibleRootItem()), expected);
        EXPECT_EQ(CQVTreeObjectManager::GetNode(control.currentItem()), node);
    }
    EXPECT_FALSE(control.currentItem()->icon(0).isNull());
    EXPECT_TRUE(manager.GetIcon("speaker").isNull());
    // The outlines start at the root's children, so the root has no item to select.
    EXPECT_FALSE(CQVTreeObjectManager::SelectObject(control, &root));
}

TEST_F(Controls, OnlyWebAddressesAndFoldersReachTheDesktop)
{
    const TempDir folder;
    WriteFile(folder.Path("run.sh"), "");
    EXPECT_FALSE(OpenFolder(nullptr, folder.Path("run.sh")) || OpenWebAddress("file://" + folder.Path("run.sh")));
    EXPECT_TRUE(OpenFolder(nullptr, folder.MakeDirectory("a #b")));
    // The single entry shows that neither refused call reached the desktop. The "#" must be
    // encoded, since in a URL it would begin a fragment and cut the path short.
    EXPECT_THAT(screen.opened, ElementsAre("file://" + folder.Path("a%20%23b")));
    EXPECT_THAT(screen.TakeMessages(), IsEmpty());
}

TEST_F(Controls, AFolderThatTheDesktopCannotOpenIsNamedToTheOperator)
{
    const TempDir folder;
    screen.desktopOpens = false;
    EXPECT_FALSE(OpenFolder(nullptr, folder.MakeDirectory("data")));
    // The message names the plain path, not the encoded URL handed to the desktop.
    EXPECT_THAT(screen.TakeMessages(), ElementsAre("Le bureau ne peut pas ouvrir ce dossier :\n" + folder.Path("data")));
}

} // namespace
