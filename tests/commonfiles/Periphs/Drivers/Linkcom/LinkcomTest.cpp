// The Linkcom door phone: its form, its scan-header repair, and its pictures from the simulated camera.
#include "../VendorFixtures.h"
#include "support/VendorCamera.h"

using testing::ElementsAre;

namespace
{

constexpr PeriphType kDoorPhone = 0x01140001;

TEST(LinkcomStream, PostsSizeAndRateAndPollsAtTheSlowRates)
{
    const auto device = test::MakeConfiguredDevice(kDoorPhone, kCodecMJPEG);
    auto& video = dynamic_cast<CQVVideoHTTP&>(*device->GetVideoList(0)->GetHead());
    ASSERT_EQ(video.GetClassName(), "CQVVideoLinkcom");
    video.GetSettings().resolutionText = "640x480";
    const std::pair<int32_t, std::string_view> cases[] = {
        {3, "ID=3&VID_0_VALUE=640x480&VID_0_NAME=IMAGE_SIZE&VID_1_VALUE=3&VID_1_NAME=IMAGE_PER_SEC"},
        {0, "ID=3&VID_0_VALUE=640x480&VID_0_NAME=IMAGE_SIZE&VID_1_VALUE=5&VID_1_NAME=IMAGE_PER_SEC"},
        {25, "ID=3&VID_0_VALUE=640x480&VID_0_NAME=IMAGE_SIZE&VID_1_VALUE=5&VID_1_NAME=IMAGE_PER_SEC"},
        {100000, "ID=3&VID_0_VALUE=640x480&VID_0_NAME=IMAGE_SIZE&VID_1_VALUE=5&VID_1_NAME=IMAGE_PER_SEC"},
        {100010, "ID=3&VID_0_VALUE=640x480&VID_0_NAME=IMAGE_SIZE"},
    };
    for (const auto& [rate, body] : cases)
    {
        video.GetSettings().frameRate = rate;
        const auto request = test::NetworkAccess::Config(video, 0);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, HttpMethod::Post);
        EXPECT_EQ(request->path + " " + request->contentType, "/cgi-bin/save_video.sh application/x-www-form-urlencoded");
        EXPECT_EQ(request->body, body) << rate;
        EXPECT_EQ(test::HttpAccess::Path(video), rate >= 100'000 ? "/video.jpg" : "/video.mjpg") << rate;
    }
    device->SetDefaultParameters(true);
    EXPECT_EQ(test::NetworkAccess::Config(video, 0), std::nullopt);
}

TEST(LinkcomStream, PushesACopyWithTheScanHeaderRepaired)
{
    const auto device = test::MakeConfiguredDevice(kDoorPhone, kCodecMJPEG);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    BubbleCollector frames(video);
    // A start of scan at 2, its spectral-selection end at 14; a second marker further on stays as it is.
    const std::string spoiled =
        std::string("\xFF\xD8\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x00\x00\xFF\xDA", 18) + std::string(13, '\0');
    std::string expected = spoiled;
    expected[2 + 12] = 63;
    const std::string tooShort("\xFF\xDA\0\0\0\0\0\0\0\0\0\0", 12); // no room for the byte
    const std::string noMarker(20, '\x11');
    for (const std::string* frame : {&spoiled, &tooShort, &noMarker})
        video.PushJpeg(AsBytes(*frame), CQVBubble::kNoTimestamp);
    EXPECT_THAT(frames.GetPayloads(), ElementsAre(expected, tooShort, noMarker));
    EXPECT_EQ(spoiled[14], 0); // the received buffer is untouched
}

TEST(LinkcomDrivers, IsFoundWhateverItAnnouncesAndKeepsEverythingOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByModel(BrandIndex::Linkcom, "anything");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetTypeCode(), kDoorPhone);
    EXPECT_TRUE(device->UsesDefaultParameters());
    EXPECT_TRUE(device->GetDescriptor().HasSIPAudio());
    EXPECT_EQ(device->GetDescriptor().audioIn.channelCount, 0);
    ASSERT_NE(device->CreateSIP(), nullptr);
    EXPECT_EQ(device->GetSIPList().GetHead()->GetClassName(), "CQVSIPLinkcom");
    test::AddConfigured(devices, std::move(device), 4);
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
}

class LinkcomCamera : public VendorDeviceTest
{
protected:
    test::VendorCamera m_web{{{"door", "linkcom"}}};
};

TEST_F(LinkcomCamera, StreamsItsPicturesAfterItsForm)
{
    BubbleCollector frames(Add(kDoorPhone, m_web.Port("door"), m_web.Port("door")));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    EXPECT_EQ(m_web.CountRequests("door", "POST /cgi-bin/save_video.sh"), 1);
    EXPECT_EQ(m_web.CountRequests("door", "GET /video.mjpg"), 1);
}

} // namespace
