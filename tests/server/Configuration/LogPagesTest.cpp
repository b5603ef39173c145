#include "App/QVAppStatus.h"
#include "App/QVFilterLogServer.h"
#include "DialogFixture.h"
#include "Export/QVBubbleExportManager.h"
#include "Toolkit/QVPropertyGrid.h"
#include "platform/Disks.h"
#include "platform/Traffic.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

class LogPagesTest : public DialogFixture
{
protected:
    void OpenRunning(std::string_view node)
    {
        AddCamera("Entrée");
        m_app.RefreshAll();
        ASSERT_EQ(m_app.StartServer().error, ServerError::None);
        Open();
        Select(node);
    }

    QTreeWidget& List(std::string_view name) const { return test::Find<QTreeWidget>(*m_dialog, name); }
    bool IsEnabled(std::string_view name) const { return test::Find(*m_dialog, name).isEnabled(); }

    std::vector<std::string> Column(std::string_view name, int column) const
    {
        std::vector<std::string> texts;
        for (QTreeWidgetItemIterator row(&List(name)); *row; ++row)
            texts.push_back(FromQString((*row)->text(column)));
        return texts;
    }

    void CheckTranslations(const std::string& picture)
    {
        EXPECT_THAT(test::FindUntranslatedTexts(*m_dialog), IsEmpty());
        test::Screenshot(*m_dialog, picture + "-fr");
        test::SetLanguage("EN");
        test::Screenshot(*m_dialog, picture + "-en");
    }
};

TEST_F(LogPagesTest, TheJournalIsPagedWithOneRowOfOverlap)
{
    for (int index = 0; index < 450; ++index)
    {
        m_app.AppLog({}, "TEST", {}, {}, std::to_string(index));
        // Pages are cut by time, so records that share an instant would widen the overlap.
        for (const uint64_t stamp = GetCurrentFileTime(); GetCurrentFileTime() == stamp;)
            std::this_thread::yield();
    }
    Open();
    Select("Historique système");
    const auto newest = Column("records", 1);
    ASSERT_EQ(newest.size(), 200U);
    EXPECT_EQ(newest.front(), "Consultation du fichier LOG");
    Click("previous");
    EXPECT_EQ(Column("records", 1).front(), newest.back());
    Click("next");
    Click("next");
    EXPECT_EQ(Column("records", 1), newest);

    m_screen.paths = {m_folder.Path("journal.csv"), m_folder.Path("storage")};
    Click("exportCsv");
    Click("exportCsv");
    EXPECT_THAT(m_screen.messages, ElementsAre("Exportation effectuée !", "Un problème a été rencontré lors de l'exportation !"));
    CheckTranslations("journal");
}

TEST_F(LogPagesTest, TheAuditLogNeedsTheServer)
{
    Open();
    Select("Historique");
    EXPECT_THAT(Column("entries", 1), ElementsAre("Le serveur doit être démarré pour consulter l'historique."));
    EXPECT_FALSE(IsEnabled("exportCsv"));
}

TEST_F(LogPagesTest, TheAuditLogIsFilteredAndExportedWithItsQuotesDoubled)
{
    OpenRunning("Historique");
    const auto waitForRows = [this](size_t count) {
        return test::RunUntil([&] {
            if (Column("entries", 1).size() == count)
                return true;
            Click("applyFilter");
            QTest::qWait(100);
            return false;
        });
    };
    for (const char* text : {"peer one", "Peer other", "peer \";\"two"})
        m_app.GetFilterLogServer().AddLog(0, text);
    Type("filter", "peer");
    Click("applyFilter");
    ASSERT_TRUE(waitForRows(2));
    EXPECT_THAT(Column("entries", 1), ElementsAre("peer \";\"two", "peer one"));

    // The list writes the milliseconds as the language does; the file keeps one form in every language.
    auto times = Column("entries", 0);
    for (std::string& time : times)
        std::ranges::replace(time, ',', '.');
    const auto exportDay = [this] {
        m_screen.paths = {m_folder.Path("day.csv")};
        Click("exportCsv");
        std::ifstream file(m_folder.Path("day.csv"));
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string header = "\"Date\";\"Log\"\r\n";
    Type("filter", "not applied");
    EXPECT_EQ(exportDay(), header + '"' + times[1] + "\";\"peer one\";\r\n\"" + times[0] + "\";\"peer \"\";\"\"two\";\r\n");
    CheckTranslations("audit");
    Click("previous");
    EXPECT_EQ(exportDay(), header);
}

// The lines are stored in English, for whoever reads the record, and shown in the window's language; a name may hold quotes and
// words of the line's own.
TEST_F(LogPagesTest, TheAuditLogSpeaksTheWindowsLanguage)
{
    OpenRunning("Historique");
    CQVFilterLogServer& log = m_app.GetFilterLogServer();
    log.AuditLog(AuditEvent::StreamStopped, {"SIP0 out"});
    log.AuditLog(AuditEvent::UserStartStream, {"ann", "SIP0 'hall' stopped", "", 42});
    log.AuditLog(AuditEvent::UserWriteIO, {"ann", "SIP0 door", 1});
    log.AddLog(0, "SIP0 a line of no event");
    const auto shows = [this](const std::vector<std::string>& lines) {
        return test::RunUntil([&] {
            if (Column("entries", 1).size() == lines.size())
                return true;
            Type("filter", "SIP0");
            Click("applyFilter");
            QTest::qWait(100);
            return false;
        });
    };
    const std::vector<std::string> french = {
        "SIP0 a line of no event", "L'utilisateur réseau 'ann' écrit '1' sur l'E/S 'SIP0 door'",
        "L'utilisateur réseau 'ann' démarre le flux 'SIP0 'hall' stopped' à partir du ", "Flux 'SIP0 out' arrêté"};
    ASSERT_TRUE(shows(french));
    std::vector<std::string> shown = Column("entries", 1);
    shown[2].resize(french[2].size()); // the time follows
    EXPECT_EQ(shown, french);
    test::SetLanguage("EN");
    Click("applyFilter");
    EXPECT_TRUE(test::RunUntil([&] {
        const std::vector<std::string> english = Column("entries", 1);
        return english.size() == 4 && english[3] == "Stream 'SIP0 out' stopped" &&
               english[1] == "Network user 'ann' writes '1' to i/o 'SIP0 door'";
    })) << testing::PrintToString(Column("entries", 1));
}

// An export of an earlier run whose description is damaged is shown with a write fault, as a damaged video export is, and can
// be deleted. The camera has recorded nothing, so the new export ends saying so rather than as finished.
TEST_F(LogPagesTest, AnExportIsStartedFollowedAndDeleted)
{
    const std::string damaged = m_app.GetSettings().storagePath + "/export/cut.csv";
    std::filesystem::create_directories(m_app.GetSettings().storagePath + "/export");
    test::WriteFile(damaged, "#<exportation");
    OpenRunning("Exportations");
    ASSERT_THAT(Column("streams", 2), testing::Contains("Entrée"));
    Type("name", "Nuit");
    EXPECT_FALSE(IsEnabled("startExport"));
    List("streams").topLevelItem(0)->setCheckState(0, Qt::Checked);
    Click("startExport");
    ASSERT_TRUE(test::RunUntil([this] {
        return Column("jobs", 1) == std::vector<std::string>{"Erreur d'écriture (29) !", "Rien d'enregistré sur la période"};
    }));
    EXPECT_THAT(Column("jobs", 0), ElementsAre("cut.csv", "Nuit"));
    EXPECT_THAT(Column("jobs", 3), testing::Contains(damaged));
    EXPECT_FALSE(IsEnabled("deleteExport"));
    // No state is cut short.
    const QTreeWidget& jobs = List("jobs");
    for (int row = 0; row < jobs.topLevelItemCount(); ++row)
        EXPECT_GT(jobs.columnWidth(1), jobs.fontMetrics().horizontalAdvance(jobs.topLevelItem(row)->text(1)));
    CheckTranslations("exports");

    List("jobs").setCurrentItem(List("jobs").topLevelItem(1));
    m_screen.answers = {false, true, true};
    Click("deleteExport");
    EXPECT_THAT(Column("jobs", 0), ElementsAre("cut.csv", "Nuit"));
    Click("deleteExport");
    EXPECT_THAT(Column("jobs", 0), ElementsAre("cut.csv"));
    List("jobs").setCurrentItem(List("jobs").topLevelItem(0));
    Click("deleteExport");
    EXPECT_THAT(Column("jobs", 0), IsEmpty());
    EXPECT_THAT(m_app.GetExportManager().ListExports(m_app.GetRootUser()), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(damaged));
}

TEST_F(LogPagesTest, StatisticsFollowTheCollector)
{
    // As df says, and as the wizard says: of 1000 bytes, 100 for the administrator only and 450 free for anyone, 50 % are used.
    const platform::TestDisk disk(platform::NativeString(m_app.GetSettings().storagePath), platform::DiskSpace{1000, 450, 100});
    OpenRunning("Statistiques");
    const QTreeWidgetItem* memory = List("statistics").topLevelItem(0)->child(3);
    EXPECT_FALSE(memory->isExpanded());
    EXPECT_TRUE(test::RunUntil([&] { return FromQString(memory->child(1)->text(1)) != "0 o"; }));

    // The share of the link and the product's own streams are told apart.
    const QTreeWidgetItem* network = List("statistics").topLevelItem(1);
    std::vector<std::string> rows;
    for (int index = 0; index < network->childCount(); ++index)
        rows.push_back(FromQString(network->child(index)->text(0)));
    EXPECT_THAT(
        rows, testing::ElementsAre("Charge du réseau en entrée", "Débit entrant", "Charge du réseau en sortie", "Débit sortant"));

    // The label of a disk's gauge gives the space used on it, as its bar shows it.
    ASSERT_TRUE(test::RunUntil([&] { return !m_app.GetAppStatus().GetDisks().empty(); }));
    Select("Historique système");
    Select("Statistiques");
    const auto* used = dynamic_cast<const CQVProgressCtrl2Property*>(List("statistics").topLevelItem(2)->child(0));
    ASSERT_TRUE(used);
    EXPECT_TRUE(test::RunUntil([&] { return FromQString(used->GetText()) == "50%"; })) << FromQString(used->GetText());

    // A bar too short to see says what it stands for, and the empty S.M.A.R.T. box says why it is empty.
    const auto* virtualMemory = dynamic_cast<const CQVProgressCtrl2Property*>(List("statistics").topLevelItem(0)->child(2));
    ASSERT_TRUE(virtualMemory);
    EXPECT_TRUE(test::RunUntil([&] {
        return std::regex_match(FromQString(virtualMemory->GetText()),
                                std::regex("[0-9]+% \\([0-9]+ [KMG]?o / [0-9]+ [KMG]?o\\)"));
    })) << FromQString(virtualMemory->GetText());
    EXPECT_THAT(test::TextOf(*m_dialog, "smartNote"), testing::HasSubstr("le moniteur d'application"));
    CheckTranslations("statistics");
}

TEST(TrafficTotals, AddUpEveryAdapterButTheLoopback)
{
    const auto totals = platform::ParseTrafficTotals("Inter-| Receive | Transmit\n face |bytes packets\n"
                                                     "    lo: 7 1 0 0 0 0 0 0 7 1\n"
                                                     "  eth0:5000000000 1 0 0 0 0 0 0 20 1\n"
                                                     " wlan0: 1 1 0 0 0 0 0 0 3 1\n");
    EXPECT_EQ(totals.receivedBytes, 5'000'000'001U);
    EXPECT_EQ(totals.sentBytes, 23U);
}

} // namespace
