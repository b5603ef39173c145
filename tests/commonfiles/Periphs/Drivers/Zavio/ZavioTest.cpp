// The Zavio drivers and the NG models built on them: the parameter requests of their five stream classes, every type code, and
// cameras that stream over HTTP and RTSP.
#include "../VendorFixtures.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "support/RtspCamera.h"
#include "support/VendorCamera.h"

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace
{

// The two codes stand for two parameter layouts. The P5110 gives each codec an image number, I0
// for H264, I1 for MPEG4 and I2 for MJPEG; the F312 stays on I0 and puts the codec's name into the
// parameter.
constexpr PeriphType kF312 = 0x010b0001, kP5110 = 0x010b0005;

// Collects requests until the driver has no more. The limit of 4 ends the loop even for a driver
// that never stops, and since no case below expects more than two, a surplus request still shows
// in the comparison.
std::vector<std::string> Requests(CQVVideoBasic& video)
{
    std::vector<std::string> sent;
    for (int index = 0; index < 4; ++index)
    {
        const auto request = test::NetworkAccess::Config(dynamic_cast<CQVVideoNetwork&>(video), index);
        if (!request)
            break;
        sent.push_back(request->path + request->body);
    }
    return sent;
}

// Switches the device to a codec and returns the stream that ApplySettings leaves at the head of
// the list. Call it before Set, which writes into that stream, and do not keep the reference over
// a later change of codec, which can put another object there.
CQVVideoBasic& Stream(CQVPeriphBasic& device, std::string_view codec)
{
    device.SetStreamCodec(0, codec);
    device.ApplySettings();
    CQVVideoBasic& video = *device.GetVideoList(0)->GetHead();
    video.GetSettings().SetResolution(FindResolutionId("1280x720"));
    return video;
}

// Writes straight into the stream's settings and so goes round the device's list of rates. That
// lets rates such as 8 or 25, which the drivers do not offer, reach the code that builds the
// requests.
void Set(CQVVideoBasic& video, int32_t frameRate, int32_t rotation, int32_t quality, bool vbr, int32_t vbrQuality,
         int32_t bitRate)
{
    TVideoSettings& settings = video.GetSettings();
    settings.frameRate = frameRate;
    settings.rotation = rotation;
    settings.quality = quality;
    settings.vbr = vbr;
    settings.vbrQuality = vbrQuality;
    settings.cbrBitRate = bitRate;
}

// Most parameters go to the admin path, while rate control and the F312's compression go to the
// operator path in a second request. The P5110's MJPEG stream has its quality in the admin request
// and sends only that one.
const std::string kAdmin = "/cgi-bin/admin/param?action=update";
const std::string kOperator = "/cgi-bin/operator/param?action=update";

TEST(ZavioStream, WritesTheParametersOfEachClass)
{
    struct Case
    {
        PeriphType type;
        std::string_view codec, className;
        int32_t frameRate, rotation, quality;
        bool vbr;
        int32_t vbrQuality, bitRate;
        std::vector<std::string> requests;
    };
    // Rates move to 5, 10 or 15: 4 becomes 5, 8 becomes 10, and 11 and 25 become 15, as do 0 and
    // 100000. For 100001 the FPS parameter is left out altogether. Quality runs the other way
    // round from the number sent: 70 gives 10 and 30 gives 90, and for the P5110's MJPEG stream a
    // quality of 90 sends no Quant at all. Only a rotation of 180 turns the flip on.
    const Case cases[] = {
        {kP5110,
         kCodecH264,
         "CQVVideoZavioH264",
         25,
         180,
         50,
         true,
         70,
         0,
         {kAdmin +
              "&General.Network.RTP.R0.Multicast=1&Image.I0.Resolution=1280x720&Image.I0.FPS=15&ImageSource.I0.Sensor.Flip=on",
          kOperator + "&Image.I0.H264.Quality.Mode=vbr&Image.I0.H264.Quality.Quant=10"}},
        {kP5110,
         kCodecMPEG4,
         "CQVVideoZavioMPEG4_MG",
         8,
         90,
         50,
         false,
         0,
         1024,
         {kAdmin +
              "&General.Network.RTP.R0.Multicast=1&Image.I1.Resolution=1280x720&Image.I1.FPS=10&ImageSource.I1.Sensor.Flip=off",
          kOperator + "&Image.I1.MPEG4.Quality.Mode=cbr&Image.I1.MPEG4.Quality.BitRate=1024"}},
        {kP5110,
         kCodecMJPEG,
         "CQVVideoZavioMJPEG",
         100001,
         270,
         30,
         false,
         0,
         0,
         {kAdmin + "&General.Network.RTP.R0.Multicast=1&Image.I2.Resolution=1280x720&Image.I2.MJPEG.Quality.Mode=vbr"
                   "&Image.I2.MJPEG.Quality.Quant=90&ImageSource.I2.Sensor.Flip=off"}},
        {kP5110,
         kCodecMJPEG,
         "CQVVideoZavioMJPEG",
         0,
         0,
         90,
         false,
         0,
         0,
         {kAdmin + "&General.Network.RTP.R0.Multicast=1&Image.I2.Resolution=1280x720&Image.I2.FPS=15"
                   "&Image.I2.MJPEG.Quality.Mode=vbr&ImageSource.I2.Sensor.Flip=off"}},
        {kF312,
         kCodecMJPEG,
         "CQVVideoZavio",
         4,
         180,
         70,
         false,
         0,
         0,
         {kAdmin + "&General.Network.RTSP.Enabled=0&Image.I0.MJPEG.Resolution=1280x720&Image.I0.MJPEG.FPS=5"
                   "&Image.I0.Appearance.Flip=on",
          kOperator + "&Image.I0.MJPEG.Compression=10"}},
        {kF312,
         kCodecMPEG4,
         "CQVVideoZavioMPEG4",
         100000,
         0,
         50,
         true,
         30,
         0,
         {kAdmin + "&General.Network.RTSP.Enabled=1&General.Network.RTP.R0.Multicast=1&Image.I0.MPEG4.Resolution=1280x720"
                   "&Image.I0.MPEG4.FPS=15&Image.I0.Appearance.Flip=off",
          kOperator + "&Image.I0.MPEG4.RateControl.Mode=vbr&Image.I0.MPEG4.RateControl.Compression=90"}},
        {kF312,
         kCodecMPEG4,
         "CQVVideoZavioMPEG4",
         11,
         0,
         50,
         false,
         0,
         2048,
         {kAdmin + "&General.Network.RTSP.Enabled=1&General.Network.RTP.R0.Multicast=1&Image.I0.MPEG4.Resolution=1280x720"
                   "&Image.I0.MPEG4.FPS=15&Image.I0.Appearance.Flip=off",
          kOperator + "&Image.I0.MPEG4.RateControl.Mode=cbr&Image.I0.MPEG4.RateControl.TargetBitrate=2048"}},
    };
    for (const Case& c : cases)
    {
        const auto device = test::MakeConfiguredDevice(c.type, c.codec);
        CQVVideoBasic& video = Stream(*device, c.codec);
        // Asserted first, because the parameters of a wrong class would only produce a long and
        // misleading difference below.
        ASSERT_EQ(video.GetClassName(), c.className);
        Set(video, c.frameRate, c.rotation, c.quality, c.vbr, c.vbrQuality, c.bitRate);
        EXPECT_THAT(Requests(video), ElementsAreArray(c.requests)) << c.className << " " << c.frameRate;

        // The camera's own settings leave the network part alone.
        device->SetDefaultParameters(true);
        const std::vector<std::string> own = Requests(video);
        ASSERT_EQ(own.size(), 1u);
        // What remains is the first request up to its first image parameter, and the operator
        // request is gone. For the F312's MJPEG stream that leaves the update action and
        // RTSP.Enabled=0. The cut also removes the ImageSource parameters, whose name starts the
        // same way.
        EXPECT_EQ(own[0], c.requests[0].substr(0, c.requests[0].find("&Image")));
    }
}

TEST(ZavioStream, PlaysThePathOfItsKindAndMakesNothingOfAnUnmappedCodec)
{
    const auto p5110 = test::MakeConfiguredDevice(kP5110, kCodecH264);
    const std::pair<std::string_view, std::string_view> paths[] = {
        {kCodecMJPEG, "/video.mjpg"}, {kCodecMPEG4, "/video.mp4"}, {kCodecH264, "/video.h264"}};
    // The stream is made anew for each codec and used at once. All three classes have to derive
    // from CQVVideoRTSP for the cast, the one for /video.mjpg included.
    for (const auto& [codec, path] : paths)
        EXPECT_EQ(test::RtspAccess::Url(dynamic_cast<CQVVideoRTSP&>(Stream(*p5110, codec))), path);

    const auto f312 = test::MakeConfiguredDevice(kF312, kCodecMJPEG);
    EXPECT_FALSE(f312->GetDescriptor().HasVideoCodec(0, kCodecH264));
    // A codec that the driver does not map still gives an object, the plain base class, and not a
    // null pointer.
    EXPECT_EQ(f312->CreateVideo(kCodecH264, 0)->GetClassName(), "CQVVideoBasic");
    EXPECT_EQ(Stream(*f312, kCodecMJPEG).GetPort(), 8070);
}

TEST(ZavioDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    // Ten codes in all: six of Zavio from 0x010b0001 and four of NG from 0x01110001.
    std::vector<PeriphType> codes;
    for (PeriphType model = 1; model <= 6; ++model)
        codes.push_back(0x010b0000 + model);
    for (PeriphType model = 1; model <= 4; ++model)
        codes.push_back(0x01110000 + model);
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const PeriphType type : codes)
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type);
        EXPECT_TRUE(device->UsesDefaultParameters());
        // Only these three codes offer H264, one of them an NG model; for the others the
        // descriptor must not list it.
        const bool p5110 = type == 0x010b0005 || type == 0x010b0006 || type == 0x01110004;
        EXPECT_EQ(device->GetDescriptor().HasVideoCodec(0, kCodecH264), p5110);
        // These are the same three steps that the requests round to, so a rate picked from the
        // list reaches the camera unchanged.
        EXPECT_THAT(FindVideoCodecCaps(device->GetDescriptor().video, 0, kCodecMJPEG).frameRates.GetValues(),
                    testing::UnorderedElementsAre(5, 10, 15));
        // Has to come before the next check, which reads the head of the speaker list and needs a
        // speaker to be there.
        ASSERT_NE(device->CreateAudioSpeaker(), nullptr);
        EXPECT_EQ(device->GetSpeakerList().GetHead()->GetClassName(), "CQVAudioSpeakerZavio");
        // The list takes the device over here, so nothing in the round may use the pointer after
        // this.
        test::AddConfigured(devices, std::move(device), 10);
    }
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Zavio, "P5115")->GetTypeCode(), 0x010b0006u);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::NG, "25110")->GetTypeCode(), 0x01110004u);
    // The F312 can be made from its type code, but a lookup by this model name finds nothing.
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Zavio, "F312"), nullptr);
}

// The web server receives the parameter requests. The video port decides where the pictures come
// from: the web server itself for MJPEG over HTTP, or a separate RTSP camera.
class ZavioCamera : public VendorDeviceTest
{
protected:
    CQVVideoBasic& Make(PeriphType type, std::string_view codec, uint16_t videoPort)
    {
        return Add(type, m_web.Port("cam"), videoPort, codec);
    }

    test::VendorCamera m_web{{{"cam", "zavio"}}};
};

TEST_F(ZavioCamera, StreamsMjpegOverHttpAfterBothRequests)
{
    BubbleCollector frames(Make(kF312, kCodecMJPEG, m_web.Port("cam")));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(m_web.CountRequests("cam", "GET /cgi-bin/admin/param?action=update&General.Network.RTSP.Enabled=0&"), 1);
    // The operator request is sent only while the default parameters are off, so its presence also
    // shows that the full set of parameters was written.
    EXPECT_EQ(m_web.CountRequests("cam", "GET /cgi-bin/operator/param?action=update&Image.I0.MJPEG.Compression="), 1);
    EXPECT_EQ(m_web.CountRequests("cam", "GET /video.mjpg"), 1);
}

TEST_F(ZavioCamera, StreamsH264OverRtspInHttp)
{
    const test::RtspCamera rtsp({"--video", "h264"});
    BubbleCollector frames(Make(kP5110, kCodecH264, rtsp.Port()));
    m_device->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::H264);
    EXPECT_GE(rtsp.CountRequests("DESCRIBE /video.h264"), 1);
    // The pattern stops at the equals sign, so it matches constant and variable rate control
    // alike.
    EXPECT_EQ(m_web.CountRequests("cam", "GET /cgi-bin/operator/param?action=update&Image.I0.H264.Quality.Mode="), 1);
}

} // namespace
