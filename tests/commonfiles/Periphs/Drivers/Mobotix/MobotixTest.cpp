// The MOBOTIX drivers and their stream: the control and fast-stream requests, every type code over a save and a load, and a
// camera that streams JPEG or MxPEG once its control page has said yes, and not before.
#include "../VendorFixtures.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Mobotix/QVPeriphMobotix.h"
#include "support/VendorCamera.h"

using testing::ElementsAre;

namespace
{

constexpr PeriphType kM12D12 = 0x01040001, kM22D22 = 0x01040002, kQ25 = 0x0104000b, kM15 = 0x01040008, kM15Alias = 0x01040009;

CQVVideoMobotix& Stream(CQVPeriphBasic& device, int list = 0)
{
    return dynamic_cast<CQVVideoMobotix&>(*device.GetVideoList(list)->GetHead());
}

std::string Control(CQVVideoMobotix& video)
{
    const auto request = test::NetworkAccess::Config(video, 0);
    EXPECT_EQ(test::NetworkAccess::Config(video, 1), std::nullopt);
    return request ? request->path + request->body : "none";
}

TEST(MobotixDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (PeriphType type = 0x01040000; type <= 0x0104000d; ++type)
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type == kM15Alias ? kM15 : type);
        EXPECT_FALSE(device->GetDescriptor().HasPTZ());
        EXPECT_FALSE(device->GetDescriptor().HasIO());
        EXPECT_EQ(device->GetVideoCodecs(0), (CodecNames{kCodecMxPEG, kCodecMJPEG}));
        EXPECT_EQ(device->HasAudioIn(), 0);
        const bool fullSensor = type >= 0x01040008;
        EXPECT_EQ(device->GetVideoSettings(0).resolution == 92 && device->GetVideoSettings(0).resolutionText == "2592x1944",
                  fullSensor);
        const std::vector<int32_t> modes = device->GetDisplayModes().GetValues();
        if (type == kM12D12 || type == kM15)
        {
            EXPECT_EQ(modes.size(), 22u);
        }
        if (type == kQ25)
        {
            EXPECT_THAT(modes, testing::UnorderedElementsAre(1, 2, 7, 9, 10, 23));
        }
        ASSERT_NE(device->CreateSIP(), nullptr);
        EXPECT_EQ(device->GetSIPList().GetHead()->GetClassName(), "CQVSIPMobotix");
        device->SetUseSecondStream(true);
        CQVPeriphBasic& added = test::AddConfigured(devices, std::move(device), 12);
        added.GetVideoSettings(0).rotation = 180;
        added.ApplySettings();
        EXPECT_EQ(added.GetVideoList(0)->GetHead()->GetClassName(), "CQVVideoMobotix");
        EXPECT_EQ(added.GetVideoList(0)->GetHead()->GetChannel(), 0);
        EXPECT_EQ(added.GetVideoList(1)->GetHead()->GetChannel(), 1);
    }
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
    EXPECT_EQ(devices.GetAt(1)->GetVideoList(1)->GetHead()->GetChannel(), 1);
}

TEST(MobotixDrivers, AreFoundByTheModelNamesThatCamerasAnnounce)
{
    const std::pair<std::string_view, PeriphType> rows[] = {
        {"M12D-Sec", kM12D12}, {"V12D", kM12D12},   {"D22M", kM22D22}, {"Q22M-Sec", 0x01040003}, {"S14D", 0x01040007},
        {"M15D", kM15},        {"i25", 0x0104000a}, {"Q25M", kQ25},    {"T25", 0x0104000c},      {"D25", 0x0104000d},
    };
    for (const auto& [model, type] : rows)
    {
        const auto device = GetDeviceFactory().CreateByModel(BrandIndex::Mobotix, model);
        ASSERT_NE(device, nullptr) << model;
        EXPECT_EQ(device->GetTypeCode(), type) << model;
    }
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Mobotix, "M14D"), nullptr); // no rule for the M14 text
}

TEST(MobotixStream, SetsTheImageSectionAndAsksForItsRate)
{
    const auto device = test::MakeConfiguredDevice(kM22D22, kCodecMJPEG);
    CQVVideoMobotix& video = Stream(*device);
    TVideoSettings& settings = video.GetSettings();
    settings.resolutionText = "640x480";
    settings.quality = 70;
    settings.frameRate = 12;
    settings.rotation = 0;
    EXPECT_EQ(Control(video), "/control/control?set&section=imagecontrol&size=640x480&framerate100=2500&quality=70&rotate=0");
    EXPECT_EQ(test::HttpAccess::Path(video), "/control/faststream.jpg?stream=full&fps=12&error=empty");
    EXPECT_FALSE(test::HttpAccess::Polls(video));
    for (const auto& [quality, rotation, text] :
         {std::tuple{30, 90, "&quality=30&rotate=0"}, std::tuple{10, 180, "&quality=40&rotate=180"},
          std::tuple{50, 270, "&quality=40&rotate=0"}})
    {
        settings.quality = quality;
        settings.rotation = rotation;
        EXPECT_THAT(Control(video), testing::EndsWith(text));
    }
    settings.frameRate = 100005;
    EXPECT_EQ(test::HttpAccess::Path(video), "/control/faststream.jpg?stream=full&fps=100005&error=empty");
    EXPECT_EQ(test::HttpAccess::Mode(video).periodMs, 0u);
    settings.codec = "H.264";
    EXPECT_EQ(test::HttpAccess::Path(video), "/control/faststream.jpg?&fps=100005&error=empty");

    const auto twin = test::MakeConfiguredDevice(kM12D12, kCodecMxPEG);
    CQVVideoMobotix& mxpeg = Stream(*twin);
    mxpeg.GetSettings().rotation = 180;
    EXPECT_THAT(Control(mxpeg), testing::HasSubstr("&rotate=180%20180"));
    mxpeg.GetSettings().rotation = 90;
    EXPECT_THAT(Control(mxpeg), testing::EndsWith("&rotate=0%200"));
    for (const auto& [gov, rate, refresh] : {std::tuple{50, 0, 2u}, std::tuple{1000, 5, 100u}, std::tuple{60, 10, 6u}})
    {
        mxpeg.GetSettings().gov = gov;
        mxpeg.GetSettings().frameRate = rate;
        EXPECT_EQ(test::HttpAccess::Path(mxpeg), "/control/faststream.jpg?stream=MxPEG&fps=" + std::to_string(rate) +
                                                     "&iframerefresh=" + std::to_string(refresh) + "&error=empty");
    }

    // The display mode goes out even when the camera keeps its own settings; the second stream asks for its size.
    twin->SetDefaultParameters(true);
    const std::pair<int, std::string_view> modes[] = {
        {5, "&camera=left"}, {31, "&camera=right&display_mode=lenscorr_l11+simple"}, {8, ""}, {0, ""}, {-1, ""}};
    for (const auto& [mode, text] : modes)
    {
        twin->SetDisplayMode(mode);
        EXPECT_EQ(Control(mxpeg), "/control/control?set&section=imagecontrol" + std::string(text)) << mode;
    }
    EXPECT_EQ(test::HttpAccess::Path(mxpeg), "/control/faststream.jpg?stream=MxPEG&error=empty");
    EXPECT_EQ(GetMobotixDisplayModeText(40), "&camera=both&display_mode=pano_focus+pano_focus");
    EXPECT_EQ(GetMobotixDisplayModeText(22), "");
    twin->SetDefaultParameters(false);
    twin->SetUseSecondStream(true);
    twin->SetRebuildSecondStream(false);
    twin->ApplySettings();
    CQVVideoMobotix& second = Stream(*twin, 1);
    second.GetSettings().resolutionText = "320x240";
    EXPECT_EQ(test::NetworkAccess::Config(second, 0), std::nullopt);
    EXPECT_THAT(test::HttpAccess::Path(second), testing::HasSubstr("&previewsize=320x240&fps="));
}

TEST(MobotixDrivers, KeepOneStreamForEachViewOfTheDisplayMode)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVPeriphBasic& device = *devices.AddWithObjects(GetDeviceFactory().CreateByType(kM12D12), true);
    for (const auto& [mode, views] : {std::pair{6, 2}, std::pair{38, 8}, std::pair{40, 6}, std::pair{23, 3}, std::pair{41, 4},
                                      std::pair{4, 1}, std::pair{36, 2}})
    {
        device.SetDisplayMode(mode);
        device.SetUseSecondStream(true); // a new mode chooses the defaults again
        device.ApplySettings();
        ASSERT_EQ(device.GetVideoList(0)->GetSize(), views) << mode;
        EXPECT_EQ(device.GetVideoList(1)->GetSize(), views) << mode;
        EXPECT_EQ(device.GetVideoList(0)->GetAt(views - 1)->GetChannel(), 0);
        EXPECT_EQ(device.GetVideoList(1)->GetAt(views - 1)->GetChannel(), 1);
    }
    test::SaveAndLoad(devices);
    EXPECT_EQ(devices.GetAt(0)->GetDisplayMode(), 36);
    EXPECT_EQ(devices.GetAt(0)->GetVideoList(0)->GetSize(), 2);
}

// The width in the frame header of a baseline JPEG.
int JpegWidth(ByteSpan jpeg)
{
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
    {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0)
            return jpeg[at + 7] << 8 | jpeg[at + 8];
    }
    return 0;
}

class MobotixCamera : public VendorDeviceTest
{
protected:
    test::VendorCamera m_web{std::map<std::string, std::string>{{"cam", "mobotix"}}};
};

TEST_F(MobotixCamera, BothLensesGiveTwoHalfViewsFromOneConnectionAndOneLensADirectOne)
{
    Add(kM12D12, m_web.Port("cam"), m_web.Port("cam"), kCodecMJPEG);
    m_device->SetDisplayMode(6);
    ASSERT_EQ(m_device->GetVideoList(0)->GetSize(), 2);
    BubbleCollector left(*m_device->GetVideoList(0)->GetAt(0));
    BubbleCollector right(*m_device->GetVideoList(0)->GetAt(1));
    m_device->StartDevice();
    ASSERT_TRUE(left.WaitFor(3) && right.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(m_web.CountRequests("cam", "GET /control/faststream.jpg?"), 1);
    EXPECT_GE(m_web.CountRequests("cam", "GET /control/control?set&section=imagecontrol&size="), 1);
    EXPECT_THAT(m_web.Process().Output(), testing::HasSubstr("&camera=both"));
    for (BubbleCollector* view : {&left, &right})
    {
        EXPECT_EQ(view->Get()[0].GetType(), BubbleType::Jpeg);
        EXPECT_EQ(JpegWidth(view->Get()[0].GetPayload()), 160); // of the camera's 320
    }
    EXPECT_TRUE(m_device->GetVideoList(0)->GetAt(1)->IsConnected());
    m_device->StopDevice();
    auto& mobotix = dynamic_cast<CQVPeriphMobotix&>(*m_device);
    EXPECT_FALSE(mobotix.IsSharedStreamRunning(0));

    m_device->SetDisplayMode(4);
    ASSERT_EQ(m_device->GetVideoList(0)->GetSize(), 1);
    BubbleCollector single(*m_device->GetVideoList(0)->GetHead());
    m_device->StartDevice();
    ASSERT_TRUE(test::WaitUntil([&] { return !single.Get().empty() && JpegWidth(single.Get().back().GetPayload()) == 320; }))
        << m_log.Text(); // after the views' pieces that the stream still holds
    EXPECT_EQ(m_web.CountRequests("cam", "GET /control/faststream.jpg?"), 2);
    EXPECT_FALSE(mobotix.IsSharedStreamRunning(0));
}

TEST_F(MobotixCamera, TheSharedSourceRunsWhileOneViewUsesItWhateverTheOrderOfStops)
{
    Add(kM12D12, m_web.Port("cam"), m_web.Port("cam"), kCodecMxPEG);
    m_device->SetDisplayMode(38);
    auto& mobotix = dynamic_cast<CQVPeriphMobotix&>(*m_device);
    EXPECT_FALSE(mobotix.OpenSharedStream(1)); // no second stream
    EXPECT_FALSE(mobotix.CloseSharedStream(0));
    std::vector<BubbleCollector> views;
    for (int index = 0; index < 8; ++index)
        views.emplace_back(*m_device->GetVideoList(0)->GetAt(index));
    for (int round = 0; round < 4; ++round)
    {
        // A view gets pieces only once it uses the source; what it got last round may still be in its ring.
        std::vector<size_t> before;
        for (BubbleCollector& view : views)
            before.push_back(view.Get().size());
        m_device->StartDevice();
        for (size_t index = 0; index < views.size(); ++index)
        {
            ASSERT_TRUE(views[index].WaitFor(before[index] + 1)) << index << m_log.Text();
        }
        CQVVideoBasic& first = *m_device->GetVideoList(0)->GetHead();
        first.Stop();
        EXPECT_TRUE(mobotix.IsSharedStreamRunning(0)); // seven views still use it
        const size_t stopped = views[0].Get().size();
        const size_t going = views[7].Get().size();
        ASSERT_TRUE(views[7].WaitFor(going + 2)) << m_log.Text();
        EXPECT_FALSE(first.IsConnected()); // and the stopped one gets nothing more
        EXPECT_EQ(views[0].Get().size(), stopped);
        m_device->StopDevice();
        EXPECT_FALSE(mobotix.IsSharedStreamRunning(0));
    }
    EXPECT_TRUE(mobotix.OpenSharedStream(0));
    EXPECT_TRUE(mobotix.OpenSharedStream(0));
    EXPECT_TRUE(mobotix.CloseSharedStream(0));
    EXPECT_TRUE(mobotix.IsSharedStreamRunning(0));
    EXPECT_TRUE(mobotix.CloseSharedStream(0));
    EXPECT_FALSE(mobotix.IsSharedStreamRunning(0));
}

TEST_F(MobotixCamera, StreamsEitherCodecAfterTheControlPageSaysYes)
{
    for (const std::string_view codec : {kCodecMJPEG, kCodecMxPEG})
    {
        BubbleCollector frames(Add(kQ25, m_web.Port("cam"), m_web.Port("cam"), codec));
        m_device->StartDevice();
        ASSERT_TRUE(frames.WaitFor(3)) << codec << m_log.Text();
        EXPECT_GE(m_web.CountRequests("cam", "GET /control/control?set&section=imagecontrol&size="), 1);
        EXPECT_GE(m_web.CountRequests("cam", "GET /control/faststream.jpg?stream=" +
                                                 std::string(codec == kCodecMJPEG ? "full" : "MxPEG")),
                  1);
        m_device->StopDevice();
    }
}

TEST_F(MobotixCamera, DoesNotAskForVideoWhenTheControlPageRefuses)
{
    m_web.Command("cam", "refuse /control/control");
    Add(kQ25, m_web.Port("cam"), m_web.Port("cam"), kCodecMJPEG);
    m_device->StartDevice();
    ASSERT_TRUE(WaitForLog("configuration request not accepted")) << m_log.Text();
    EXPECT_EQ(m_web.CountRequests("cam", "GET /control/faststream.jpg"), 0);
}

// Each bad reply from the first connection on, and what the stream does about it: it asks again (a cut picture, a control reply
// that announces 2^40 bytes), or ends a connection that has brought bytes but no picture for a minute (a wrong boundary leaves
// MxPEG nothing to cut). It streams once the camera is well again.
TEST_F(MobotixCamera, OutlivesBadReplies)
{
    BubbleCollector frames(Add(kQ25, m_web.Port("cam"), m_web.Port("cam"), kCodecMxPEG));
    const auto asked = [&] { return m_web.CountRequests("cam", "GET /control/faststream.jpg?"); };
    size_t mark = 0; // of the log, as the case began
    const auto logged = [&](std::string_view text) {
        return [&, text = std::string(text)] { return m_log.Text().find(text, mark) != std::string::npos; };
    };
    const int before = asked();
    int controlled = 0; // control requests, as the case began
    int streamed = 0;   // stream requests, as the case began
    // A wrong boundary brings bytes but never a picture: the stream gives up on that connection and asks again.
    const auto gaveUp = logged("no picture in the stream");
    const std::pair<std::string_view, std::function<bool()>> cases[] = {
        {"truncate", [&] { return asked() > before + 1; }},
        {"boundary", [&] { return gaveUp() && asked() > streamed + 1; }},
        {"length 1099511627776", [&] { return m_web.CountRequests("cam", "GET /control/control?") > controlled + 2; }},
        {"garbage", [&] { return asked() > before + 1 || !frames.Get().empty(); }},
    };
    for (const auto& [bad, handled] : cases)
    {
        mark = m_log.Text().size();
        controlled = m_web.CountRequests("cam", "GET /control/control?");
        streamed = asked();
        const size_t received = frames.Get().size();
        m_web.Command("cam", bad);
        m_device->StartDevice();
        EXPECT_TRUE(HurryUntil(handled)) << bad << m_log.Text().substr(mark);
        m_web.Command("cam", "normal");
        EXPECT_TRUE(HurryUntil([&] { return frames.Get().size() > received + 2; })) << bad;
        m_device->StopDevice();
    }
}

} // namespace
