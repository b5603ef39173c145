// The Vivotek drivers, their video servers and the D-Link models built on them, the setparam requests of their streams, and the
// 6000 series' VCM tunnel against the simulated camera.
#include "../VendorFixtures.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Vivotek/QVVideoVivotek6000.h"
#include "Periphs/Drivers/Vivotek/QVVideoVivotek7000.h"
#include "Periphs/Drivers/Vivotek/QVVideoVivotek8000.h"
#include "System/Encoding.h"
#include "support/RtspCamera.h"
#include "support/TcpPeer.h"
#include "support/VendorCamera.h"

using testing::ElementsAreArray;
using testing::HasSubstr;

namespace
{

// The upper 16 bits of a code are the group that IsServer reads, 0x0203 for the video servers, and
// the lower 16 bits number the model within it.
constexpr PeriphType k6000 = 0x01060001, kDCS3420 = 0x01050001, k7000 = 0x01060002, k8000 = 0x01060003, kFE8173 = 0x0106000f;
constexpr PeriphType kVS8801 = 0x02030001, kVS8401 = 0x02030002, kUniversalServer = 0x02030003;

// Joins the path and body of the first configuration request, so a test compares one string
// wherever the driver puts its parameters. Index 1 has to be empty, which holds these drivers to a
// single request per stream. A missing request gives an empty string, so the caller's comparison
// fails instead of reading an empty optional.
std::string Body(CQVVideoBasic& video)
{
    const auto request = test::NetworkAccess::Config(dynamic_cast<CQVVideoNetwork&>(video), 0);
    EXPECT_TRUE(request.has_value());
    EXPECT_EQ(test::NetworkAccess::Config(dynamic_cast<CQVVideoNetwork&>(video), 1), std::nullopt);
    return request ? request->path + request->body : std::string();
}

TEST(Vivotek8000Stream, SetsTheEncoderOfItsChannelAndStream)
{
    const auto device = test::MakeConfiguredDevice(k8000, kCodecH264);
    device->SetUseSecondStream(true);
    device->SetRebuildSecondStream(false);
    device->ApplySettings();
    // List 1 holds the second stream. Its settings are changed on the stream itself after
    // ApplySettings, and the request is built from them without applying the device again.
    CQVVideoBasic& second = *device->GetVideoList(1)->GetHead();
    TVideoSettings& settings = second.GetSettings();
    settings.codec = kCodecH264;
    settings.SetResolution(FindResolutionId("640x480"));
    settings.frameRate = 15;
    settings.gov = 30;
    settings.vbr = false;
    settings.cbrBitRate = 2048;
    settings.cbrPriority = true;
    // The expected values are converted ones: 30 frames between key frames at 15 a second are 2
    // seconds, sent as 2000, and a bit rate of 2048 is sent as 2048000. Flip and mirror carry the
    // channel number but no stream number, while the encoder parameters carry both.
    EXPECT_EQ(Body(second), "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=h264&videoin_c0_s1_resolution=640x480"
                            "&videoin_c0_s1_h264_maxframe=15&videoin_c0_flip=0&videoin_c0_mirror=0"
                            "&videoin_c0_s1_h264_intraperiod=2000&videoin_c0_s1_h264_ratecontrolmode=cbr"
                            "&videoin_c0_s1_h264_bitrate=2048000&videoin_c0_s1_h264_prioritypolicy=framerate");
    EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(second)), "/live2.sdp");

    CQVVideoBasic& first = *device->GetVideoList(0)->GetHead();
    EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(first)), "/live.sdp");
    struct Case
    {
        std::string_view codec;
        int32_t frameRate, quality, rotation;
        bool vbr;
        int32_t vbrQuality;
        std::vector<std::string_view> parts;
    };
    // Quality comes down to steps of 1 to 5, for instance 10 to 1, 50 to 3 and 90 to 5, for
    // quality and vbrQuality alike. A rate of 0 is sent as 30 and 100005 as 1. Only the turn of
    // 180 degrees sets flip and mirror; 90 leaves both at 0. The last row has a codec without a
    // parameter name, so the codec type stays empty and two underscores meet where the name would
    // stand.
    const Case cases[] = {
        {kCodecMJPEG, 0, 90, 180, false, 0, {"_mjpeg_maxframe=30", "_flip=1&videoin_c0_mirror=1", "_mjpeg_quant=5"}},
        {kCodecMJPEG, 100005, 10, 90, false, 0, {"_mjpeg_maxframe=1", "_flip=0&videoin_c0_mirror=0", "_mjpeg_quant=1"}},
        {kCodecMPEG4, 100005, 50, 270, true, 50, {"_maxframe=1", "_intraperiod=4000", "_ratecontrolmode=vbr", "_mpeg4_quant=3"}},
        {kCodecH264, 25, 50, 0, true, 90, {"_h264_quant=5"}},
        {"MxPEG", 10, 50, 0, true, 10, {"codectype=&", "&videoin_c0_s0__maxframe=10", "&videoin_c0_s0__quant=1"}},
    };
    for (const Case& c : cases)
    {
        TVideoSettings& s = first.GetSettings();
        s.codec = c.codec;
        s.frameRate = c.frameRate;
        s.quality = c.quality;
        s.rotation = c.rotation;
        s.vbr = c.vbr;
        s.vbrQuality = c.vbrQuality;
        // Needed by the MPEG4 row: 4 frames at the 1 frame a second that 100005 becomes give an
        // intra period of 4000.
        s.gov = 4;
        const std::string body = Body(first);
        for (const std::string_view part : c.parts)
            EXPECT_THAT(body, HasSubstr(part)) << c.codec << " " << c.frameRate;
        EXPECT_THAT(body, testing::Not(HasSubstr("fisheye")));
    }

    // With the default parameters on, resolution, rate and quality drop out and only the codec
    // type remains, since the camera still has to deliver the codec that the stream will decode.
    device->SetDefaultParameters(true);
    first.GetSettings().codec = kCodecMJPEG;
    EXPECT_EQ(Body(first), "/cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=mjpeg");
}

TEST(Vivotek8000Stream, TakesTheIntraPeriodStepBelowTheKeyFrameInterval)
{
    // The period is gov divided by the rate, in milliseconds: 75 frames at 25 a second give 3000.
    // One frame at 30 a second would be 33 and is raised to 250, and 200 at 25 would be 8000 and
    // is held at 4000. Rate 0 counts as 30 and 100005 as 1, the same values that the maxframe
    // parameter gets.
    const std::tuple<int32_t, int32_t, uint32_t> cases[] = {
        {30, 0, 1000}, {1, 30, 250}, {200, 25, 4000}, {30, 15, 2000}, {15, 30, 500}, {75, 25, 3000}, {4, 100005, 4000},
    };
    for (const auto& [gov, rate, period] : cases)
        EXPECT_EQ(CQVVideoVivotek8000::GetIntraPeriod(gov, rate), period) << gov << " " << rate;
}

TEST(Vivotek8000Stream, AFisheyeModelNamesItsDewarpMode)
{
    const auto device = test::MakeConfiguredDevice(kFE8173, kCodecMJPEG);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    // The ampersand after each value marks its end. Mode 2 has no dewarp name, so its parameter is
    // still sent but with nothing between the equals sign and the next parameter.
    const std::pair<int, std::string_view> modes[] = {{42, "=1O&"}, {43, "=1P&"}, {44, "=2P&"},
                                                      {45, "=1R&"}, {46, "=4R&"}, {2, "=&"}};
    for (const auto& [mode, text] : modes)
    {
        // The mode is read from the device when the request is built, so a change shows in the
        // next request of the same stream without ApplySettings.
        device->SetDisplayMode(mode);
        EXPECT_THAT(Body(video), HasSubstr("&videoin_c0_s0_fisheyedewarpmode" + std::string(text))) << mode;
    }
}

TEST(Vivotek8000Stream, EachVideoServerNamesItsChannelsPaths)
{
    struct Case
    {
        PeriphType server;
        int channels;
        std::string_view codec;
        std::vector<std::string> paths; // of the first streams of the first three channels
    };
    // The first channel's path has no number and the following ones count from 2, so channel index
    // 2 plays /live3.sdp or /video3.mjpg. The codec picks the family of paths, and all three
    // servers share the scheme.
    const Case cases[] = {
        {kVS8401, 4, kCodecMJPEG, {"/video.mjpg", "/video2.mjpg", "/video3.mjpg"}},
        {kVS8401, 4, kCodecH264, {"/live.sdp", "/live2.sdp", "/live3.sdp"}},
        {kVS8801, 8, kCodecMJPEG, {"/video.mjpg", "/video2.mjpg", "/video3.mjpg"}},
        {kVS8801, 8, kCodecMPEG4, {"/live.sdp", "/live2.sdp", "/live3.sdp"}},
        {kUniversalServer, 4, kCodecH264, {"/live.sdp", "/live2.sdp", "/live3.sdp"}},
    };
    for (const Case& c : cases)
    {
        const auto server = test::MakeConfiguredDevice(c.server, c.codec);
        // A server has no stream of its own; the streams belong to its child devices, one for each
        // channel. The count is asserted because the loop below fetches children by index.
        EXPECT_EQ(server->GetVideoList(0)->GetHead(), nullptr);
        ASSERT_EQ(server->GetChildList()->GetSize(), c.channels);
        std::vector<std::string> paths;
        for (int index = 0; index < 3; ++index)
        {
            CQVPeriphBasic& channel = *server->GetChildList()->GetAt(index);
            EXPECT_TRUE(channel.IsChannel());
            channel.SetDefaultParameters(false);
            channel.SetStreamCodec(0, c.codec);
            channel.ApplySettings();
            CQVVideoBasic& video = *channel.GetVideoList(0)->GetHead();
            // The cast is made for the MJPEG rows too, so the classes behind the /video.mjpg paths
            // also have to derive from CQVVideoRTSP; otherwise the cast throws.
            paths.push_back(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(video)));
            EXPECT_THAT(Body(video), HasSubstr("videoin_c" + std::to_string(index) + "_s0_codectype="));
            const CQVSIPBasic* call = channel.CreateSIP();
            ASSERT_NE(call, nullptr);
            // The call number equals the channel index and starts at 0, unlike the numbers in the
            // paths, so the third channel is called as 2.
            EXPECT_EQ(call->GetCallNumber(), static_cast<uint32_t>(index));
        }
        EXPECT_THAT(paths, ElementsAreArray(c.paths)) << std::hex << c.server << " " << c.codec;
    }
    // The second stream of a channel of the VS8401.
    const auto server = test::MakeConfiguredDevice(kVS8401, kCodecH264);
    CQVPeriphBasic& channel = *server->GetChildList()->GetAt(2);
    TVideoSettings settings;
    settings.codec = kCodecMJPEG;
    // Channel 2 and stream 1 count from 0, and the path counts from 1: /video3s2.mjpg is the
    // second stream of the third channel. The codec comes from the settings passed in, here MJPEG,
    // although the server was made for H264.
    EXPECT_EQ(dynamic_cast<IVivotek8000Paths&>(channel).GetRtspPath(settings, 2, 1), "/video3s2.mjpg");
}

TEST(Vivotek7000Stream, SetsTheEncoderWithTheCamerasOwnSteps)
{
    const auto device = test::MakeConfiguredDevice(k7000, kCodecMJPEG);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    EXPECT_EQ(video.GetClassName(), "CQVVideoVivotek7000");
    TVideoSettings& settings = video.GetSettings();
    settings.SetResolution(FindResolutionId("640x480"));
    // This model has its own tables. Quality 30 gives 1 and 70 gives 5, while 10, 50 and 90 all
    // give the middle step 3. Rate 4 goes up to 5 and 30 is kept, but 0, 31 and 100005 all become
    // 25. The texts are searched for as parts of the request, so the rows for 90 and 270 degrees
    // say nothing about what follows the flip.
    const std::tuple<int32_t, int32_t, int32_t, std::string_view> cases[] = {
        {0, 30, 0, "maxframe=25&videoin_c0_s0_mjpeg_quant=1&videoin_c0_flip=0&videoin_c0_mirror=0"},
        {31, 70, 180, "maxframe=25&videoin_c0_s0_mjpeg_quant=5&videoin_c0_flip=1&videoin_c0_mirror=1"},
        {30, 90, 90, "maxframe=30&videoin_c0_s0_mjpeg_quant=3&videoin_c0_flip=0"},
        {4, 10, 270, "maxframe=5&videoin_c0_s0_mjpeg_quant=3&videoin_c0_flip=0"},
        {100005, 50, 0, "maxframe=25&videoin_c0_s0_mjpeg_quant=3"},
    };
    for (const auto& [rate, quality, rotation, tail] : cases)
    {
        settings.frameRate = rate;
        settings.quality = quality;
        settings.rotation = rotation;
        EXPECT_THAT(Body(video), HasSubstr("setparam.cgi?videoin_c0_s0_codectype=mjpeg&videoin_c0_s0_resolution=640x480"
                                           "&videoin_c0_s0_mjpeg_" +
                                           std::string(tail)))
            << rate;
    }

    device->SetStreamCodec(0, kCodecMPEG4);
    device->ApplySettings();
    // The stream is fetched again because the new codec puts an object of another class at the
    // head of the list; the earlier reference must not be used from here on.
    CQVVideoBasic& mpeg4 = *device->GetVideoList(0)->GetHead();
    EXPECT_EQ(mpeg4.GetClassName(), "CQVVideoVivotek7000MPEG4");
    // The MPEG4 stream sits in the device's first list, yet it addresses encoder s1 and plays
    // /live2.sdp. MJPEG uses s0 on the same camera.
    EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(mpeg4)), "/live2.sdp");
    // Bit rates are looked up, not multiplied: 32 is sent as 30000 and 1024 as 1000000, while 1000
    // is not in the table and becomes 4000000. The closing ampersand keeps 30000 from matching a
    // longer number.
    const std::tuple<bool, int32_t, int32_t, std::string_view> rates[] = {
        {false, 0, 32, "ratecontrolmode=cbr&videoin_c0_s1_mpeg4_bitrate=30000&"},
        {false, 0, 1024, "ratecontrolmode=cbr&videoin_c0_s1_mpeg4_bitrate=1000000&"},
        {false, 0, 1000, "ratecontrolmode=cbr&videoin_c0_s1_mpeg4_bitrate=4000000&"},
        {true, 10, 0, "ratecontrolmode=vbr&videoin_c0_s1_mpeg4_quant=3&"},
        {true, 30, 0, "ratecontrolmode=vbr&videoin_c0_s1_mpeg4_quant=1&"},
    };
    for (const auto& [vbr, quality, bitRate, text] : rates)
    {
        mpeg4.GetSettings().vbr = vbr;
        mpeg4.GetSettings().vbrQuality = quality;
        mpeg4.GetSettings().cbrBitRate = bitRate;
        EXPECT_THAT(Body(mpeg4), HasSubstr("setparam.cgi?videoin_c0_s1_codectype=mpeg4&videoin_c0_s1_resolution="));
        EXPECT_THAT(Body(mpeg4), HasSubstr("&videoin_c0_s1_mpeg4_" + std::string(text)));
    }
    device->SetDefaultParameters(true);
    EXPECT_EQ(Body(mpeg4), "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mpeg4");
}

// Gives 26 codes: 17 consecutive ones from 0x01060001 to 0x01060011 with both ends included, six
// D-Link codes that are listed singly because they have gaps between them, and the three servers.
std::vector<PeriphType> AllCodes()
{
    std::vector<PeriphType> codes;
    for (PeriphType type = 0x01060001; type <= 0x01060011; ++type)
        codes.push_back(type);
    codes.insert(codes.end(),
                 {0x01050001, 0x01050005, 0x01050006, 0x01050007, 0x0105000b, 0x01050010, kVS8801, kVS8401, kUniversalServer});
    return codes;
}

bool IsServer(PeriphType type)
{
    return type >> 16 == 0x0203;
}

// The eleven codes from 0x01060004 to 0x0106000e can be created, but the device then reports k8000
// as its type. Codes from 0x0106000f up keep their own, as the test of every code expects.
bool IsTemplate(PeriphType type)
{
    return type >= 0x01060004 && type <= 0x0106000e;
}

TEST(VivotekDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const PeriphType type : AllCodes())
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), IsTemplate(type) ? k8000 : type);
        EXPECT_FALSE(device->IsAutoDetecting());
        const CQVPeriphDescriptor& descriptor = device->GetDescriptor();
        EXPECT_FALSE(descriptor.HasPTZ());
        EXPECT_FALSE(descriptor.HasIO());
        EXPECT_EQ(descriptor.audioIn.channelCount, 0);
        EXPECT_EQ(descriptor.HasSIPAudio(),
                  device->GetClassName() != "CQVPeriphVivotek7000" && device->GetClassName() != "CQVPeriphVivotek6000");
        EXPECT_EQ(device->OffersDefaultParameters(), !IsServer(type));
        EXPECT_FALSE(device->UsesSecondStream());
        const TVideoSettings& first = device->GetVideoSettings(0);
        // The resolution that a new device starts with has to be among those offered for its
        // starting codec, or the device would begin with a choice that its own list lacks.
        const TVideoCodecCaps& caps = FindVideoCodecCaps(descriptor.video, 0, first.codec);
        EXPECT_TRUE(CapabilityListContains(first.resolution, caps.resolutions)) << first.resolutionText;
        for (const std::string_view codec : kVideoCodecs)
        {
            // Servers are left out because their own list of streams is empty and there would be
            // no head to look at.
            if (!descriptor.HasVideoCodec(0, codec) || IsServer(type))
                continue;
            const auto made = test::MakeConfiguredDevice(type, codec);
            const CQVVideoBasic* video = made->GetVideoList(0)->GetHead();
            ASSERT_NE(video, nullptr) << codec;
            // CQVVideoBasic is the plain base class, which stands in when a driver has no stream
            // for a codec. Finding it here would mean that the descriptor offers a codec nobody
            // can play.
            EXPECT_NE(video->GetClassName(), "CQVVideoBasic") << codec;
        }
        // Hands the device to the list, so this has to stay the last step of the round: the
        // pointer is empty afterwards.
        test::AddConfigured(devices, std::move(device), 5);
    }
    // The description is taken before saving, because SaveAndLoad works on the same list and the
    // comparison needs the earlier state.
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
}

TEST(VivotekDrivers, AreFoundByTheModelNamesThatCamerasAnnounce)
{
    const std::tuple<BrandIndex, std::string_view, PeriphType> rows[] = {
        {BrandIndex::Vivotek, "IP7137", k7000},       {BrandIndex::Vivotek, "VS8100", kUniversalServer},
        {BrandIndex::Vivotek, "FD8134", 0x01060010},  {BrandIndex::Vivotek, "FE8173", kFE8173},
        {BrandIndex::Vivotek, "FE8181V", 0x01060011}, {BrandIndex::DLink, "FD7142", 0x01050005},
        {BrandIndex::DLink, "DCS-6112", 0x01050007},  {BrandIndex::DLink, "DCS-7110", 0x0105000b},
        {BrandIndex::DLink, "DCS-6113", 0x01050010},  {BrandIndex::Vivotek, "IP6127", k6000},
        {BrandIndex::DLink, "IP61x7", kDCS3420},
    };
    for (const auto& [brand, model, type] : rows)
    {
        const auto device = GetDeviceFactory().CreateByModel(brand, model);
        ASSERT_NE(device, nullptr) << model;
        EXPECT_EQ(device->GetTypeCode(), type) << model;
    }
    // A bare digit must not match, although several model names contain an 8; the factory gives
    // null instead of the first model that happens to fit.
    for (const std::string_view model : {"8", ""})
        EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Vivotek, model), nullptr);
}

// Puts a device in front of the simulated web server. Configuration requests go to that server's
// port, while the video port is chosen by each test: an RTSP camera's port or the same web port.
// Make has to run before a test uses m_device.
class VivotekCamera : public VendorDeviceTest
{
protected:
    CQVVideoBasic& Make(PeriphType type, std::string_view codec, uint16_t videoPort)
    {
        return Add(type, m_web.Port("cam"), videoPort, codec);
    }

    test::VendorCamera m_web{{{"cam", "vivotek"}}};
};

TEST_F(VivotekCamera, The8000StreamsOverRtspAfterItsSetParamRequest)
{
    const test::RtspCamera rtsp({"--video", "h264"});
    BubbleCollector frames(Make(k8000, kCodecH264, rtsp.Port()));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::H264);
    // The setparam request goes to the web server and the video comes from the RTSP camera, so the
    // two counts are read from different servers.
    EXPECT_EQ(m_web.CountRequests("cam", "GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=h264&"), 1);
    EXPECT_GE(rtsp.CountRequests("DESCRIBE /live.sdp"), 1);
}

TEST_F(VivotekCamera, The7000StreamsMultipartAndPollsAtTheSlowRates)
{
    BubbleCollector frames(Make(k7000, kCodecMJPEG, m_web.Port("cam")));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(m_web.CountRequests("cam", "GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=mjpeg&"), 1);
    EXPECT_EQ(m_web.CountRequests("cam", "GET /video.mjpg"), 1);
    m_device->StopDevice();

    // The slow rates are not offered, but the stream knows them.
    CQVVideoBasic& video = *m_device->GetVideoList(0)->GetHead();
    video.GetSettings().frameRate = 100'000; // back to back
    video.Start();                           // the device would bring the rate back within its list
    // Three requests for the single picture show that the stream polls: one request alone could
    // also be a single snapshot.
    ASSERT_TRUE(test::WaitUntil([&] { return m_web.CountRequests("cam", "GET /cgi-bin/viewer/video.jpg") >= 3; }))
        << m_log.Text();
    video.Stop();
    // The count is still the one from the first run, so polling did not open the multipart stream
    // a second time.
    EXPECT_EQ(m_web.CountRequests("cam", "GET /video.mjpg"), 1);
}

TEST(Vivotek6000Stream, SetsTheEncoderWithTheCamerasOwnSteps)
{
    for (const PeriphType type : {k6000, kDCS3420})
    {
        const auto device = test::MakeConfiguredDevice(type, kCodecMJPEG);
        // Both codes have to give the same stream class, because the cast to a reference throws
        // for any other.
        auto& video = dynamic_cast<CQVVideoVivotek6000&>(*device->GetVideoList(0)->GetHead());
        struct Row
        {
            std::string_view size;
            int32_t quality;
            int32_t rotation;
            int32_t rate;
            std::string_view query;
        };
        // Size 704x576 is sent as 5 and 352x288 as 3. A rate between two steps goes up, 4 to 5 and
        // 11 to 15, and 26 falls to the highest step, 25. Rates 0 and 100000 also give 25, but
        // 100005 gives 10, where the 7000 series sends 25 and the 8000 series 1. Quality 30 gives
        // 1, 70 gives 5 and the other values here give 3.
        const Row rows[] = {
            {"704x576", 30, 180, 0, "video_codectype=1&video_size=5&video_quant=1&video_flip=1&video_maxframe=25"},
            {"352x288", 50, 0, 4, "video_codectype=1&video_size=3&video_quant=3&video_flip=0&video_maxframe=5"},
            {"352x288", 70, 90, 3, "video_codectype=1&video_size=3&video_quant=5&video_flip=0&video_maxframe=3"},
            {"352x288", 10, 270, 11, "video_codectype=1&video_size=3&video_quant=3&video_flip=0&video_maxframe=15"},
            {"352x288", 40, 0, 25, "video_codectype=1&video_size=3&video_quant=3&video_flip=0&video_maxframe=25"},
            {"352x288", 90, 0, 26, "video_codectype=1&video_size=3&video_quant=3&video_flip=0&video_maxframe=25"},
            {"352x288", 50, 0, 100000, "video_codectype=1&video_size=3&video_quant=3&video_flip=0&video_maxframe=25"},
            {"352x288", 50, 0, 100005, "video_codectype=1&video_size=3&video_quant=3&video_flip=0&video_maxframe=10"},
        };
        for (const Row& row : rows)
        {
            TVideoSettings& settings = video.GetSettings();
            settings.resolutionText = row.size;
            settings.quality = row.quality;
            settings.rotation = row.rotation;
            settings.frameRate = row.rate;
            EXPECT_EQ(video.BuildSetParamQuery(), row.query);
        }
        device->SetDefaultParameters(true);
        EXPECT_EQ(video.BuildSetParamQuery(), "video_codectype=1");
    }
    // The keep-alive: 41 characters, 56 in Base64, and the NUL that the length counts.
    const std::string keepAlive = "KEEP_ALIVE VCM/1.0 \r\nRecReport: plf=8\r\n\r\n";
    ASSERT_EQ(keepAlive.size(), 41u);
    const CQVBuffer framed = CQVVideoVivotek6000::FrameMessage(keepAlive);
    ASSERT_EQ(framed.GetSize(), 2u + 56u + 1u);
    // The length is two bytes with the high byte first: 56 characters and the NUL make 57, which
    // is 0x39. The expected string needs its explicit size of 2, because its first byte is itself
    // a NUL and would end it.
    EXPECT_EQ(framed.GetText().substr(0, 2), std::string("\x00\x39", 2));
    EXPECT_EQ(framed.GetText().substr(2, 56), Base64Encode(keepAlive));
    EXPECT_EQ(framed.GetText().back(), '\0');
}

class VivotekVcmCamera : public VendorDeviceTest
{
protected:
    // The camera's behaviour is set before the device starts, so the first connection already
    // meets it. The video port is given as 1, which is not the camera's port, so the pictures have
    // to arrive through the device's ordinary port.
    CQVVideoBasic& Start(std::string_view command = {})
    {
        if (!command.empty())
            m_camera.Command("cam", command);
        CQVVideoBasic& video = Add(k6000, m_camera.Port("cam"), 1, kCodecMJPEG);
        m_device->StartDevice();
        return video;
    }

    int Count(std::string_view start) const { return m_camera.CountRequests("cam", start); }

    test::VendorCamera m_camera{{{"cam", "vivotek-vcm"}}, {"--user", "admin", "--password", "secret"}};
};

TEST_F(VivotekVcmCamera, StreamsThroughItsTunnelAndKeepsItAlive)
{
    BubbleCollector frames(Start());
    ASSERT_TRUE(frames.WaitFor(5)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    ExpectWholeJpegs(frames);
    // Each step of the set-up may occur just once: the encoder request, the GET and POST of the
    // control connection, SETUP, the downstream request and START_STREAM. A second one would
    // reveal a reconnection that the arriving pictures would otherwise hide.
    EXPECT_EQ(Count("GET /cgi-bin/admin/setparam.cgi?video_codectype=1&video_size=5&"), 1);
    EXPECT_EQ(Count("GET /cgi-bin/control.cgi"), 1);
    EXPECT_EQ(Count("POST /cgi-bin/control.cgi"), 1);
    EXPECT_EQ(Count("VCM SETUP"), 1);
    EXPECT_EQ(Count("GET /cgi-bin/downstream.cgi?SID=1"), 1);
    EXPECT_EQ(Count("VCM START_STREAM 4711"), 1);
    ASSERT_TRUE(HurryUntil([&] { return Count("VCM KEEP_ALIVE") >= 2; }));
    const size_t count = frames.Get().size();
    EXPECT_TRUE(frames.WaitFor(count + 3)); // the acknowledgements of the keep-alives were read and dropped
    // Still a single SETUP, so the later pictures came over the first session and not over a new
    // one.
    EXPECT_EQ(Count("VCM SETUP"), 1);
}

TEST_F(VivotekVcmCamera, RepliesSplitAtEveryBytePassAndAReconnectionStartsWithAWholePicture)
{
    BubbleCollector frames(Start("split-header"));
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    m_camera.Command("cam", "truncate");
    // A second setparam request shows that the cut connection was noticed and that the stream
    // began again from its very first step.
    ASSERT_TRUE(HurryUntil([&] { return Count("GET /cgi-bin/admin/setparam.cgi?") >= 2; })) << m_log.Text();
    m_camera.Command("cam", "normal");
    const size_t count = frames.Get().size();
    ASSERT_TRUE(HurryUntil([&] { return frames.Get().size() >= count + 3; })) << m_log.Text();
    // Checks the pictures from both sides of the break: bytes of the one that was cut off must not
    // be joined to the first picture of the new connection.
    ExpectWholeJpegs(frames);
}

TEST_F(VivotekVcmCamera, AReplyWithoutItsMarkerOrARefusedDownstreamEndsTheAttempt)
{
    BubbleCollector frames(Start("vcm-no-marker"));
    ASSERT_TRUE(WaitForLog("Vivotek VCM stream: no SETUP_SYN_ACK in the camera's reply; reconnecting"));
    ASSERT_TRUE(HurryUntil([&] { return Count("VCM SETUP") >= 2; }));
    // The downstream connection is opened only after a valid reply to SETUP, so none may exist
    // after at least two failed attempts.
    EXPECT_EQ(Count("GET /cgi-bin/downstream.cgi"), 0);

    // The set-up has to succeed again before a refusal of the downstream connection can be
    // reached, so the camera returns to normal first.
    m_camera.Command("cam", "normal");
    m_camera.Command("cam", "vcm-refuse-downstream");
    ASSERT_TRUE(HurryUntil([&] { return Count("VCM CLOSE") >= 1; })) << m_log.Text();
    // Checked without waiting, which holds because STOP_STREAM has to be sent before the CLOSE
    // awaited above. The session is taken down although START_STREAM never went out.
    EXPECT_GE(Count("VCM STOP_STREAM 4711"), 1);
    EXPECT_TRUE(WaitForLog("Vivotek VCM stream: the camera refused the downstream connection; reconnecting"));
    EXPECT_EQ(Count("VCM START_STREAM"), 0);
    EXPECT_TRUE(frames.Get().empty());
}

TEST_F(VivotekVcmCamera, SendsNothingWithoutTls)
{
    Add(k6000, m_camera.Port("cam"), 1, kCodecMJPEG);
    m_device->SetSSL(true);
    // The port is set again after SetSSL so that the device surely points at the camera; if it
    // pointed elsewhere, a count of no requests would prove nothing.
    m_device->SetPort(m_camera.Port("cam"));
    m_device->StartDevice();
    ASSERT_TRUE(WaitForLog("Vivotek VCM stream: no TLS for this model"));
    EXPECT_EQ(Count("GET"), 0);
}

TEST_F(VivotekVcmCamera, SendsNoLoginWithoutAPasswordAndStopsWhileTheCameraKeepsItWaiting)
{
    // This listener accepts connections and never answers, which keeps the stream waiting for its
    // first reply.
    const test::TcpListener silent;
    Add(k6000, silent.Port(), 1, kCodecMJPEG);
    m_device->SetCredentials(false, "admin", "secret");
    m_device->SetDefaultParameters(true);
    m_device->StartDevice();
    const test::TcpPeer control = silent.Accept();
    // Two connections arrive before anything is answered, and the setparam request travels on the
    // second.
    const test::TcpPeer command = silent.Accept();
    ASSERT_TRUE(command.IsOpen());
    // The whole header is compared, so an Authorization line would fail the test. A name and
    // password are stored, but the false passed to SetCredentials keeps them out of the request.
    EXPECT_EQ(command.ReceiveHeader(), "GET /cgi-bin/admin/setparam.cgi?video_codectype=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    // The stream is still waiting for a reply that will not come, so stopping has to break into
    // that wait.
    m_device->StopDevice();
    EXPECT_FALSE(m_device->GetVideoList(0)->GetHead()->IsConnected());
}

} // namespace
