// The IPCam drivers and their streams: the requests of each generation, the login blocks of the stream port, every type code
// over a save and a load, and cameras that stream after their login, or after their form over RTSP.
#include "../VendorFixtures.h"
#include "Periphs/Drivers/IPCam/QVPeriphIPCam.h"
#include "System/Config/QVTVX.h"
#include "System/Encoding.h"
#include "support/RtspCamera.h"
#include "support/VendorCamera.h"

using testing::HasSubstr;

namespace
{

constexpr PeriphType kIPCam = 0x01020000, kHAI = 0x01020001, kHS1Child = 0x01020003, kCA0515Child = 0x01020004;
constexpr PeriphType kCA0523 = 0x01020006, kHS1 = 0x02020002, kCA0515 = 0x02020003;
constexpr PeriphType kDynlan415 = 0x011a0001, kHLC1NAD = 0x011b0001;

const PeriphType kAllCodes[] = {kIPCam,  kHAI,       0x01020002, kHS1Child, kCA0515Child, 0x01020005,
                                kCA0523, kDynlan415, kHLC1NAD,   kHS1,      kCA0515};

const std::string kToken(IIPCamPaths::kClientTokenSize, '\x07');

std::string Query(CQVVideoBasic& video, int index)
{
    const auto request = test::NetworkAccess::Config(dynamic_cast<CQVVideoNetwork&>(video), index);
    if (!request)
        return "none";
    return (request->method == HttpMethod::Post ? "POST " : "GET ") + request->path +
           (request->method == HttpMethod::Post ? " " : "") + request->body;
}

TEST(IPCamDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    const std::pair<PeriphType, std::string_view> classes[] = {
        {kIPCam, "CQVVideoIPCam"},      {kHAI, "CQVVideoIPCamHAI"},          {0x01020002, "CQVVideoIPCamHAI"},
        {kHS1Child, "CQVVideoIPCam"},   {kCA0515Child, "CQVVideoIPCamHOEM"}, {0x01020005, "CQVVideoIPCamHTMP"},
        {kCA0523, "CQVVideoIPCamHTMP"}, {kDynlan415, "CQVVideoIPCamHTMP"},   {kHLC1NAD, "CQVVideoIPCamHTMP"},
        {kHS1, "CQVVideoIPCam"},        {kCA0515, "CQVVideoIPCamHOEM"},
    };
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const auto& [type, videoClass] : classes)
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type);
        EXPECT_FALSE(device->GetDescriptor().HasPTZ());
        EXPECT_FALSE(device->GetDescriptor().HasIO());
        const bool htmp = videoClass == "CQVVideoIPCamHTMP";
        EXPECT_EQ(device->GetDescriptor().HasVideoCodec(0, kCodecH264), htmp);
        EXPECT_EQ(device->HasAudioIn(), htmp ? 1 : 0);
        if (htmp)
        {
            ASSERT_NE(device->CreateAudioSpeaker(), nullptr);
            EXPECT_EQ(device->GetSpeakerList().GetHead()->GetClassName(), "CQVAudioSpeakerIpCamHTMP");
            EXPECT_EQ(device->GetResolutions(0, kCodecMJPEG).GetValues().size(), 8u);
        }
        if (type == kCA0515)
            dynamic_cast<CQVPeriphIPCam&>(*device).SetClientToken(kToken);
        const bool server = type == kHS1 || type == kCA0515;
        CQVPeriphBasic& added = test::AddConfigured(devices, std::move(device), 5);
        if (server)
        {
            EXPECT_EQ(added.GetVideoList(0)->GetHead(), nullptr);
            ASSERT_EQ(added.GetChildList()->GetSize(), 4u);
            CQVPeriphBasic& channel = *added.GetChildList()->GetAt(0);
            EXPECT_EQ(channel.GetTypeCode(), type == kHS1 ? kHS1Child : kCA0515Child);
            EXPECT_EQ(channel.GetVideoList(0)->GetHead()->GetClassName(), videoClass);
        }
        else
        {
            EXPECT_EQ(added.GetVideoList(0)->GetHead()->GetClassName(), htmp ? "CQVVideoIPCamHTMPH264" : videoClass);
            const auto mjpeg = test::MakeConfiguredDevice(type, kCodecMJPEG);
            EXPECT_EQ(mjpeg->GetVideoList(0)->GetHead()->GetClassName(), videoClass);
        }
    }
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
    const auto* server = dynamic_cast<const CQVPeriphIPCam*>(devices.GetAt(devices.GetSize() - 1));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetClientToken(), kToken);
    EXPECT_EQ(dynamic_cast<const IIPCamPaths&>(*server->GetChildList()->GetAt(2)).GetClientToken(), kToken);
    CQVTVX tree;
    server->SaveConfig(tree);
    std::string stored;
    ASSERT_TRUE(tree.GetString(CQVPeriphIPCam::kClientTokenKey, stored));
    EXPECT_NE(stored, HexEncode(AsBytes(kToken))); // scrambled, as a password is
    ASSERT_TRUE(tree.GetString(CQVPeriphIPCam::kClientTokenKey, stored, kScrambled));
    EXPECT_EQ(stored, HexEncode(AsBytes(kToken)));
}

TEST(IPCamDrivers, AreFoundByTheModelNamesThatCamerasAnnounce)
{
    for (const auto& [model, type] :
         {std::pair{"IPCAM HAI", kHAI}, std::pair{"IPCAM HDRV", 0x01020002u}, std::pair{"IPCAM HS1", kHS1}})
        EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Agix, model)->GetTypeCode(), type) << model;
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Agix, "IPCAM HS2"), nullptr);
}

TEST(IPCamStreams, SendTheRequestsOfTheirGeneration)
{
    struct Case
    {
        PeriphType type;
        std::string_view codec;
        std::string_view size;
        int32_t quality, rate;
        bool own;
        std::string_view request;
    };
    const Case cases[] = {
        {kIPCam, kCodecMJPEG, "640x480", 30, 10, false,
         "GET /Cmd.cgi?Cmd=ChangeResolution.cgi&ResType=&Cmd=ChangeCompressRatio.cgi&Ratio=3"},
        {kHS1Child, kCodecMJPEG, "640x480", 10, 10, false,
         "GET /Cmd.cgi?Cmd=ChangeResolution.cgi&ResType=640x480&Cmd=ChangeCompressRatio.cgi&Ratio=1"},
        {kIPCam, kCodecMJPEG, "640x480", 70, 10, true, "none"},
        {kHAI, kCodecMJPEG, "640x480", 50, 0, false,
         "GET /SetMultimedia.cgi?Audio=0&Format=PAL&Mode=mjpeg&Resolution=640x480&VBR=15&Fps=25"},
        {kHAI, kCodecMJPEG, "640x480", 90, 100005, false,
         "GET /SetMultimedia.cgi?Audio=0&Format=PAL&Mode=mjpeg&Resolution=640x480&VBR=4&Fps=1"},
        {kHAI, kCodecMJPEG, "640x480", 70, 12, true, "GET /SetMultimedia.cgi?Audio=0&Format=PAL&Mode=mjpeg"},
        {kCA0515Child, kCodecMJPEG, "640x480", 50, 0, false,
         "GET /SetMultimedia.cgi?Mode=mjpeg&Resolution=640x480&Format=PAL&Fps=30"},
        {kCA0515Child, kCodecMJPEG, "640x480", 50, 11, false,
         "GET /SetMultimedia.cgi?Mode=mjpeg&Resolution=640x480&Format=PAL&Fps=15"},
        {kCA0515Child, kCodecMJPEG, "640x480", 50, 11, true, "GET /SetMultimedia.cgi?Mode=mjpeg"},
        {kCA0523, kCodecMJPEG, "1024x768", 30, 0, false,
         "POST /apply.cgi i_Video_Type=2&i_Resolution=1&i_Jpeg_Quality=20&i_FPS=15&c32_Path_Live1=mjpeg&action=Apply"},
        {kHLC1NAD, kCodecH264, "1600x1200", 90, 4, false,
         "POST /apply.cgi i_Video_Type=3&i_Resolution=7&i_Quality=50&i_FPS=5&c32_Path_Live2=h264&action=Apply"},
        {kDynlan415, kCodecH264, "800x592", 70, 3, true, "none"},
    };
    for (const Case& row : cases)
    {
        const auto device = test::MakeConfiguredDevice(row.type, row.codec);
        device->SetDefaultParameters(row.own);
        CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
        video.GetSettings().resolutionText = row.size;
        video.GetSettings().quality = row.quality;
        video.GetSettings().frameRate = row.rate;
        EXPECT_EQ(Query(video, 0), row.request) << std::hex << row.type;
        EXPECT_EQ(Query(video, 1), "none");
    }
    const auto htmp = test::MakeConfiguredDevice(kCA0523, kCodecMJPEG);
    EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(*htmp->GetVideoList(0)->GetHead())), "/mjpeg");
    const auto h264 = test::MakeConfiguredDevice(kCA0523, kCodecH264);
    EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(*h264->GetVideoList(0)->GetHead())), "/h264");
}

TEST(IPCamStreams, LogInOnTheStreamPortOrPollAtTheSlowRates)
{
    const auto login = [](PeriphType type, bool password, const std::string& user, int32_t rate) {
        const auto device = test::MakeConfiguredDevice(type, kCodecMJPEG);
        device->SetCredentials(password, user, "pw");
        auto& video = dynamic_cast<CQVVideoHTTP&>(*device->GetVideoList(0)->GetHead());
        video.GetSettings().frameRate = rate;
        if (auto* ipcam = dynamic_cast<CQVPeriphIPCam*>(device.get()))
            ipcam->SetClientToken(kToken);
        const auto raw = test::HttpAccess::Raw(video);
        return std::tuple{raw ? std::string(raw->GetText()) : "GET " + test::HttpAccess::Path(video), video.GetPort(),
                          test::HttpAccess::Mode(video).periodMs};
    };
    EXPECT_EQ(login(kHAI, false, "admin", 10), std::tuple(std::string(56, '\0'), uint16_t{7070}, 0u));
    const std::string userBase64 = Base64Encode("admin:pw");
    EXPECT_EQ(login(kHAI, true, "admin", 100005),
              std::tuple(userBase64 + std::string(56 - userBase64.size(), '\0'), uint16_t{7070}, 5000u)); // kept and thinned
    const std::string longUser(40, 'u');
    EXPECT_EQ(std::get<0>(login(kHAI, true, longUser, 10)), Base64Encode(longUser + ":pw") + std::string(1, '\0'));
    EXPECT_EQ(std::get<0>(login(kCA0515Child, true, "admin", 10)), userBase64 + std::string(1, '\0') + kToken);
    EXPECT_EQ(login(kCA0515Child, true, "admin", 100005), std::tuple("GET /GetImage.cgi", uint16_t{7070}, 5000u));
    EXPECT_EQ(login(kIPCam, true, "admin", 10), std::tuple("GET /GetData.cgi", uint16_t{80}, 0u));
    EXPECT_EQ(login(kIPCam, true, "admin", 100005), std::tuple("GET /Jpeg/CamImg*.jpg", uint16_t{80}, 5000u));
}

// Their web side on the simulated vendor camera; the login port is its raw port, the RTSP comes from the RTSP camera.
class IPCamCamera : public VendorDeviceTest
{
protected:
    CQVVideoBasic& Make(PeriphType type, const std::string& row, bool raw)
    {
        m_web.emplace(std::map<std::string, std::string>{{"cam", row}});
        return Add(type, m_web->Port("cam"), raw ? m_web->RawPort("cam", "login") : m_web->Port("cam"), kCodecMJPEG);
    }

    std::optional<test::VendorCamera> m_web;
};

TEST_F(IPCamCamera, HaiLogsInAndStreams)
{
    BubbleCollector frames(Make(kHAI, "ipcam-hai", true));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    EXPECT_GE(m_web->CountRequests("cam", "GET /SetMultimedia.cgi?Audio=0&Format=PAL&Mode=mjpeg&Resolution="), 1);
    EXPECT_GE(m_web->CountRequests("cam", "LOGIN " + Base64Encode("admin:secret") + " 56"), 1);
}

TEST_F(IPCamCamera, HoemFailsClearlyWithoutItsTokenAndStreamsWithIt)
{
    CQVVideoBasic& video = Make(kCA0515Child, "ipcam-hoem", true);
    BubbleCollector frames(video);
    m_device->StartDevice();
    ASSERT_TRUE(WaitForLog("IPCam HOEM client token not set")) << m_log.Text();
    EXPECT_EQ(m_web->CountRequests("cam", "GET"), 0);
    m_device->StopDevice();
    dynamic_cast<CQVPeriphIPCam&>(*m_device).SetClientToken(kToken);
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_GE(m_web->CountRequests("cam", "LOGIN " + Base64Encode("admin:secret") + " 0707"), 1);
}

TEST_F(IPCamCamera, PlainPollsItsSnapshotAtTheSlowRates)
{
    CQVVideoBasic& video = Make(kIPCam, "ipcam", false);
    video.GetSettings().frameRate = 100001;
    BubbleCollector frames(video);
    m_device->StartDevice();
    ASSERT_TRUE(HurryUntil([&] { return frames.Get().size() >= 2; })) << m_log.Text();
    EXPECT_GE(m_web->CountRequests("cam", "GET /Jpeg/CamImg*.jpg"), 2);
    EXPECT_EQ(m_web->CountRequests("cam", "GET /GetData.cgi"), 0);
}

TEST_F(IPCamCamera, HtmpPostsItsFormThenPlaysOverRtsp)
{
    const test::RtspCamera rtsp({"--video", "h264"});
    m_web.emplace(std::map<std::string, std::string>{{"cam", "ipcam"}});
    BubbleCollector frames(Add(kHLC1NAD, m_web->Port("cam"), rtsp.Port(), kCodecH264));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(m_web->CountRequests("cam", "POST /apply.cgi"), 1);
    EXPECT_GE(rtsp.CountRequests("DESCRIBE /h264"), 1);
}

} // namespace
