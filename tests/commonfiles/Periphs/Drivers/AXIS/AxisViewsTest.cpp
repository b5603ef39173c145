#include "../VendorTest.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXISViews.h"
#include "Periphs/Drivers/AXIS/QVVideoAXIS.h"
#include "Periphs/PTZ/QVPTZBasic.h"

using testing::ElementsAre;

namespace
{

std::vector<int> ListStreamIds(const CQVPeriphBasic& device, int stream)
{
    std::vector<int> ids;
    for (const auto& video : *device.GetVideoList(stream))
        ids.push_back(video->GetStreamId());
    return ids;
}

std::vector<std::string> ListNames(const CQVPeriphBasic& device)
{
    std::vector<std::string> names;
    for (const auto& video : *device.GetVideoList(0))
        names.push_back(video->GetName());
    return names;
}

class AxisViews : public testing::Test
{
protected:
    CQVPeriphBasic& Add(PeriphType type)
    {
        CQVPeriphBasic* device = devices.Add(test::Create(type));
        device->CreateObjects(true);
        device->ApplySettings();
        return *device;
    }

    CQVPeriphBasic& SaveAndLoad()
    {
        CQVTVX tree;
        devices.SaveConfig(tree);
        devices.LoadConfig(tree);
        return *devices.GetAt(0);
    }

    CQVListPeriphBasic devices{GetDeviceFactory()};
};

TEST_F(AxisViews, AMultiViewCameraAimsEachStreamAtItsView)
{
    CQVPeriphBasic& m3007 = Add(0x01010058);
    EXPECT_EQ(m3007.GetDisplayMode(), kOverviewMode);
    EXPECT_THAT(m3007.GetDescriptor().video.displayModes.GetValues(), ElementsAre(8, 9, 11));
    EXPECT_EQ(test::ListSizes(m3007, 0, kCodecH264).front(), "2592x1944");
    EXPECT_THAT(ListStreamIds(m3007, 0), ElementsAre(1));

    m3007.SetDisplayMode(kPanoramaMode);
    EXPECT_THAT(ListStreamIds(m3007, 0), ElementsAre(2));
    EXPECT_EQ(test::ListSizes(m3007, 0, kCodecMJPEG).front(), "1920x720");
    m3007.SetDisplayMode(kDoublePanoramaMode);
    EXPECT_THAT(ListStreamIds(m3007, 0), ElementsAre(3));
    EXPECT_EQ(test::ListSizes(m3007, 1, kCodecH264).front(), "2592x1944");

    CQVPeriphBasic& m3027 = *devices.Add(test::Create(0x01010077));
    m3027.CreateObjects(true);
    m3027.SetDisplayMode(kPanoramaMode);
    EXPECT_EQ(test::ListSizes(m3027, 0, kCodecMJPEG).front(), "1600x600");
}

TEST_F(AxisViews, TheQuadViewTourFollowsItsFourViewsInAndOut)
{
    CQVPeriphBasic& device = Add(0x01010058);
    device.SetUseSecondStream(true);
    device.SetDisplayMode(kQuadViewMode);
    EXPECT_THAT(ListNames(device), ElementsAre("Video 1 AXIS M3007/-P/-PV", "Video 2 AXIS M3007/-P/-PV",
                                               "Video 3 AXIS M3007/-P/-PV", "Video 4 AXIS M3007/-P/-PV"));
    EXPECT_THAT(ListStreamIds(device, 0), ElementsAre(5, 6, 7, 8));
    EXPECT_THAT(ListStreamIds(device, 1), ElementsAre(5, 6, 7, 8));
    CQVPTZBasic* manager = device.GetPTZ();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetMode(), PTZMode::Views);
    ASSERT_NE(manager->GetCurrentTour(), nullptr);
    ASSERT_EQ(manager->GetCurrentTour()->GetSize(), 4);
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ(manager->GetCurrentTour()->GetAt(step)->GetVideo(), device.GetVideoList(0)->GetAt(step));
        EXPECT_EQ(manager->GetCurrentTour()->GetAt(step)->GetPosition(), manager->GetPositionList().GetAt(step));
    }
    EXPECT_TRUE(device.GetVideoList(0)->GetAt(0)->CarriesAudioIn());
    EXPECT_FALSE(device.GetVideoList(0)->GetAt(3)->CarriesAudioIn());

    device.StartDevice();
    device.SetDisplayMode(kOverviewMode);
    device.StopDevice();
    EXPECT_THAT(ListStreamIds(device, 0), ElementsAre(1));
    manager = device.GetPTZ();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->GetMode(), PTZMode::Views);
    EXPECT_TRUE(device.GetDescriptor().HasPTZ());
}

TEST_F(AxisViews, ALoadedModeBringsItsSizesBeforeTheSettingsAreChecked)
{
    CQVPeriphBasic& device = Add(0x01010058);
    device.SetDisplayMode(kPanoramaMode);
    device.GetVideoSettings(0).SetResolution(FindResolutionId("1920x720"));
    device.ApplySettings();
    CQVPeriphBasic& loaded = SaveAndLoad();
    EXPECT_EQ(loaded.GetDisplayMode(), kPanoramaMode);
    EXPECT_EQ(loaded.GetVideoSettings(0).resolutionText, "1920x720");
    EXPECT_THAT(ListStreamIds(loaded, 0), ElementsAre(2));
    EXPECT_TRUE(loaded.GetDescriptor().HasPTZ());
}

TEST_F(AxisViews, AMultiSensorCameraKeepsOneStreamASensor)
{
    CQVPeriphBasic& q3708 = Add(0x01010079);
    EXPECT_THAT(ListNames(q3708), ElementsAre("Video 1 AXIS Q3708-PVE", "Video 2 AXIS Q3708-PVE", "Video 3 AXIS Q3708-PVE"));
    EXPECT_THAT(ListStreamIds(q3708, 0), ElementsAre(1, 2, 3));
    const CQVGUID first = q3708.GetVideoList(0)->GetHead()->GetGUID();
    q3708.ApplySettings();
    EXPECT_EQ(q3708.GetVideoList(0)->GetHead()->GetGUID(), first);
    q3708.SetStreamCodec(0, q3708.GetVideoSettings(0).codec == kCodecH264 ? kCodecMJPEG : kCodecH264);
    q3708.ApplySettings();
    EXPECT_THAT(ListStreamIds(q3708, 0), ElementsAre(1, 2, 3));
    auto* view = dynamic_cast<CQVVideoAXIS_5xx*>(q3708.GetVideoList(0)->GetAt(2));
    ASSERT_NE(view, nullptr);
    EXPECT_THAT(view->GetRtspUrl(), testing::HasSubstr("&camera=3&"));

    devices.Clear();
    CQVPeriphBasic& q6000 = Add(0x01010075);
    ASSERT_EQ(q6000.GetVideoList(0)->GetSize(), 4);
    q6000.GetVideoList(0)->Erase(q6000.GetVideoList(0)->GetAt(3));
    q6000.GetVideoList(0)->Erase(q6000.GetVideoList(0)->GetAt(2));
    CQVPeriphBasic& loaded = SaveAndLoad();
    loaded.ApplySettings();
    EXPECT_THAT(ListStreamIds(loaded, 0), ElementsAre(1, 2));
}

} // namespace
