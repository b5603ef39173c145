// The Samsung drivers, the requests of their two RTSP streams and of the SNC-550's SDVR stream, and cameras of both kinds
// against the simulated ones.
#include "../VendorFixtures.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Samsung/QVPeriphSamsung.h"
#include "support/RtspCamera.h"
#include "support/VendorCamera.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

constexpr PeriphType kSNC550 = 0x010d0001, kTemplate = 0x010d0002, kSunapi = 0x010d0003;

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
    std::unique_ptr<CQVPeriphBasic> snc550 = GetDeviceFactory().CreateByType(kSNC550);
    EXPECT_EQ(snc550->GetDisplayName(), "Samsung SNC-550");
    EXPECT_TRUE(snc550->UsesDefaultParameters());
    EXPECT_FALSE(snc550->GetDescriptor().HasVideoCodec(0, kCodecH264));
    EXPECT_EQ(snc550->CreateAudioSpeaker(), nullptr);
    EXPECT_EQ(test::AddConfigured(devices, std::move(snc550), 5).GetVideoList(0)->GetHead()->GetClassName(),
              "CQVVideoSamsungOld");
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
    for (const std::string_view model : {"SNV-6084", ""})
        EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Samsung, model)->GetTypeCode(), kSunapi);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Samsung, "SNC550")->GetTypeCode(), kSNC550);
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

TEST(SamsungSdvrStream, PostsTheFormOfItsSettingsAndLogsInWithThePasswordFirst)
{
    const auto device = test::MakeConfiguredDevice(kSNC550, kCodecMJPEG);
    auto& video = dynamic_cast<CQVVideoSamsungOld&>(*device->GetVideoList(0)->GetHead());
    EXPECT_EQ(video.GetPort(), CQVVideoSamsungOld::kControlPort);
    struct Row
    {
        std::string_view size;
        int32_t quality;
        int32_t rate;
        std::string_view expected;
    };
    const Row rows[] = {
        {"352x288", 30, 0, "&BASIC_VIDEO_SIZE=2&BASIC_VIDEO_QUALITY=4&BASIC_VIDEO_FR_CH1=25&"},
        {"704x288", 50, 1, "&BASIC_VIDEO_SIZE=1&BASIC_VIDEO_QUALITY=2&BASIC_VIDEO_FR_CH1=1&"},
        {"CIF", 70, 4, "&BASIC_VIDEO_SIZE=0&BASIC_VIDEO_QUALITY=0&BASIC_VIDEO_FR_CH1=5&"},
        {"352x288", 10, 11, "&BASIC_VIDEO_QUALITY=0&BASIC_VIDEO_FR_CH1=15&"},
        {"352x288", 90, 20, "&BASIC_VIDEO_QUALITY=0&BASIC_VIDEO_FR_CH1=20&"},
        {"352x288", 50, 100000, "&BASIC_VIDEO_FR_CH1=30&"},
        {"352x288", 50, 100001, "&BASIC_VIDEO_FR_CH1=1&"},
        {"352x288", 50, 7, "&BASIC_VIDEO_FR_CH1=10&"},
    };
    for (const Row& row : rows)
    {
        TVideoSettings& settings = video.GetSettings();
        settings.resolutionText = row.size;
        settings.quality = row.quality;
        settings.frameRate = row.rate;
        const std::string form = video.BuildForm();
        EXPECT_THAT(form, HasSubstr(row.expected)) << row.size << " " << row.quality << " " << row.rate;
        EXPECT_THAT(form, testing::StartsWith("BASIC_VIDEO_FR_CH2=1&"));
        EXPECT_THAT(form, testing::EndsWith("&BASIC_CH_1=1&BASIC_ACCESS_USER=10&BASIC_MIC_SEN=2&BASIC_RS485=2"
                                            "&BASIC_CAMERA_NAME_CH1=SNC550&BASIC_CAMERA_LOCATION=Location"
                                            "&BASIC_CAMERA_DESCRIPT=Description&BASIC_CAMERA_MEMO=Memo&BASIC_CAMERA_NAME=SNC-550"
                                            "&BASIC_CAMERA_NAME_CH2=Ch2&BASIC_CAMERA_NAME_CH3=Ch3&BASIC_CAMERA_NAME_CH4=Ch4"
                                            "&CamType=0&networkbandwidth=0"));
    }
    const std::string head("SDVR\x00\x10\x0c\x00\x19\x71\x00\x00\x14\x00\x00\x01", 16);
    EXPECT_EQ(CQVVideoSamsungOld::BuildLogin("", "").GetText(), head + std::string(16, '\0'));
    EXPECT_EQ(CQVVideoSamsungOld::BuildLogin("admin", "secret").GetText(), head + "secretadmin" + std::string(5, '\0'));
    EXPECT_EQ(CQVVideoSamsungOld::BuildLogin("administrator", "password").GetText(), head + "passwordadministrator");
}

class SamsungSdvrCamera : public VendorDeviceTest
{
protected:
    CQVVideoBasic& Start()
    {
        CQVVideoBasic& video = Add(kSNC550, m_camera.Port("cam"), m_camera.RawPort("cam", "control"), kCodecMJPEG);
        m_device->StartDevice();
        return video;
    }

    int Count(std::string_view start) const { return m_camera.CountRequests("cam", start); }

    test::VendorCamera m_camera{{{"cam", "samsung-sdvr"}}, {"--user", "admin", "--password", "secret"}};
};

TEST_F(SamsungSdvrCamera, StreamsAfterItsLoginAndKeepsTheControlConnectionAlive)
{
    BubbleCollector frames(Start());
    ASSERT_TRUE(frames.WaitFor(5)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    ExpectWholeJpegs(frames, "SDVR");
    EXPECT_EQ(Count("POST /basic_ok.cgi"), 1);
    EXPECT_EQ(Count("SDVR LOGIN secretadmin"), 1);
    EXPECT_EQ(Count("SDVR CONTROL"), 1);
    EXPECT_EQ(Count("SDVR DATA2"), 1);
    ASSERT_TRUE(HurryUntil([&] { return Count("SDVR KEEPALIVE") >= 3; }));
    const size_t count = frames.Get().size();
    EXPECT_TRUE(frames.WaitFor(count + 3)); // the replies to the keep-alives were read and dropped
    EXPECT_EQ(Count("SDVR LOGIN"), 1);
}

TEST_F(SamsungSdvrCamera, RepliesSplitAtEveryBytePassAndAReconnectionStartsWithAWholePicture)
{
    m_camera.Command("cam", "split-header");
    BubbleCollector frames(Start());
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    m_camera.Command("cam", "truncate");
    ASSERT_TRUE(test::WaitUntil([&] { return Count("SDVR LOGIN") >= 2; })) << m_log.Text();
    m_camera.Command("cam", "normal");
    const size_t count = frames.Get().size();
    ASSERT_TRUE(HurryUntil([&] { return frames.Get().size() >= count + 3; })) << m_log.Text();
    ExpectWholeJpegs(frames, "SDVR");
    EXPECT_GE(Count("POST /basic_ok.cgi"), 2);
}

TEST_F(SamsungSdvrCamera, ALoginReplyWithoutItsMarkerEndsTheAttemptWithAWarning)
{
    m_camera.Command("cam", "sdvr-refuse");
    BubbleCollector frames(Start());
    ASSERT_TRUE(WaitForLog("Samsung SDVR stream: the camera refused the login; reconnecting"));
    ASSERT_TRUE(HurryUntil([&] { return Count("SDVR LOGIN") >= 2; }));
    EXPECT_EQ(Count("SDVR CONTROL"), 0);
    EXPECT_TRUE(frames.Get().empty());
}

} // namespace
