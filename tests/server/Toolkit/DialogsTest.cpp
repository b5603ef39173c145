/*
 * Drives the toolkit's dialogs as a user would and checks what they return, show and leave on
 * disk. A Screen is given answers and paths in advance and collects the messages and opened
 * folders that the tests compare. The update tests add a local HTTP service on a second thread,
 * which must be started before the dialog that connects to it. Handlers for modal dialogs are
 * likewise registered before the call that opens them. The debug window and Qt's file dialog are
 * shown without being run modally, so those tests wait for their contents to arrive.
 */
#include "Dialogs/QVDialDebug.h"
#include "Dialogs/QVDialPassword.h"
#include "Dialogs/QVDialUpdate.h"
#include "Network/Protocols/HTTP/QVAppUpdater.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/Translation.h"
#include "support/App/TestApp.h"
#include "support/TcpPeer.h"
#include "support/Windows/Windows.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <future>
#include <gmock/gmock.h>

using namespace test;
using namespace testing;

namespace
{

// The thread started by Serve uses the listener through this fixture. A test therefore keeps the
// future in a local variable, which is destroyed, and its thread waited for, before the fixture's
// members go.
class Dialogs : public Test
{
protected:
    // Plays the update service. Of the four bytes of the download it sends `sent`; the result keeps that connection open.
    std::future<TcpPeer> Serve(int status, std::optional<std::string> sent = {})
    {
        const std::string host = "127.0.0.1:" + std::to_string(service.Port());
        app.WriteSetup("[Update]\nHost=" + host + "\n");
        // The locals are copied because Serve returns while the thread still waits in Accept. A
        // future from std::async waits for its thread when it is destroyed, so a caller that
        // dropped the result would block there, before any dialog could connect.
        return std::async(std::launch::async, [=, this] {
            const auto answer = [&](size_t length, const std::string& body) {
                TcpPeer peer = service.Accept();
                peer.ReceiveHeader();
                // The announced length is separate from the body: with 4 announced and 2 sent, the
                // client goes on waiting for the rest.
                peer.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body);
                return peer;
            };
            const std::string offer = "STATUT=" + std::to_string(status) + "&LINK=http://" + host + "/new.zip";
            // The returned peer is dropped at the end of this statement, which closes the first
            // connection; the download is served on a second one.
            answer(offer.size(), offer);
            return sent ? answer(4, *sent) : TcpPeer();
        });
    }

    void RunUpdate(bool silent)
    {
        CQVDialUpdate dialog(updater);
        dialog.SetSilent(silent);
        dialog.Run();
    }

    TestApp app;
    Screen screen;
    test::TempDir folder;
    const std::string file = folder.Path("new.zip");
    TcpListener service;
    CQVAppUpdater updater;
};

TEST_F(Dialogs, ThePasswordPromptGivesOneTry)
{
    EXPECT_TRUE(CQVDialPassword::Ask(nullptr, ""));
    // The two entries differ in the case of one letter, and the wrong one comes second: the
    // comparison must respect case, and one refusal must end the call with false.
    for (const std::string typed : {"Sésame", "sésame"})
    {
        OnNextDialog([&](QWidget& prompt) {
            Type(prompt, "password", typed);
            Screenshot(prompt, "password");
            QTest::keyClick(&Find(prompt, "password"), Qt::Key_Return);
        });
        EXPECT_EQ(CQVDialPassword::Ask(nullptr, "Sésame"), typed == "Sésame");
    }
    EXPECT_THAT(screen.messages, ElementsAre("Le mot de passe est invalide."));

    // Cancel gives up even with the right password typed, and says nothing.
    OnNextDialog([](QWidget& prompt) {
        Type(prompt, "password", "Sésame");
        Click(prompt, "cancel");
    });
    EXPECT_FALSE(CQVDialPassword::Ask(nullptr, "Sésame"));
    // The list was read above without being emptied, so it still holds the earlier refusal. A
    // single element shows that the cancel added nothing.
    EXPECT_THAT(screen.TakeMessages(), ElementsAre("Le mot de passe est invalide."));
}

TEST_F(Dialogs, OnlyAManualCheckReportsThatThereIsNoUpdate)
{
    // Messages pile up over all five runs and are compared once at the end. Two runs are silent
    // and must add nothing; the three others give one message each, in the order in which they
    // ran.
    RunUpdate(true);
    RunUpdate(false); // no host is set
    app.WriteSetup("[Update]\nHost=127.0.0.1:" + std::to_string(test::FreePort()) + "\n");
    RunUpdate(false); // nobody answers
    for (const bool silent : {true, false})
    {
        // Declared inside the loop, so that each service thread has finished before the next one
        // accepts on the same listener.
        const auto served = Serve(2);
        RunUpdate(silent);
    }
    EXPECT_THAT(screen.messages,
                ElementsAre("Aucun serveur de mises à jour n'est défini (clé Host de la section [Update] de Setup.ini).",
                            "Impossible de vérifier les mises à jour !", "L'application est à jour."));
}

TEST_F(Dialogs, AnAcceptedUpdateIsSavedAndItsFolderOpened)
{
    const auto served = Serve(1, "PKzz");
    // Even a silent run asks before it downloads: this answer is for that question, and the path
    // below is for the choice of the file.
    screen.answers = {true};
    screen.paths = {file};
    RunUpdate(true);
    EXPECT_EQ(ReadFile(file), "PKzz");
    EXPECT_THAT(screen.messages, ElementsAre(HasSubstr("plus récente"), "Téléchargement terminé !"));
    EXPECT_THAT(screen.opened, ElementsAre(StartsWith("file://" + folder.Path())));
}

TEST_F(Dialogs, OnlyAConfirmedCancelEndsADownloadAndDeletesItsFile)
{
    const auto served = Serve(1, "PK");
    // In order: accept the update, decline the first cancel, confirm the second.
    screen.answers = {true, false, true};
    screen.paths = {file};
    OnNextDialog([&](QWidget& dialog) {
        // Half is reached when 2 of the 4 announced bytes have arrived. The service keeps the
        // connection open, so the download can neither finish nor fail while the buttons are
        // tried.
        EXPECT_TRUE(RunUntil([&] { return Find<QProgressBar>(dialog, "progress").value() == 50; }));
        Screenshot(dialog, "update");
        // Escape and the close box must be ignored without a question. If one of them asked, it
        // would use up the refusal, and the first click on cancel would then be confirmed and end
        // the download.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        Click(dialog, "cancel");
        EXPECT_TRUE(dialog.isVisible() && std::filesystem::exists(file));
        Click(dialog, "cancel");
    });
    RunUpdate(true);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Dialogs, TheDebugWindowShowsWhatPassesItsFiltersWhileItIsVisible)
{
    CQVDebug::Instance().Start();
    CQVDialDebug window;
    window.show();
    Choose(window, "level", "warning");
    Type(window, "filter", "~noise");
    // One message for each way through: the first fails the level, the second passes the level but
    // contains the excluded word, the third passes both.
    QV_INFO("rtsp", "too detailed");
    QV_ERROR("rtsp", "some noise");
    QV_WARNING("rtsp", "wanted");
    // The lines reach the window asynchronously. The wanted message was logged last, and the
    // expression must match the whole text, so an unwanted line before it would fail the check.
    EXPECT_TRUE(RunUntil([&] { return !TextOf(window, "lines").empty(); }));
    EXPECT_THAT(TextOf(window, "lines"), MatchesRegex("[[][0-9]+] - rtsp [(]warning[)] - wanted\n"));
    Screenshot(window, "debug");

    Click(window, "close");
    QV_ERROR("rtsp", "while hidden");
    // Without the flush, the message could still be queued when the window is shown again, and
    // would then be listed rightly.
    CQVDebug::Instance().Flush();
    window.show();
    QV_ERROR("rtsp", "again");
    EXPECT_TRUE(RunUntil([&] { return !TextOf(window, "lines").empty(); }));
    // Exactly one line may match, so both the message logged while hidden and the one from before
    // the close must be gone.
    EXPECT_THAT(TextOf(window, "lines"), MatchesRegex("[^\n]* again\n"));
    CQVDebug::Instance().Stop();
}

// A picker opens at the folder of its field, or the nearest one above it that exists; a file proposed by its name alone, among
// the user's documents, and never in the folder that the program was started from, which an installed server cannot write.
TEST_F(Dialogs, ThePickersOpenWhereTheFileIsOrMayBeWritten)
{
    const std::filesystem::path inner = folder.MakeDirectory("storage");
    // Neither of the last two folders of this path exists, so the picker has to climb two levels
    // to reach one that does.
    const std::unique_ptr<QFileDialog> picker =
        MakePathDialog(nullptr, {IOperator::PathKind::Folder, "Choisissez un répertoire :", "", (inner / "new/deeper").string()});
    EXPECT_EQ(FromQString(picker->directory().absolutePath()), inner.string());

    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(ToQString(inner.string())));
    const std::unique_ptr<QFileDialog> saver =
        MakePathDialog(nullptr, {IOperator::PathKind::NewFile, "Enregistrer sous", "tvx", "config_server.tvx"});
    // Read while the changed folder is still current, because a relative directory would be
    // resolved against whatever is current at that moment. The folder belongs to the whole
    // process, so it is restored before the checks.
    const QString place = saver->directory().absolutePath();
    QDir::setCurrent(started);
    EXPECT_NE(FromQString(place), inner.string());
    // The slash added to both sides lets the home folder itself pass, and keeps out a sibling
    // whose name merely begins with the same letters.
    EXPECT_TRUE((place + u'/').startsWith(QDir::homePath() + u'/')) << FromQString(place);
    ASSERT_FALSE(saver->selectedFiles().isEmpty());
    EXPECT_EQ(saver->selectedFiles().front(), place + QStringLiteral("/config_server.tvx"));
}

// Qt's file dialog in a French session: its kinds of files, its days and its column titles in French, whatever the desktop says.
TEST_F(Dialogs, TheFileDialogSpeaksTheProductsLanguage)
{
    SetLanguage("FR");
    const CQVQtTranslations qtTexts;
    QApplication::processEvents();
    const std::filesystem::path inner = folder.MakeDirectory("clips");
    // Built in local time, as the dialog shows it; the conversion below goes through seconds since
    // the epoch to the clock of the file system.
    const QDateTime day(QDate(2026, 3, 5), QTime(14, 7));
    std::filesystem::last_write_time(inner, std::filesystem::file_time_type::clock::from_sys(
                                                std::chrono::sys_seconds(std::chrono::seconds(day.toSecsSinceEpoch()))));
    // The temporary stream closes at the end of the statement, so the one byte is on disk before
    // the dialog reads the size. The file lies beside the dated folder, not in it, and so leaves
    // that folder's time alone.
    std::ofstream(folder.Path("hall.avi")) << "x";

    const std::unique_ptr<QFileDialog> dialog =
        MakePathDialog(nullptr, {IOperator::PathKind::ExistingFile, "Ouvrir", "", folder.Path("hall.avi")});
    dialog->show();
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // The view is captured by reference: once the variable points to the English dialog below, the
    // same function searches that one.
    const auto rowOf = [&view](const QString& name) {
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
        {
            if (view->model()->index(row, 0, root).data().toString() == name)
                return row;
        }
        return -1;
    };
    // Qt's file system model fills its rows in the background, so both entries are waited for
    // before a cell is read.
    ASSERT_TRUE(RunUntil([&] { return rowOf(QStringLiteral("clips")) >= 0 && rowOf(QStringLiteral("hall.avi")) >= 0; }));
    const QModelIndex root = view->rootIndex();
    const auto cell = [&](const QString& name, int column) {
        return view->model()->index(rowOf(name), column, root).data().toString();
    };
    EXPECT_EQ(cell(QStringLiteral("clips"), 2), QStringLiteral("Dossier"));
    EXPECT_EQ(cell(QStringLiteral("clips"), 3), QStringLiteral("05/03/2026 14:07:00"));
    EXPECT_EQ(cell(QStringLiteral("hall.avi"), 1), QStringLiteral("1,0 o"));
    const QHeaderView& header = *view->header();
    for (int column = 0; column < header.count(); ++column)
    {
        const QString title = header.model()->headerData(column, Qt::Horizontal).toString();
        // A section must be wider than its title, or the title would be cut.
        EXPECT_GT(header.sectionSize(column), header.fontMetrics().horizontalAdvance(title)) << FromQString(title);
    }
    EXPECT_EQ(header.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Dernière modification"));
    Screenshot(*dialog, "file-dialog-FR");

    // In English too, the day is written as the other windows write it, not as a desktop of the United States would.
    SetLanguage("EN");
    QApplication::processEvents();
    const std::unique_ptr<QFileDialog> english =
        MakePathDialog(nullptr, {IOperator::PathKind::ExistingFile, "Ouvrir", "", folder.Path("hall.avi")});
    english->show();
    view = english->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(RunUntil([&] { return rowOf(QStringLiteral("clips")) >= 0; }));
    // The index is built from the new view's own root, since the root that the cell function holds
    // belongs to the first dialog's model.
    EXPECT_EQ(view->model()->index(rowOf(QStringLiteral("clips")), 3, view->rootIndex()).data().toString(),
              QStringLiteral("05/03/2026 14:07:00"));
    EXPECT_EQ(view->model()->index(rowOf(QStringLiteral("clips")), 2, view->rootIndex()).data().toString(),
              QStringLiteral("Folder"));
    SetLanguage("FR");
}

} // namespace
