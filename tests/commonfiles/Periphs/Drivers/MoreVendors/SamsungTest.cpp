// The Samsung drivers and the requests of their two RTSP streams, and a SUNAPI camera against the simulated ones.
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Samsung/QVPeriphSamsung.h"
#include "VendorFixtures.h"
#include "support/RtspCamera.h"
#include "support/VendorCamera.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

constexpr PeriphType kTemplate = 0x010d0002, kSunapi = 0x010d0003;

std::vector<std::string> Requests(CQVVideoBasic& video)
{
    std::vector<std::string> sent;
    auto& network = dynamic_cast<CQVVideoNetwork&>(video);
    for (int index = 0; index < 4; ++index)
    {
        const auto request = test::NetworkAccess::Config(network, index);
        if (!request)
            break;
        EXPECT_EQ(request->method, HttpMethod::Get);
        sent.push_back(request->path + request->body);
    }
    return sent;
}

void Set(TVideoSettings& settings, std::string_view codec, int32_t frameRate, int32_t quality, int32_t rotation)
{
    settings.codec = codec;
    settings.frameRate = frameRate;
    settings.quality = quality;
    settings.rotation = rotation;
}

TEST(SamsungStream, TheOlderInterfaceSetsTheVideoThenTheOrientation)
{
    std::unique_ptr<CQVPeriphBasic> device = MakeSamsungSNO5080R();
    device->SetAddress("127.0.0.1");
    device->SetDefaultParameters(false);
    device->CreateObjects(false);
    device->ApplySettings();
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    ASSERT_EQ(video.GetClassName(), "CQVVideoSamsung");
    EXPECT_EQ(video.GetPort(), 554);
    TVideoSettings& settings = video.GetSettings();
    settings.SetResolution(FindResolutionId("1280x1024"));

    Set(settings, kCodecH264, 15, 50, 180);
    EXPECT_THAT(Requests(video), ElementsAre("/cgi-bin/basic.cgi?msubmenu=video&action=apply&h4_width=1280&h4_height=1024"
                                             "&h4_frate=15&h4_compression=10",
                                             "/cgi-bin/system.cgi?msubmenu=camera&action=apply&hflip=1&vflip=1"));
    EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(video)), "/H.264/media.smp");
    const std::tuple<std::string_view, int32_t, int32_t, int32_t, std::string_view, std::string_view, std::string_view> cases[] =
        {
            {kCodecMJPEG, 0, 30, 90, "&mp_frate=30&mp_compression=20", "hflip=0&vflip=0", "/MJPEG/media.smp"},
            {kCodecMPEG4, 100005, 70, 270, "&m4_frate=100005&m4_compression=1", "hflip=0&vflip=0", "/MPEG4/media.smp"},
            {"MxPEG", 5, 90, 0, "&_width=1280&_height=1024&_frate=5&_compression=10", "hflip=0&vflip=0", ""},
        };
    for (const auto& [codec, rate, quality, rotation, video0, video1, path] : cases)
    {
        Set(settings, codec, rate, quality, rotation);
        const std::vector<std::string> sent = Requests(video);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_THAT(sent[0], HasSubstr(video0)) << codec;
        EXPECT_THAT(sent[1], HasSubstr(video1)) << codec;
        EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(video)), path);
    }
    device->SetDefaultParameters(true);
    EXPECT_TRUE(Requests(video).empty());
}

TEST(SamsungStream, SunapiSetsTheFlipThenTheProfileOfItsStream)
{
    const auto device = test::MakeConfiguredDevice(kSunapi, kCodecH264);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    ASSERT_EQ(video.GetClassName(), "CQVVideoSamsungSUNAPI20");
    EXPECT_EQ(video.GetStreamId(), CQVPeriphSamsungSUNAPI20::kCodedProfile);
    EXPECT_TRUE(video.CarriesAudioOut());
    TVideoSettings& settings = video.GetSettings();
    settings.SetResolution(FindResolutionId("1920x1080"));
    settings.maxBitRate = 0;
    settings.gov = 30;
    settings.vbr = false;
    settings.cbrPriority = true;
    Set(settings, kCodecH264, 12, 30, 180);
    EXPECT_THAT(Requests(video),
                ElementsAre("/stw-cgi/image.cgi?msubmenu=flip&action=set&HorizontalFlipEnable=True&VerticalFlipEnable=True",
                            "/stw-cgi/media.cgi?msubmenu=videoprofile&action=update&Channel=0&Profile=2&Resolution=1920x1080"
                            "&FrameRate=12&CompressionLevel=20&Bitrate=1000000&H264.GOVLength=30"
                            "&H264.BitrateControlType=CBR&H264.PriorityType=FrameRate&AudioInputEnable=True"));
    EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(video)), "/profile2/media.smp");

    const std::tuple<std::string_view, int32_t, int32_t, bool, int32_t, std::string_view> cases[] = {
        {kCodecH264, 25, 70, true, 2048,
         "&FrameRate=20&CompressionLevel=1&Bitrate=2048&H264.GOVLength=30"
         "&H264.BitrateControlType=VBR&AudioInputEnable=True"},
        {kCodecMPEG4, 0, 50, false, 0, "&FrameRate=20&CompressionLevel=10&Bitrate=1000000&AudioInputEnable=True"},
        {kCodecMJPEG, 100005, 90, false, 0, "&FrameRate=20&CompressionLevel=10&Bitrate=1000000&AudioInputEnable=True"},
    };
    for (const auto& [codec, rate, quality, vbr, bitRate, tail] : cases)
    {
        Set(settings, codec, rate, quality, 90);
        settings.vbr = vbr;
        settings.maxBitRate = bitRate;
        const std::vector<std::string> sent = Requests(video);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_THAT(sent[0], HasSubstr("HorizontalFlipEnable=False&VerticalFlipEnable=False"));
        EXPECT_THAT(sent[1], testing::EndsWith(std::string(tail))) << codec << rate;
    }

    // The MJPEG profile, and no talk-back on the second stream.
    device->SetStreamCodec(0, kCodecMJPEG);
    device->SetUseSecondStream(true);
    device->SetRebuildSecondStream(false);
    device->ApplySettings();
    EXPECT_EQ(device->GetVideoList(0)->GetHead()->GetStreamId(), CQVPeriphSamsungSUNAPI20::kMjpegProfile);
    EXPECT_FALSE(device->GetVideoList(1)->GetHead()->CarriesAudioOut());
    device->SetDefaultParameters(true);
    EXPECT_TRUE(Requests(*device->GetVideoList(0)->GetHead()).empty());
}

TEST(SamsungDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const PeriphType type : {kTemplate, kSunapi})
    {
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), kSunapi);
        EXPECT_FALSE(device->IsAutoDetecting());
        EXPECT_TRUE(device->UsesDefaultParameters());
        EXPECT_FALSE(device->GetDescriptor().HasPTZ());
        for (const int32_t rate : FindVideoCodecCaps(device->GetDescriptor().video, 0, kCodecH264).frameRates.GetValues())
            EXPECT_LE(rate, 20);
        ASSERT_NE(device->CreateAudioSpeaker(), nullptr);
        EXPECT_EQ(device->GetSpeakerList().GetHead()->GetClassName(), "CQVAudioSpeakerGeneric");
        ASSERT_NE(device->CreateAudio(), nullptr);
        test::AddConfigured(devices, std::move(device), 5);
    }
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
    for (const std::string_view model : {"SNV-6084", ""})
        EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Samsung, model)->GetTypeCode(), kSunapi);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Samsung, "SNC550"), nullptr);
}

class SamsungCamera : public VendorDeviceTest
{
protected:
    CQVVideoBasic& Make(const std::string& row)
    {
        m_web.emplace(std::map<std::string, std::string>{{"cam", row}});
        return Add(kSunapi, m_web->Port("cam"), m_video.Port(), kCodecH264);
    }

    test::RtspCamera m_video{{"--video", "h264"}};
    std::optional<test::VendorCamera> m_web;
};

TEST_F(SamsungCamera, SunapiStreamsItsProfileAfterBothRequestsPassedTheLogin)
{
    BubbleCollector frames(Make("samsung"));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::H264);
    EXPECT_GE(m_web->CountRequests("cam", "GET /stw-cgi/image.cgi?msubmenu=flip&action=set"), 2); // the challenge, then it
    EXPECT_EQ(m_web->CountRequests("cam", "GET /stw-cgi/media.cgi?msubmenu=videoprofile"), 1);    // answering the same challenge
    EXPECT_GE(m_video.CountRequests("DESCRIBE /profile2/media.smp"), 1);
}

TEST_F(SamsungCamera, ARefusedFlipStopsTheAttemptBeforeTheProfile)
{
    Make("samsung-refusing");
    m_device->StartDevice();
    ASSERT_TRUE(test::WaitUntil([&] { return m_web->CountRequests("cam", "GET /stw-cgi/image.cgi?") >= 2; }));
    ASSERT_TRUE(HurryUntil([&] { return m_web->CountRequests("cam", "GET /stw-cgi/image.cgi?") >= 4; })) << m_log.Text();
    EXPECT_EQ(m_web->CountRequests("cam", "GET /stw-cgi/media.cgi?"), 0);
    EXPECT_EQ(m_video.CountRequests("DESCRIBE"), 0);
}

} // namespace
