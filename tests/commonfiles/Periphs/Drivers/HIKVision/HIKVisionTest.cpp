// The HIKVision drivers and their stream: the ISAPI documents, the request sequences with and without a reboot, every type code
// over a save and a load, and a camera that streams after the simulated camera has taken its documents.
#include "../VendorFixtures.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/HIKVision/QVPeriphHIKVision.h"
#include "Periphs/Drivers/HIKVision/QVVideoHIKVision.h"
#include "support/Child.h"
#include "support/RtspCamera.h"
#include "support/VendorCamera.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

namespace
{

constexpr PeriphType kRotating = 0x01160002, kUniversal = 0x01160007, kTemplate = 0x01160004;
constexpr PeriphType kMultiView = 0x01160008, kView = 0x01160009;

const CQVBuffer kOk = [] {
    CQVBuffer reply;
    reply.AppendString("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    return reply;
}();
const CQVBuffer kOkReboot = [] {
    CQVBuffer reply;
    reply.AppendString(
        "HTTP/1.1 200 OK\r\nContent-Length: 62\r\n\r\n<ResponseStatus><subStatusCode>rebootRequired</subStatusCode>");
    return reply;
}();

CQVVideoHIKVision& FirstStream(CQVPeriphBasic& device)
{
    return dynamic_cast<CQVVideoHIKVision&>(*device.GetVideoList(0)->GetHead());
}

// "PUT /path", for each request of one opening, with the reply given to each (the reboot reply at `rebootAt`).
std::vector<std::string> ListRequests(CQVVideoHIKVision& video, int rebootAt = -1)
{
    std::vector<std::string> sent;
    for (int index = 0; index < 8; ++index)
    {
        const auto request = test::NetworkAccess::Config(video, index);
        if (!request)
            break;
        EXPECT_EQ(request->method, HttpMethod::Put);
        sent.push_back(request->path);
        EXPECT_TRUE(test::NetworkAccess::Accept(video, index, index == rebootAt ? kOkReboot : kOk));
    }
    return sent;
}

std::string Body(CQVVideoHIKVision& video, int index)
{
    return test::NetworkAccess::Config(video, index).value_or(TDeviceRequest{}).body;
}

// The lines between the root's opening and closing tags, without their tabs and line ends.
std::vector<std::string> InnerLines(const std::string& body)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < body.size();)
    {
        const size_t end = body.find("\r\n", start);
        std::string line = body.substr(start, end - start);
        line.erase(0, line.find_first_not_of('\t'));
        lines.push_back(line);
        start = end == std::string::npos ? body.size() : end + 2;
    }
    return {lines.begin() + 2, lines.end() - 1};
}

TEST(HIKVisionStream, SendsTheRequestSequencesOfEachKindOfModel)
{
    struct Case
    {
        PeriphType type;
        int rebootAt;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {kView, -1, {"/ISAPI/System/fisheye", "/Streaming/channels/101"}},
        {kView, 0, {"/ISAPI/System/fisheye", "/ISAPI/System/reboot"}},
        {kView, 1, {"/ISAPI/System/fisheye", "/Streaming/channels/101", "/ISAPI/System/reboot"}},
        {kRotating, -1, {"/Image/channels/1/ImageFlip", "/Streaming/channels/1"}},
    };
    for (const Case& c : cases)
    {
        const auto device = test::MakeConfiguredDevice(c.type, kCodecH264);
        EXPECT_THAT(ListRequests(FirstStream(*device), c.rebootAt), ElementsAreArray(c.paths)) << std::hex << c.type;
    }

    // A model without either sends its streaming channel twice.
    auto plain = test::MakeConfiguredDevice(kRotating, kCodecH264);
    plain->GetDescriptor().video.rotations = {};
    EXPECT_THAT(ListRequests(FirstStream(*plain)), ElementsAre("/Streaming/channels/1", "/Streaming/channels/1"));

    // The camera's own settings send nothing, not even a pending reboot.
    auto own = test::MakeConfiguredDevice(kRotating, kCodecH264);
    CQVVideoHIKVision& video = FirstStream(*own);
    EXPECT_TRUE(test::NetworkAccess::Accept(video, 0, kOkReboot));
    own->SetDefaultParameters(true);
    EXPECT_EQ(test::NetworkAccess::Config(video, 0), std::nullopt);
    own->SetDefaultParameters(false);
    EXPECT_EQ(test::NetworkAccess::Config(video, 5).value().path, "/ISAPI/System/reboot");
}

TEST(HIKVisionStream, WritesTheDocumentsFromTheStreamSettings)
{
    const auto device = test::MakeConfiguredDevice(kRotating, kCodecH264);
    CQVVideoHIKVision& video = FirstStream(*device);
    TVideoSettings& settings = video.GetSettings();
    EXPECT_EQ(test::RtspAccess::Url(video), "/ch1/main");

    const std::pair<int32_t, std::vector<std::string>> flips[] = {
        {0, {"<enabled>false</enabled>"}},
        {180, {"<enabled>true</enabled>", "<ImageFlipStyle>CENTER</ImageFlipStyle>"}},
        {90, {}},
    };
    for (const auto& [rotation, lines] : flips)
    {
        settings.rotation = rotation;
        EXPECT_THAT(InnerLines(Body(video, 0)), ElementsAreArray(lines)) << rotation;
    }

    struct Case
    {
        std::string_view codec;
        bool vbr;
        int32_t maxBitRate, quality, frameRate;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {kCodecH264,
         true,
         -1,
         50,
         0,
         {"<videoCodecType>H.264</videoCodecType>", "<videoQualityControlType>VBR</videoQualityControlType>",
          "<constantBitRate>8192</constantBitRate>", "<fixedQuality>60</fixedQuality>", "<maxFrameRate>2500</maxFrameRate>"}},
        {kCodecMPEG4,
         false,
         0,
         30,
         25,
         {"<videoCodecType>MPEG4</videoCodecType>", "<videoQualityControlType>CBR</videoQualityControlType>",
          "<constantBitRate>8192</constantBitRate>", "<fixedQuality>20</fixedQuality>", "<maxFrameRate>2500</maxFrameRate>"}},
        {kCodecMJPEG,
         false,
         2048,
         70,
         15,
         {"<videoCodecType>MJPEG</videoCodecType>", "<videoQualityControlType>CBR</videoQualityControlType>",
          "<constantBitRate>2048</constantBitRate>", "<fixedQuality>100</fixedQuality>", "<maxFrameRate>1500</maxFrameRate>"}},
    };
    settings.SetResolution(FindResolutionId("1280x720"));
    settings.gov = 50;
    for (const Case& c : cases)
    {
        settings.codec = c.codec;
        settings.vbr = c.vbr;
        settings.maxBitRate = c.maxBitRate;
        settings.quality = c.quality;
        settings.frameRate = c.frameRate;
        const std::string body = Body(video, 1);
        for (const std::string& line : c.expected)
            EXPECT_THAT(body, HasSubstr("\t\t" + line + "\r\n")) << c.codec;
        EXPECT_THAT(body, HasSubstr("\t\t<videoResolutionWidth>1280</videoResolutionWidth>\r\n"
                                    "\t\t<videoResolutionHeight>720</videoResolutionHeight>\r\n"));
        EXPECT_THAT(body, HasSubstr("\t\t<keyFrameInterval>50</keyFrameInterval>\r\n"));
        EXPECT_THAT(body, HasSubstr("\t<id>1</id>\r\n\t<channelName>Stream 1</channelName>\r\n"));
        EXPECT_THAT(body, HasSubstr("<StreamingChannel version=\"1.0\" xmlns=\"http://www.hikvision.com/ver10/XMLSchema\">\r\n"));
        EXPECT_EQ(test::RunProgram({"xmllint", "--noout", "-"}, body).exitCode, 0) << body;
    }
    settings.codec = "MxPEG";
    EXPECT_THAT(Body(video, 1), Not(HasSubstr("videoCodecType")));

    // The second stream of a camera.
    device->SetUseSecondStream(true);
    device->SetRebuildSecondStream(false);
    device->ApplySettings();
    CQVVideoHIKVision& second = dynamic_cast<CQVVideoHIKVision&>(*device->GetVideoList(1)->GetHead());
    EXPECT_EQ(test::RtspAccess::Url(second), "/ch1/sub");
    EXPECT_EQ(test::NetworkAccess::Config(second, 1).value().path, "/Streaming/channels/2");
    EXPECT_THAT(Body(second, 1), HasSubstr("\t<id>2</id>\r\n\t<channelName>Stream 2</channelName>\r\n"));
}

TEST(HIKVisionStream, AViewSetsTheLensAndPlaysItsOwnChannel)
{
    const auto camera = test::MakeConfiguredDevice(kMultiView, kCodecH264);
    EXPECT_EQ(camera->GetVideoList(0)->GetHead(), nullptr);
    ASSERT_EQ(camera->GetChildList()->GetSize(), CQVPeriphHIKVisionDS2CD6332FWD::kViewCount);
    CQVPeriphBasic& view = *camera->GetChildList()->GetAt(1);
    EXPECT_TRUE(view.IsChannel());
    EXPECT_EQ(view.GetTypeCode(), kView);
    view.SetDefaultParameters(false);
    view.ApplySettings();
    CQVVideoHIKVision& video = FirstStream(view);
    EXPECT_EQ(video.GetChannelId(), "201");
    EXPECT_EQ(test::RtspAccess::Url(video), "/ch2/main");
    EXPECT_EQ(test::NetworkAccess::Config(video, 1).value().path, "/Streaming/channels/201");

    const std::tuple<int32_t, int, std::vector<std::string>> cases[] = {
        {0, 53, {"<type>desktop</type>", "<streamingMode>mode5</streamingMode>"}},
        {90, 54, {"<type>wall</type>", "<streamingMode>mode6</streamingMode>"}},
        {180, 55, {"<type>ceiling</type>", "<streamingMode>mode4</streamingMode>"}},
        {270, CQVPeriphBasic::kNoDisplayMode, {}},
    };
    for (const auto& [rotation, mode, lines] : cases)
    {
        view.SetDisplayMode(mode);
        video.GetSettings().rotation = rotation;
        const std::string body = Body(video, 0);
        EXPECT_THAT(InnerLines(body), ElementsAreArray(lines)) << rotation;
        EXPECT_THAT(body, HasSubstr("<FishEye version=\"2.0\" xmlns=\""));
        EXPECT_EQ(test::RunProgram({"xmllint", "--noout", "-"}, body).exitCode, 0) << body;
    }
}

std::vector<PeriphType> AllCodes()
{
    std::vector<PeriphType> codes;
    for (PeriphType type = 0x01160001; type <= 0x01160009; ++type)
        codes.push_back(type);
    return codes;
}

TEST(HIKVisionDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const PeriphType type : AllCodes())
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type == kTemplate ? kUniversal : type);
        EXPECT_FALSE(device->IsAutoDetecting());
        const CQVPeriphDescriptor& descriptor = device->GetDescriptor();
        EXPECT_FALSE(descriptor.HasPTZ());
        EXPECT_FALSE(descriptor.HasIO());
        EXPECT_EQ(descriptor.HasDisplayModes(), type == kMultiView || type == kView);
        EXPECT_EQ(device->OffersDefaultParameters(), type != kMultiView);
        EXPECT_TRUE(device->UsesDefaultParameters() || type == kMultiView);
        EXPECT_FALSE(device->UsesSecondStream());
        const TVideoSettings& first = device->GetVideoSettings(0);
        const TVideoCodecCaps& caps = FindVideoCodecCaps(descriptor.video, 0, first.codec);
        EXPECT_TRUE(CapabilityListContains(first.resolution, caps.resolutions)) << first.resolutionText;
        for (const int32_t rate : caps.frameRates.GetValues())
            EXPECT_LT(rate, kSlowFrameRateBase);
        for (const std::string_view codec : {kCodecH264, kCodecMPEG4, kCodecMJPEG})
            EXPECT_TRUE(descriptor.HasVideoCodec(0, codec)) << codec;
        if (type != kMultiView)
        {
            ASSERT_NE(device->CreateAudioSpeaker(), nullptr);
            EXPECT_EQ(device->GetSpeakerList().GetHead()->GetClassName(), "CQVAudioSpeakerHIKVision");
            ASSERT_NE(device->CreateAudio(), nullptr);
        }
        test::AddConfigured(devices, std::move(device), 5);
    }
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
}

TEST(HIKVisionDrivers, AreFoundByTheModelNamesThatCamerasAnnounce)
{
    const std::tuple<std::string_view, PeriphType, std::string_view> rows[] = {
        {"ARGMDSM2MP", 0x01160001, "HIKVision ARGMDSM2MP"},      {"DS-2CD2012-I", 0x01160002, "HIKVision DS-2CD2012"},
        {"DS-2CD2612F-IS", 0x01160006, "HIKVision DS-2CD2612F"}, {"DS-2CD2632F-I", 0x01160003, "HIKVision DS-2CD2632F"},
        {"DS-2CD2732F-IS", 0x01160005, "HIKVision DS-2CD2732F"}, {"DS-2CD6332FWD-I", kMultiView, "HIKVision DS-2CD6332FWD"},
        {"DS-2CD2112-I", kUniversal, "HIKVision DS-2CD2112-I"},
    };
    for (const auto& [model, type, name] : rows)
    {
        const auto device = GetDeviceFactory().CreateByModel(BrandIndex::HIKVision, model);
        ASSERT_NE(device, nullptr) << model;
        EXPECT_EQ(device->GetTypeCode(), type) << model;
        EXPECT_EQ(device->GetTypeName(), name) << model;
    }
}

// The documents go to the camera's web port, the video comes over RTSP in HTTP from another.
class HIKVisionCamera : public VendorDeviceTest
{
protected:
    CQVVideoBasic& Make(PeriphType type, const std::string& row)
    {
        m_web.emplace(std::map<std::string, std::string>{{"cam", row}});
        return Add(type, m_web->Port("cam"), m_video.Port(), kCodecMJPEG);
    }

    test::RtspCamera m_video{{"--video", "jpeg"}};
    std::optional<test::VendorCamera> m_web;
};

TEST_F(HIKVisionCamera, StreamsAfterItsDocumentsAndRebootsOnceWhenAsked)
{
    for (const auto& [row, reboots] : {std::pair{"hikvision", 0}, std::pair{"hikvision-reboot", 1}})
    {
        BubbleCollector frames(Make(0x01160002, row));
        m_device->StartDevice();
        ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
        EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
        EXPECT_EQ(m_web->CountRequests("cam", "PUT /Image/channels/1/ImageFlip"), 1) << row;
        EXPECT_EQ(m_web->CountRequests("cam", "PUT /Streaming/channels/1"), reboots == 0 ? 1 : 0) << row;
        EXPECT_EQ(m_web->CountRequests("cam", "PUT /ISAPI/System/reboot"), reboots) << row;
        EXPECT_GE(m_video.CountRequests("DESCRIBE /ch1/main"), 1);
    }
}

} // namespace
