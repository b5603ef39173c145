// The Kamatec and PlusTek drivers and their streams: Kamatec's RTSP with its media on a second connection, and PlusTek's
// multipart JPEG on a path that carries the camera's web account.
#include "Periphs/Drivers/Kamatec/QVPeriphKamatec.h"
#include "Periphs/Drivers/Plustek/QVPeriphPlustekP1.h"
#include "VendorFixtures.h"
#include "support/VendorCamera.h"

namespace
{

constexpr PeriphType kKamatec852 = 0x01100001, kKamatec752 = 0x01100002, kPlustek = 0x01030001;

TEST(KamatecStream, PlaysTheChannelOfItsStreamIdWithoutConfiguration)
{
    const auto device = test::MakeConfiguredDevice(kKamatec852, kCodecH264);
    auto& video = dynamic_cast<CQVVideoRTSP&>(*device->GetVideoList(0)->GetHead());
    EXPECT_EQ(video.GetClassName(), "CQVVideoKamatec");
    EXPECT_EQ(video.GetPort(), 554);
    EXPECT_EQ(video.GetStreamId(), 1);
    EXPECT_EQ(test::RtspAccess::Url(video), "/mpeg4/ch1/main/av_stream");
    video.SetStreamId(2);
    EXPECT_EQ(test::RtspAccess::Url(video), "/mpeg4/ch2/main/av_stream");
    EXPECT_EQ(test::NetworkAccess::Config(video, 0), std::nullopt);
}

TEST(PlustekStream, EncodesItsAccountInThePathAndKeepsOneFrameAPeriodAtTheSlowRates)
{
    const auto device = test::MakeConfiguredDevice(kPlustek, kCodecMJPEG);
    auto& video = dynamic_cast<CQVVideoHTTP&>(*device->GetVideoList(0)->GetHead());
    EXPECT_EQ(video.GetClassName(), "CQVVideoPlustekP1");
    EXPECT_EQ(test::HttpAccess::Path(video), "/cgi-bin/Stream?Video?Acc=admin?Pwd=morvenax?webcamPWD=LimeWafer739158");
    dynamic_cast<CQVPeriphPlustekP1&>(*device).SetAccount("ad min", "a?b&c", "x/../y HTTP/1.0\r\nX: 1");
    EXPECT_EQ(test::HttpAccess::Path(video),
              "/cgi-bin/Stream?Video?Acc=ad%20min?Pwd=a%3fb%26c?webcamPWD=x%2f%2e%2e%2fy%20HTTP%2f1%2e0%0d%0aX%3a%201");
    video.GetSettings().frameRate = 100005;
    const auto slow = test::HttpAccess::Mode(video);
    EXPECT_FALSE(test::HttpAccess::Polls(video)); // the stream stays, one frame of it kept every 5 s
    EXPECT_EQ(slow.periodMs, 5000u);
    video.GetSettings().frameRate = 10;
    EXPECT_NE(test::HttpAccess::Mode(video).acquisition, slow.acquisition);
}

TEST(KamatecPlustekDrivers, AreFoundAndKeepEverythingOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const PeriphType type : {kKamatec852, kKamatec752, kPlustek})
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type);
        EXPECT_TRUE(device->UsesDefaultParameters());
        EXPECT_FALSE(device->GetDescriptor().HasPTZ());
        EXPECT_FALSE(device->GetDescriptor().HasIO());
        EXPECT_EQ(device->GetDescriptor().HasVideoCodec(0, kCodecH264), type != kPlustek);
        EXPECT_EQ(device->GetDescriptor().audioIn.channelCount, 0);
        CQVPeriphBasic& added = test::AddConfigured(devices, std::move(device), 5);
        if (type == kPlustek)
            dynamic_cast<CQVPeriphPlustekP1&>(added).SetAccount("viewer", "p w", "cookie");
    }
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
    const CQVPeriphBasic* reloaded = nullptr;
    for (const auto& device : devices)
        reloaded = device->GetTypeCode() == kPlustek ? device.get() : reloaded;
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(dynamic_cast<const CQVPeriphPlustekP1&>(*reloaded).GetStreamPath(),
              "/cgi-bin/Stream?Video?Acc=viewer?Pwd=p%20w?webcamPWD=cookie");

    const std::pair<std::string_view, PeriphType> kamatec[] = {{"DS2CD852MF", kKamatec852}, {"DS2CD752MF", kKamatec752}};
    for (const auto& [model, type] : kamatec)
        EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Kamatec, model)->GetTypeCode(), type);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Kamatec, "DS2CD952MF"), nullptr);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::PlusTek, "P1")->GetTypeCode(), kPlustek);
}

class KamatecCamera : public VendorDeviceTest
{
protected:
    test::VendorCamera m_camera{{{"cam", "kamatec"}}};
};

TEST_F(KamatecCamera, PlaysItsMediaFromTheSecondConnectionAndAgainAfterALoss)
{
    BubbleCollector frames(Add(kKamatec852, 1, m_camera.RawPort("cam", "rtsp"), kCodecH264));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(5)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::H264);
    EXPECT_GE(m_camera.CountRequests("cam", "RTSP DESCRIBE /mpeg4/ch1/main/av_stream"), 1);
    EXPECT_EQ(m_camera.CountRequests("cam", "MEDIA session"), 1);
    m_camera.Command("cam", "truncate");
    ASSERT_TRUE(HurryUntil([&] { return m_camera.CountRequests("cam", "MEDIA session") >= 2; })) << m_log.Text();
    m_camera.Command("cam", "normal");
    const size_t count = frames.Get().size();
    ASSERT_TRUE(HurryUntil([&] { return frames.Get().size() >= count + 5; })) << m_log.Text();
}

// The path carries the camera's web password and cookie: the request that the client logs must hide both.
TEST(PlustekCamera, StreamsItsPicturesAndLogsItsRequestWithoutTheSecretsOfItsPath)
{
    test::VendorCamera camera(std::map<std::string, std::string>{{"cam", "plustek"}},
                              {"--user", "admin", "--password", "secret"});
    const test::LogCapture log(LogLevel::Debug);
    const auto device = test::MakeConfiguredDevice(kPlustek, kCodecMJPEG);
    device->SetPort(camera.Port("cam"));
    device->SetCredentials(true, "admin", "secret");
    device->SetVideoPort(0, camera.Port("cam"));
    device->ApplySettings();
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    BubbleCollector frames(video);
    device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    EXPECT_EQ(camera.CountRequests("cam", "GET /cgi-bin/Stream?Video?Acc=admin?Pwd=morvenax?webcamPWD=LimeWafer739158"), 1);
    device->StopDevice();
    const std::string text = log.Text();
    EXPECT_NE(text.find("GET /cgi-bin/Stream?Video?Acc=admin?Pwd="), std::string::npos) << text;
    EXPECT_EQ(text.find("morvenax"), std::string::npos);
    EXPECT_EQ(text.find("LimeWafer739158"), std::string::npos);
}

} // namespace
