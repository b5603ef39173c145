/*
 * Holds the stored form of the server settings and of the application status to bytes kept as
 * fixtures, so that a change of format shows up as a difference. Each object is filled with fixed
 * values, saved, compared, loaded into a fresh one and compared again.
 */
#include "App/QVAppStatus.h"
#include "App/ServerSettings.h"
#include "commonfiles/Settings/StoredCase.h"
#include "support/App/SettingsFiles.h"

TEST(ServerSettingsFile, IsTheBytesThatWereKeptAndReadsBackTheSame)
{
    TServerSettings settings;
    settings.title = "Site é";
    settings.storagePath = "/srv/enregistrements";
    settings.useRescuePath = true;
    settings.rescuePath = "/srv/secours";
    settings.freeMegabytesMin = 20'000;
    // Above 2,147,483,647, so a passage through a signed 32-bit number would spoil it.
    settings.retentionMinutes = 4'000'000'000U;
    settings.sizeMegabytes = 512;
    settings.http = {false, 8'080};
    settings.rtsp = {true, 8'554};
    settings.realTime = {false, 50'000};
    settings.visionV3 = {true, 50'001};
    settings.mobile = {false, 50'002};
    settings.notificationActive = true;
    settings.startWithSession = false;
    settings.useMonitor = false;
    settings.checkUpdates = false;
    settings.saveMemory = true;
    settings.displayWizard = false;
    settings.wizardDefinesAddress = false;
    settings.wizardStartAddress = "10.0.0.1";
    settings.wizardDefinesPassword = false;
    settings.autoSavePath = "/srv/copies";

    const std::string tree = test::TreeFileBytes([&](CQVTVX& file) { SettingsArchive::Save(file, settings); });
    EXPECT_EQ(tree, test::SettingsFixture("server.tvx", tree));

    TServerSettings loaded;
    ASSERT_TRUE(test::LoadTreeFileBytes(tree, [&](CQVTVX& file) { SettingsArchive::Load(file, loaded); }));
    // The loaded settings are compared by saving them again, so a setting that Load leaves out
    // shows only if its value above differs from the default.
    EXPECT_EQ(test::TreeFileBytes([&](CQVTVX& file) { SettingsArchive::Save(file, loaded); }), tree);
}

namespace
{

void FillStatus(CQVAppStatus& status)
{
    // A fixed identity keeps the bytes the same from one run to the next.
    status.GetIO().SetGUID({161, 1});
    status.GetIO().SetNormallyOpen(false);
}

} // namespace

TEST(AppStatusFile, IsTheBytesThatWereKeptAndReadsBackTheSame)
{
    test::TStoredCase item = test::MakeCase<CQVAppStatus>("status", FillStatus);
    test::ExpectKeptAndReadBack(item);
}
