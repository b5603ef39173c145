/*
 * Fills a TWizardData by hand, commits it into the application that AppFixture runs, and checks
 * what the configuration then holds. The first test relaunches the application before it looks, so
 * it judges what was saved and not what stayed in memory. The second looks straight after the
 * commit, through video pointers taken before it.
 */
#include "Wizard/Plan/WizardData.h"

#include "App/QVMyApp.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "server/App/AppFixture.h"

namespace
{

using WizardCommit = AppFixture;

TEST_F(WizardCommit, MovesDevicesUsersAndSettingsIntoTheSavedConfiguration)
{
    const CQVGUID existing = AddCamera("Hall");
    m_app->GetUserRightsList().AddNew()->SetName("anne");

    TWizardData data(GetDeviceFactory());
    FillWizardSettings(data, m_app->GetSettings());
    CQVPeriphBasic& camera = *data.NewDevices.AddWithObjects(data.NewDevices.CreateByType(CQVPeriphHTTPRTSP::kType), true);
    camera.SetAddress("10.9.0.20");
    ASSERT_FALSE(camera.GetVideoList(0)->IsEmpty());
    // Taken now because the commit empties NewDevices; this GUID is what finds the stream again
    // after the relaunch.
    const CQVGUID added = (*camera.GetVideoList(0)->begin())->GetGUID();
    CQVUserRights& paul = *data.NewUsers.AddNew();
    paul.SetName("paul");
    paul.SetPassword("pw");
    data.StoragePath = m_folder.MakeDirectory("video") + "/";
    // 2160 minutes are 36 hours, and the settings must give back the same count of minutes.
    data.StorageDelay = 2160;
    data.DefineAddress = false;
    data.StartAddress.Parse("10.9.0.20");

    ASSERT_TRUE(CommitWizard(data, *m_app));
    EXPECT_TRUE(data.NewDevices.IsEmpty());
    EXPECT_TRUE(data.NewUsers.IsEmpty());

    SaveAndRelaunch();
    const auto user = m_app->GetUserRightsList().FindByName("paul");
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->HasPassword("pw"));
    for (const CQVGUID stream : {existing, added})
    {
        for (const Right right : {Right::LiveRead, Right::Consultation, Right::Exportation})
            EXPECT_TRUE(user->HasRight(stream, right));
    }
    const auto anne = m_app->GetUserRightsList().FindByName("anne");
    ASSERT_NE(anne, nullptr);
    EXPECT_TRUE(anne->HasRight(added, Right::LiveRead));
    // A user who was there before gains rights on the added camera but not on Hall.
    EXPECT_FALSE(anne->HasAnyRight(existing));
    EXPECT_EQ(m_app->GetDeviceList().GetSize(), 2);
    EXPECT_EQ(m_app->GetSettings().storagePath, data.StoragePath);
    EXPECT_EQ(m_app->GetSettings().retentionMinutes, 2160U);
    EXPECT_FALSE(m_app->GetSettings().wizardDefinesAddress);
    EXPECT_EQ(m_app->GetSettings().wizardStartAddress, "10.9.0.20");
}

TEST_F(WizardCommit, NewCamerasOfOneModelGetNamesApart)
{
    TWizardData data(GetDeviceFactory());
    std::vector<CQVVideoBasic*> videos;
    for (int count = 0; count < 3; ++count)
    {
        CQVPeriphBasic& camera = *data.NewDevices.AddWithObjects(data.NewDevices.CreateByType(CQVPeriphHTTPRTSP::kType), true);
        videos.push_back(camera.GetVideoList(0)->GetHead());
    }
    const std::string name = videos[0]->GetName();
    ASSERT_EQ(videos[1]->GetName(), name);
    AddCamera(name + " 2"); // a configured camera has the first number already

    ASSERT_TRUE(CommitWizard(data, *m_app));
    // The pointers stay usable because the commit hands over the camera objects themselves. The
    // first keeps its name; the second would be number 2, which the configured camera holds, so it
    // becomes 3 and the third 4.
    EXPECT_EQ(videos[0]->GetName(), name);
    EXPECT_EQ(videos[1]->GetName(), name + " 3");
    EXPECT_EQ(videos[2]->GetName(), name + " 4");
}

} // namespace
