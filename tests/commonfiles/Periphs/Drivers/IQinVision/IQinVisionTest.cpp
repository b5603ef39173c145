// The IQinVision drivers, the requests and paths of their two streams, and a camera that pushes its pictures.
#include "../VendorFixtures.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/IQinVision/QVVideoIQ.h"
#include "support/VendorCamera.h"

namespace
{

constexpr PeriphType kBase = 0x01090000, kIQ511 = 0x01090001, kIQ852 = 0x01090002, kD41S = 0x01090004, kM31N = 0x0109000a;

std::string Config(CQVVideoBasic& video)
{
    const auto request = test::NetworkAccess::Config(dynamic_cast<CQVVideoNetwork&>(video), 0);
    EXPECT_EQ(test::NetworkAccess::Config(dynamic_cast<CQVVideoNetwork&>(video), 1), std::nullopt);
    return request ? request->path + request->body : "none";
}

std::string Path(CQVVideoBasic& video)
{
    return test::HttpAccess::Path(dynamic_cast<CQVVideoHTTP&>(video));
}

TEST(IQinVisionStream, AsksForQualityRotationRateAndReduction)
{
    struct Case
    {
        PeriphType type;
        std::string_view size;
        int32_t quality, rotation, frameRate;
        std::string config, path;
    };
    const Case cases[] = {
        {kBase, "640x480", 50, 180, 25, "/set.oid?OidSB1.2.7=60&OidSB1.2.4=180", "/now.jpg?snap=spush0.040000"},
        {kBase, "640x480", 30, 90, 0, "/set.oid?OidSB1.2.7=30&OidSB1.2.4=none", "/now.jpg?snap=spush"},
        {kD41S, "640x480", 70, 180, 20, "/set.oid?OidSB1.2.7=70", "/now.jpg?snap=spush0.050000"},
        {kIQ511, "640x512", 50, 0, 3, "/set.oid?OidSB1.2.7=60&OidSB1.2.4=none", "/now.jpg?snap=spush0.333333&ds=2"},
        {kIQ511, "320x256", 50, 0, 100010, "/set.oid?OidSB1.2.7=60&OidSB1.2.4=none", "/now.jpg?&ds=4"},
        {kIQ852, "1600x1200", 50, 0, 100000, "/set.oid?OidSB1.2.7=60&OidSB1.2.4=none", "/now.jpg?&ds=1"},
        {kM31N, "640x480", 50, 90, 30, "/set.oid?OidSB1.2.7=60&OidSB1.2.4=none", "/now.jpg?snap=spush0.033333"},
    };
    for (const Case& c : cases)
    {
        const auto device = test::MakeConfiguredDevice(c.type, kCodecMJPEG);
        CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
        ASSERT_EQ(video.GetClassName(), "CQVVideoIQ");
        TVideoSettings& settings = video.GetSettings();
        settings.resolutionText = c.size;
        settings.quality = c.quality;
        settings.rotation = c.rotation;
        settings.frameRate = c.frameRate;
        EXPECT_EQ(Config(video), c.config) << std::hex << c.type;
        EXPECT_EQ(Path(video), c.path) << std::hex << c.type;
        EXPECT_EQ(test::HttpAccess::Polls(dynamic_cast<CQVVideoHTTP&>(video)), c.frameRate >= 100'000);

        // With the camera's own settings: no request, and a push at the camera's rate.
        device->SetDefaultParameters(true);
        EXPECT_EQ(Config(video), "none");
        if (c.frameRate < 100'000)
        {
            EXPECT_EQ(Path(video), "/now.jpg?snap=spush");
        }
    }
}

TEST(IQinVisionStream, TheH264StreamSetsRotationAndTheCamerasRate)
{
    const auto device = test::MakeConfiguredDevice(kM31N, kCodecH264);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    ASSERT_EQ(video.GetClassName(), "CQVVideoIQH264");
    EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(video)), "/rtsp/now.mp4");
    const std::tuple<int32_t, int32_t, std::string_view> cases[] = {
        {1, 180, "OidSB1.2.4=180&OidSB1.17.2.4=1"},   {6, 0, "OidSB1.2.4=none&OidSB1.17.2.4=5"},
        {8, 90, "OidSB1.2.4=none&OidSB1.17.2.4=7.5"}, {12, 0, "OidSB1.2.4=none&OidSB1.17.2.4=10"},
        {20, 0, "OidSB1.2.4=none&OidSB1.17.2.4=15"},  {7, 0, "OidSB1.2.4=none&OidSB1.17.2.4=30"},
        {0, 0, "OidSB1.2.4=none&OidSB1.17.2.4=30"},   {100005, 0, "OidSB1.2.4=none&OidSB1.17.2.4=30"},
    };
    for (const auto& [rate, rotation, body] : cases)
    {
        video.GetSettings().frameRate = rate;
        video.GetSettings().rotation = rotation;
        EXPECT_EQ(Config(video), "/set.oid?" + std::string(body)) << rate;
    }
}

TEST(IQinVisionDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (PeriphType type = kBase; type <= 0x0109000e; ++type)
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type);
        const CQVPeriphDescriptor& descriptor = device->GetDescriptor();
        EXPECT_TRUE(device->UsesDefaultParameters());
        EXPECT_EQ(descriptor.HasVideoCodec(0, kCodecH264), type >= 0x01090009);
        EXPECT_FALSE(descriptor.HasVideoCodec(0, kCodecMPEG4));
        EXPECT_EQ(descriptor.HasRotations(), type < 0x01090003 || type > 0x01090008);
        EXPECT_EQ(descriptor.audioIn.channelCount, 0);
        test::AddConfigured(devices, std::move(device), 5);
    }
    EXPECT_EQ(FindVideoCodecCaps(devices.GetAt(1)->GetDescriptor().video, 0, kCodecMJPEG).resolutions.GetValues().size(), 4u);
    EXPECT_EQ(FindVideoCodecCaps(devices.GetAt(2)->GetDescriptor().video, 0, kCodecMJPEG).resolutions.GetValues().size(), 4u);
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);

    const std::pair<std::string_view, PeriphType> found[] = {{"IQeye511", kIQ511}, {"IQeyeD41V", kD41S}, {"IQeyeM31N", kM31N}};
    for (const auto& [model, type] : found)
        EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::IQinVision, model)->GetTypeCode(), type);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::IQinVision, "IQeye999"), nullptr);
}

class IQinVisionCamera : public VendorDeviceTest
{
protected:
    test::VendorCamera m_web{{{"cam", "iqinvision"}}};
};

TEST_F(IQinVisionCamera, PushesItsPicturesAfterItsRequest)
{
    Add(kIQ511, m_web.Port("cam"), m_web.Port("cam"));
    m_device->GetVideoSettings(0).frameRate = 10;
    m_device->ApplySettings();
    BubbleCollector frames(*m_device->GetVideoList(0)->GetHead());
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    EXPECT_EQ(m_web.CountRequests("cam", "GET /set.oid?OidSB1.2.7="), 1);
    EXPECT_EQ(m_web.CountRequests("cam", "GET /now.jpg?snap=spush0.100000&ds=1"), 1);
}

} // namespace
