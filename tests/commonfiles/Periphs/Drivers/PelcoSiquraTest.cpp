// The Pelco and Siqura drivers and their streams: Pelco's settings document, sent to a camera that answers a byte at a time,
// and Siqura's two requests.
#include "Periphs/Drivers/Pelco/QVPeriphPelco.h"
#include "VendorFixtures.h"
#include "support/RtspCamera.h"
#include "support/TcpPeer.h"
#include "support/VendorCamera.h"

#include <thread>

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

constexpr PeriphType kIMS0C10 = 0x011f0001, kIL10 = 0x011f0003, kSiqura = 0x01220001;

TEST(PelcoDrivers, KeepTheCamerasOwnSettingsAndPlayTheirStreamNumber)
{
    for (const PeriphType type : {kIMS0C10, 0x011f0002u, kIL10})
    {
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type);
        device->SetDefaultParameters(false);
        device->CreateObjects(false);
        device->ApplySettings();
        EXPECT_TRUE(device->UsesDefaultParameters()); // set back, with a log line
        auto& video = dynamic_cast<CQVVideoRTSP&>(*device->GetVideoList(0)->GetHead());
        EXPECT_EQ(video.GetClassName(), "CQVVideoPelco");
        EXPECT_EQ(video.GetPort(), 554);
        EXPECT_EQ(test::RtspAccess::Url(video), "/stream1");
        EXPECT_EQ(test::NetworkAccess::Config(video, 0), std::nullopt);
    }
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Pelco, "D5118")->GetTypeCode(), 0x011f0002u);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Pelco, "D5119"), nullptr);
}

TEST(PelcoStream, WritesOneDocumentForBothStreams)
{
    const auto device = test::MakeConfiguredDevice(kIL10, kCodecH264);
    device->SetUseSecondStream(true);
    device->SetRebuildSecondStream(false);
    device->ApplySettings();
    const auto& video = dynamic_cast<const CQVVideoPelco&>(*device->GetVideoList(0)->GetHead());
    const std::string document = video.BuildSettingsDocument();
    EXPECT_THAT(document, testing::StartsWith(R"(<?xml version="1.0" encoding="utf-16"?><s:Envelope s:encodingStyle=")"));
    EXPECT_THAT(document, HasSubstr("<s:Header><evHeader><userID>0</userID><UCN>uuid:"));
    EXPECT_THAT(document, HasSubstr("<u:SaveAllSettings xmlns:u=\"urn:schemas-pelco-com:service:StreamConfiguration:1\">"
                                    "<streamType>video</streamType><streamSettingsList>"
                                    "<streamIDSettings><stream><type>video</type><id>0</id></stream><settings></settings>"
                                    "</streamIDSettings><streamIDSettings><stream><type>video</type><id>1</id></stream>"
                                    "<settings></settings></streamIDSettings></streamSettingsList></u:SaveAllSettings>"
                                    "</s:Body></s:Envelope>"));
    EXPECT_EQ(document.find('\n'), std::string::npos);
    // The declared UTF-16 is the camera's quirk; the rest must be well formed.
    std::string asRead = document;
    asRead.replace(asRead.find("utf-16"), 6, "UTF-8");
    EXPECT_EQ(test::RunProgram({"xmllint", "--noout", "-"}, asRead).exitCode, 0) << document;
}

class PelcoCamera : public EndpointTest
{
protected:
    ~PelcoCamera() override
    {
        if (m_video)
            m_video->Stop();
    }

    test::TcpListener m_web;
    test::RtspCamera m_rtsp{{"--video", "h264"}};
    CQVListPeriphBasic m_devices{GetDeviceFactory()};
    CQVVideoBasic* m_video = nullptr;
};

TEST_F(PelcoCamera, SendsItsSettingsThenPlaysWhateverTheReplyAndHoweverItComes)
{
    CQVPeriphBasic& device = *m_devices.AddWithObjects(GetDeviceFactory().CreateByType(kIL10), true);
    device.SetAddress("127.0.0.1");
    device.SetPort(m_web.Port());
    device.SetCredentials(true, "admin", "secret");
    device.SetVideoPort(0, m_rtsp.Port());
    device.ApplySettings();
    device.SetDefaultParameters(false); // past the driver's own rule, to reach the exchange
    m_video = device.GetVideoList(0)->GetHead();
    BubbleCollector frames(*m_video);
    m_video->Start();

    const test::TcpPeer camera = m_web.Accept();
    const std::string header = camera.ReceiveHeader();
    EXPECT_THAT(header, testing::StartsWith("POST /control/StreamConfiguration-1 HTTP/1.1\r\n"));
    EXPECT_THAT(header, HasSubstr("\r\nSOAPAction: \"urn:schemas-pelco-com:service:StreamConfiguration:1#SaveAllSettings\"\r\n"));
    EXPECT_THAT(header, HasSubstr("\r\nAuthorization: Basic "));
    const std::string document = dynamic_cast<CQVVideoPelco&>(*m_video).BuildSettingsDocument();
    EXPECT_THAT(header, HasSubstr("\r\nContent-Length: " + std::to_string(document.size()) + "\r\n"));
    EXPECT_EQ(camera.Receive(document.size()), document);
    for (const char byte : std::string_view("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nnope"))
    {
        ASSERT_TRUE(camera.Send(std::string(1, byte)));
        std::this_thread::yield();
    }
    ASSERT_TRUE(HurryUntil([&] { return frames.Get().size() >= 3; })) << m_log.Text(); // after the 5 s delay
    EXPECT_GE(m_rtsp.CountRequests("DESCRIBE /stream1"), 1);
}

TEST(SiquraStream, SelectsItsProtocolAndFlipWhateverTheOwnSettings)
{
    const auto device = test::MakeConfiguredDevice(kSiqura, kCodecH264);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    auto& rtsp = dynamic_cast<CQVVideoRTSP&>(video);
    EXPECT_EQ(video.GetClassName(), "CQVVideoSiqura");
    for (const bool own : {false, true})
    {
        device->SetDefaultParameters(own);
        for (const auto& [rotation, flip] :
             {std::pair{180, "rotate=rotate"}, std::pair{90, "rotate=normal"}, std::pair{270, "rotate=normal"}})
        {
            video.GetSettings().rotation = rotation;
            EXPECT_EQ(test::NetworkAccess::Config(rtsp, 0)->path + test::NetworkAccess::Config(rtsp, 0)->body,
                      "/cgi-bin/videoprotocol.cgi?videoprotocol=2");
            EXPECT_EQ(test::NetworkAccess::Config(rtsp, 1)->body, flip);
            EXPECT_EQ(test::NetworkAccess::Config(rtsp, 2), std::nullopt);
        }
    }
    const std::pair<std::string_view, std::string_view> paths[] = {
        {kCodecH264, "/h264"}, {kCodecMPEG4, "/mpeg4"}, {kCodecMJPEG, "/jpeg"}, {"MxPEG", ""}};
    for (const auto& [codec, path] : paths)
    {
        video.GetSettings().codec = codec;
        EXPECT_EQ(test::RtspAccess::Url(rtsp), path);
    }
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Siqura, "Siqura HSD820H1-E")->GetTypeCode(), kSiqura);
}

TEST(PelcoSiquraDrivers, KeepEverythingOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const PeriphType type : {kIMS0C10, 0x011f0002u, kIL10, kSiqura})
    {
        CQVPeriphBasic* added = devices.AddWithObjects(GetDeviceFactory().CreateByType(type), true);
        added->GetVideoSettings(0).frameRate = 5;
        added->GetVideoSettings(0).rotation = 180;
        added->ApplySettings();
    }
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
}

} // namespace
