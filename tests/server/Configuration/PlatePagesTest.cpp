/*
 * Drives the plate pages of the configuration dialog as a user would and compares what the page
 * shows with what the application's objects hold. Its first test needs no dialog: it checks how
 * plate files are split, decoded and written. The others go through the PlatePages fixture, which
 * opens the dialog with the advanced pages shown. Paths for file questions are queued in
 * m_screen.paths before the click that asks for them, and messages are taken from m_screen
 * afterwards. The last test goes past the dialog and runs a scenario on plates put into its
 * reader's output.
 */
#include "Pages/Plates/PlatePages.h"
#include "Analyse/QVBubbleFilterAnalysePlaque.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "DialogFixture.h"
#include "PageShots.h"
#include "Site/QVPlaque.h"

#include <QListWidget>
#include <QTest>
#include <fstream>

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// Reading splits, trims and decodes, but neither changes case nor drops repeats: ab1 and AB1 both
// come out here. Those two steps belong to the list, as the import further down shows.
TEST(PlateFile, ReadsEveryPartingAndEitherEncoding)
{
    EXPECT_THAT(ReadPlateFile("ab1;ab2\r\n\r\nAB1,ab3"), ElementsAre("ab1", "ab2", "AB1", "ab3"));
    // Line feed, semicolon, carriage return, tab and comma all part plates. Pieces that are empty
    // or blank give nothing, so the run between X and CD-2 adds no entry.
    EXPECT_THAT(ReadPlateFile(" AB1 \n;;\rX\t, \t,CD-2"), ElementsAre("AB1", "X", "CD-2"));
    EXPECT_THAT(ReadPlateFile("\xEF\xBB\xBF"
                              "\xC3\xA9t\xC3\xA9\r\n"),
                ElementsAre("\xE9t\xE9"));                             // UTF-8, marked
    // The same two bytes would also be two letters in Windows-1252. Being valid UTF-8 decides it,
    // even without a mark at the start.
    EXPECT_THAT(ReadPlateFile("\xC3\xA9"), ElementsAre("\xE9"));       // UTF-8
    // E9 would open a longer UTF-8 sequence, but a plain t follows, so the bytes are not UTF-8 and
    // are taken as they stand.
    EXPECT_THAT(ReadPlateFile("\xE9t\xE9"), ElementsAre("\xE9t\xE9")); // Windows-1252
    EXPECT_THAT(ReadPlateFile(""), IsEmpty());
    // The last plate gets its line end too, and the accented letter is written as its single
    // Windows-1252 byte, without a mark.
    EXPECT_EQ(WritePlateFile({"ZZ1", "\xC9"}), "ZZ1\r\n\xC9\r\n");
}

class PlatePages : public DialogFixture
{
protected:
    void OpenAdvanced()
    {
        Open();
        m_dialog->SetShowAdvanced(true);
    }

    // Reads the rows of the widget from top to bottom, not the CQVPlaque behind it, so that a test
    // can tell the order shown from the order stored.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> plates;
        const auto& list = Find<QListWidget>(*m_dialog, "plates");
        for (int row = 0; row < list.count(); ++row)
            plates.push_back(FromQString(list.item(row)->text()));
        return plates;
    }

    std::string WriteFile(const std::string& name, std::string_view bytes)
    {
        const std::string path = m_folder.Path(name);
        // Binary mode keeps line ends and marks byte for byte. The temporary stream closes at the
        // end of the statement, so the file is complete before its path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Gives an empty string when the file cannot be opened, so a missing export shows up as a
    // mismatch.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
};

// One list passes through typing, export, import, two failures and removal; each part starts from
// the plates that the one before it left.
TEST_F(PlatePages, PlatesAreTypedImportedAndExported)
{
    OpenAdvanced();
    Select("Plaques");
    Click("add");
    CQVPlaque& list = *m_app.GetPlaqueList().GetAt(0);
    EXPECT_EQ(list.GetName(), "Nouvelle liste");
    Type("name", "Personnel");
    // Typed plates are trimmed as imported ones are. Each button is usable only while it has a plate to act on: blanks alone make
    // none, and nothing is chosen to remove.
    const auto usable = [&](std::string_view button) { return Find(*m_dialog, button).isEnabled(); };
    EXPECT_FALSE(usable("addPlate"));
    // Four entries make three plates: zz1 becomes ZZ1, and "Zz1 " is the same plate once trimmed
    // and put in capitals. The button goes off after the repeat as well.
    for (const std::string_view plate : {"zz1", "  aa1 ", "Zz1 ", "é-2"})
    {
        Type("plate", plate);
        Click("addPlate");
        EXPECT_FALSE(usable("addPlate"));
    }
    Type("plate", " \t ");
    EXPECT_FALSE(usable("addPlate"));
    EXPECT_FALSE(usable("removePlate"));
    EXPECT_EQ(list.GetName(), "Personnel");
    // The list keeps the order of typing, while the widget checked next sorts its rows.
    EXPECT_THAT(list.GetPlates(), ElementsAre("ZZ1", "AA1", "\xC9-2"));
    EXPECT_THAT(Shown(), ElementsAre("AA1", "ZZ1", "\xC9-2"));
    EXPECT_EQ(TextOf(*m_dialog, "count"), "3");
    CheckShots(*m_dialog, "plate-list");
    // CheckShots ends in German, and the messages expected below are French.
    SetLanguage("FR");

    m_screen.paths.push_back(m_folder.Path("plates.txt"));
    Click("export");
    // The export follows the stored order, ZZ1 first, not the sorted order on the page.
    EXPECT_EQ(ReadFile(m_folder.Path("plates.txt")), "ZZ1\r\nAA1\r\n\xC9-2\r\n");

    // The literal is cut after BF and A9 because the letters a and b that follow are hexadecimal
    // digits and would be read as part of the escape.
    m_screen.paths.push_back(WriteFile("import.txt", "\xEF\xBB\xBF"
                                                     "ab1;ab2\n\nAB1,\xC3\xA9"
                                                     "b3"));
    Click("import");
    // An import replaces the plates: ZZ1, AA1 and the third are gone. The five pieces ab1, ab2, an
    // empty one, AB1 and the accented one leave three plates, as AB1 repeats ab1.
    EXPECT_THAT(list.GetPlates(), ElementsAre("AB1", "AB2",
                                              "\xC9"
                                              "B3"));
    EXPECT_EQ(TextOf(*m_dialog, "count"), "3");

    // A file that cannot be read changes nothing, and says so.
    m_screen.paths.push_back(m_folder.Path("missing.txt"));
    Click("import");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Impossible d'ouvrir le fichier."));
    EXPECT_THAT(list.GetPlates(), ElementsAre("AB1", "AB2",
                                              "\xC9"
                                              "B3"));
    m_screen.paths.push_back(m_folder.Path("no/such/folder/plates.txt"));
    Click("export");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Impossible de créer le fichier."));

    // Return in the plate's field adds it and leaves the dialog open.
    QApplication::setActiveWindow(m_dialog.get());
    test::Find(*m_dialog, "plate").setFocus();
    Type("plate", "rt-5");
    QTest::keyClick(&test::Find(*m_dialog, "plate"), Qt::Key_Return);
    QApplication::processEvents();
    // Return can press a dialog's default button, which is why the dialog is checked to be still
    // open.
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_THAT(Shown(), testing::Contains("RT-5"));
    test::Find<QListWidget>(*m_dialog, "plates")
        .setCurrentItem(test::Find<QListWidget>(*m_dialog, "plates").findItems(QStringLiteral("RT-5"), Qt::MatchExactly).front());
    Click("removePlate");
    // Removing the chosen row leaves no row chosen, so there is nothing more to remove until one
    // is picked.
    EXPECT_FALSE(usable("removePlate"));

    // The count follows what is removed and added.
    test::Find<QListWidget>(*m_dialog, "plates").setCurrentRow(0);
    Click("removePlate");
    EXPECT_EQ(TextOf(*m_dialog, "count"), "2");
    // AB1 was the first row and has just been removed, so typing it again is no repeat and the
    // count goes from 2 back to 3.
    Type("plate", "ab1");
    Click("addPlate");
    EXPECT_EQ(TextOf(*m_dialog, "count"), "3");

    Type("name", "");
    Select("Plaques");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide."));
    // The refused empty name has not reached the list.
    EXPECT_EQ(list.GetName(), "Personnel");
}

// A list or a scenario that nothing can ever feed says so, and why, until the reader is there and chosen.
TEST_F(PlatePages, TheListsAndScenariosSayWhenNoPlateCanReachThem)
{
    CQVListBubbleFilterAnalyse& filters = m_app.GetAnalyseFilterList();
    CQVBubbleFilterAnalysePlaque& scenario =
        dynamic_cast<CQVBubbleFilterAnalysePlaque&>(*filters.CreateByType(AnalyseType::PlateScenario));
    scenario.SetName("Barrière");
    CQVPlaque& staff = *m_app.GetPlaqueList().AddNew();
    staff.SetName("Personnel");
    OpenAdvanced();
    // An empty string stands for a hidden notice, so one comparison covers both its text and its
    // absence.
    const auto said = [&] { return IsShown("missingReader") ? TextOf(*m_dialog, "missingReader") : std::string(); };
    Select("Personnel");
    EXPECT_THAT(said(), testing::StartsWith("Aucun lecteur de plaques n'est configuré"));
    Select("Barrière");
    EXPECT_THAT(said(), testing::StartsWith("Aucun lecteur de plaques n'est configuré"));
    CheckShots(*m_dialog, "plate-scenario-no-reader");
    SetLanguage("FR");

    filters.CreateByType(AnalyseType::Absys)->SetName("Entrée");
    // The filter was made behind the dialog's back; the tree is rebuilt to take it in.
    m_dialog->RebuildTree();
    Select("Barrière");
    EXPECT_EQ(said(), "Aucun filtre d'analyse n'est choisi : ce scénario ne reçoit aucune plaque.");
    Choose(*m_dialog, "reader", "Entrée");
    EXPECT_EQ(said(), "");
    Select("Personnel");
    // A reader is now chosen, but the scenario does not name this list yet, so the reason given
    // changes.
    EXPECT_EQ(said(), "Aucun scénario n'utilise cette liste : ses plaques ne déclenchent rien.");
    scenario.AddPlateList(staff);
    // The list was added to the scenario directly, so the page is left and entered again to make
    // it look afresh.
    Select("Barrière");
    Select("Personnel");
    EXPECT_EQ(said(), "");
}

TEST_F(PlatePages, AScenarioChecksItsReadersPlatesAgainstTheChosenLists)
{
    CQVListBubbleFilterAnalyse& filters = m_app.GetAnalyseFilterList();
    CQVBubbleFilterAnalyseBasic& reader = *filters.CreateByType(AnalyseType::Absys);
    reader.SetName("Entrée");
    filters.CreateByType(AnalyseType::VideoAlert)->SetName("Alerte");
    CQVPlaque& staff = *m_app.GetPlaqueList().AddNew();
    staff.SetName("Personnel");
    staff.AddPlate("AB-1");
    m_app.GetPlaqueList().AddNew()->SetName("Visiteurs");
    OpenAdvanced();

    Select("Scénarios");
    Click("add");
    auto& scenario = dynamic_cast<CQVBubbleFilterAnalysePlaque&>(*filters.GetAt(filters.GetSize() - 1));
    EXPECT_EQ(scenario.GetName(), "Nouveau scénario");
    const auto& readers = Find<QComboBox>(*m_dialog, "reader");
    // The second entry is the Absys filter. The video alert filter is not offered, as it reads no
    // plates.
    ASSERT_EQ(readers.count(), 2);
    EXPECT_EQ(FromQString(readers.itemText(1)), "Entrée");
    Choose(*m_dialog, "reader", "Entrée");
    auto& lists = Find<QListWidget>(*m_dialog, "lists");
    lists.item(0)->setCheckState(Qt::Checked);
    CheckShots(*m_dialog, "plate-scenario");
    SetLanguage("FR");
    Select("Scénarios");
    EXPECT_EQ(scenario.GetStreamGUID(), reader.GetGUID());
    EXPECT_THAT(scenario.GetPlateLists(), ElementsAre(&staff));

    // Links the scenario to the reader whose GUID the page stored. It comes before the first
    // check, which relies on plates put into the reader's output reaching the scenario.
    filters.BindPlateReaders();
    // Puts one plate into the reader's output, runs one step by hand and joins the type names of
    // the points that are on. An exact match therefore also proves that no other point is on, nor
    // one left from the check before.
    const auto check = [&](std::string_view plate) {
        CQVBubblePlate read;
        read.SetPlate(plate, 90, {});
        reader.GetOutput(CQVBubbleFilterAnalyseBasic::kRecordOutput)->Add(read);
        scenario.ThreadStep();
        std::string pulses;
        // GetIO ends the walk by giving null past the last point.
        for (int index = 0; CQVInputLogic* point = scenario.GetIO(index); ++index)
        {
            point->ReadIn();
            pulses += point->GetValue() ? point->GetTypeName() : "";
            point->WriteOut();
        }
        return pulses;
    };
    // Stored as AB-1 and read as ab-1: case makes no difference.
    EXPECT_EQ(check("ab-1"), "plate.recognized");
    EXPECT_EQ(check("ZZ-9"), "plate.unrecognized");
}

} // namespace
