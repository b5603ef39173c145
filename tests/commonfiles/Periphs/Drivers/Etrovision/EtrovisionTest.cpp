// The Etrovision drivers and their stream: the profile values read back from the camera, the video and sound requests, every
// type code over a save and a load, and cameras that answer whole, a byte at a time, or never end their reply.
#include "../VendorFixtures.h"
#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/Drivers/Etrovision/QVPeriphEtrovision.h"
#include "support/RtspCamera.h"
#include "support/TcpPeer.h"
#include "support/VendorCamera.h"

#include <future>
#include <thread>

using testing::HasSubstr;

namespace
{

// The upper half of a code tells the brand: 0x011c for Etrovision and 0x0111 for NG, whose cameras
// run on the same driver code.
constexpr PeriphType kEV8180A = 0x011c0001, kN71UML = 0x011c0007, kEV8580UL = 0x011c0008, kCM20 = 0x011c0009;
constexpr PeriphType kNgCM20 = 0x0111000c;

// Nine Etrovision codes in a row, then the seven NG codes that share the driver. The NG list is
// written out because it is not continuous: 0x01110009 is left out.
std::vector<PeriphType> AllCodes()
{
    std::vector<PeriphType> codes;
    for (PeriphType type = 0x011c0001; type <= 0x011c0009; ++type)
        codes.push_back(type);
    for (const PeriphType type : {0x01110005u, 0x01110006u, 0x01110007u, 0x01110008u, 0x0111000au, 0x0111000bu, kNgCM20})
        codes.push_back(type);
    return codes;
}

// Needs a device whose stream 0 already has a video object, since the head of the list is
// dereferenced. The cast to a reference throws on a wrong class, which fails the test at once.
CQVVideoEtrovision& FirstStream(CQVPeriphBasic& device)
{
    return dynamic_cast<CQVVideoEtrovision&>(*device.GetVideoList(0)->GetHead());
}

// Joins path and body so that one comparison covers the whole request. The word none stands for an
// empty optional and so cannot be mistaken for a request with empty text.
std::string Query(CQVVideoEtrovision& video, int index)
{
    const auto request = test::NetworkAccess::Config(video, index);
    return request ? request->path + request->body : "none";
}

// Each code is checked alone first and then added to one shared list, so that the save and load at
// the end covers all the codes together.
TEST(EtrovisionDrivers, EveryCodeIsMadeOffersWhatIsBuiltAndKeepsItOverASaveAndALoad)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    for (const PeriphType type : AllCodes())
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type);
        const CQVPeriphDescriptor& descriptor = device->GetDescriptor();
        EXPECT_FALSE(descriptor.HasPTZ());
        EXPECT_FALSE(descriptor.HasIO());
        EXPECT_TRUE(device->OffersDefaultParameters());
        EXPECT_TRUE(device->UsesDefaultParameters());
        EXPECT_EQ(device->GetResolutions(0, kCodecH264).GetValues().size(), 5u);
        // No slow rate, meaning one at or above kSlowFrameRateBase, is offered for H.264.
        for (const int32_t rate : device->GetFrameRates(0, kCodecH264).GetValues())
            EXPECT_LT(rate, kSlowFrameRateBase);
        for (const std::string_view codec : {kCodecH264, kCodecMPEG4, kCodecMJPEG})
            EXPECT_TRUE(descriptor.HasVideoCodec(0, codec)) << codec;
        EXPECT_EQ(device->GetAudioInCodecs(), (CodecNames{kCodecG711Mu, kCodecG711A, kCodecG726}));
        EXPECT_EQ(device->HasAudioOut(), 0);
        ASSERT_NE(device->CreateAudio(), nullptr);
        EXPECT_EQ(device->GetAudioList().GetHead()->GetClassName(), "CQVAudioGeneric");
        // Ownership moves into the list here, so device is null afterwards and the checks go on
        // through the returned reference.
        CQVPeriphBasic& added = test::AddConfigured(devices, std::move(device), 12);
        EXPECT_EQ(added.GetVideoList(0)->GetHead()->GetClassName(), "CQVVideoEtrovision");
        // A separate device for the second stream, so that the ones in the shared list keep a
        // single configuration. The two flags are set before ApplySettings, which builds the
        // streams from them.
        const auto twoStreams = test::MakeConfiguredDevice(type, kCodecH264);
        twoStreams->SetUseSecondStream(true);
        twoStreams->SetRebuildSecondStream(false);
        twoStreams->ApplySettings();
        EXPECT_EQ(twoStreams->GetVideoList(1)->GetHead()->GetStreamId(), 1);
    }
    // Taken before the round trip, as the list is refilled by the load and the old objects can no
    // longer be asked.
    const std::vector<std::string> before = test::DescribeDevices(devices);
    test::SaveAndLoad(devices);
    EXPECT_EQ(test::DescribeDevices(devices), before);
}

// Names have to match in full: EV8580A-B is found, but EV8580A without its suffix is not. A code
// can also belong to another brand than the one asked for, as with NG-IPCAMEV8580UL. N7000 shows
// that an NG model outside this driver is still found.
TEST(EtrovisionDrivers, AreFoundByTheModelNamesThatCamerasAnnounce)
{
    const std::tuple<BrandIndex, std::string_view, PeriphType> rows[] = {
        {BrandIndex::Etrovision, "EV8180A-1", kEV8180A},
        {BrandIndex::Etrovision, "EV8580A-B", 0x011c0002},
        {BrandIndex::Etrovision, "EV8180Q", 0x011c0006},
        {BrandIndex::Etrovision, "XN71U-ML", kN71UML},
        {BrandIndex::Etrovision, "CM20-100", kCM20},
        {BrandIndex::NG, "NG-IPCAMEV8580AL", 0x01110006},
        {BrandIndex::NG, "NG-IPCAMEV8781A", 0x01110007},
        {BrandIndex::NG, "NG-IPCAMEV8580UL", kEV8580UL}, // the Etrovision model itself
        {BrandIndex::NG, "NG-CM20-100", kNgCM20},
        {BrandIndex::NG, "N7000", 0x01110001},
    };
    for (const auto& [brand, model, type] : rows)
    {
        const auto device = GetDeviceFactory().CreateByModel(brand, model);
        ASSERT_NE(device, nullptr) << model;
        EXPECT_EQ(device->GetTypeCode(), type) << model;
    }
    for (const auto& [brand, model] : {std::pair{BrandIndex::Etrovision, "EV8580A"}, std::pair{BrandIndex::NG, "NG-IPCAMEV8180"}})
        EXPECT_EQ(GetDeviceFactory().CreateByModel(brand, model), nullptr) << model;
}

// The mode depends on model and size together: 1920x1080 is 1mp on the EV8180A and 1080p on the
// CM20. An empty mode is a valid answer, which the CM20 gives for 640x480.
TEST(EtrovisionDrivers, NameTheSensorModeOfASize)
{
    const std::tuple<PeriphType, std::string_view, std::string_view> rows[] = {
        {kEV8180A, "1920x1080", "1mp"}, {kEV8180A, "640x480", "1mp"}, {kN71UML, "1280x720", "1080p"},
        {kN71UML, "1024x768", "1mp"},   {kN71UML, "640x480", "1mp"},  {kCM20, "1920x1080", "1080p"},
        {kCM20, "1280x1024", "1mp"},    {kCM20, "640x480", ""},       {kEV8580UL, "800x600", "1mp"},
        {kNgCM20, "352x288", ""},
    };
    for (const auto& [type, size, mode] : rows)
    {
        const auto device = GetDeviceFactory().CreateByType(type);
        // The cast to the interface works for the drivers of both brands, so the path code needs
        // no knowledge of the concrete class.
        EXPECT_EQ(dynamic_cast<const IEtrovisionPaths&>(*device).GetSensorMode(size), mode) << std::hex << type << " " << size;
    }
}

// The five values stand in the order roistartx, roistarty, audioout, record, tvout. A profile
// missing as a whole takes the values of profile 1, but a single key missing inside a profile
// stays empty and is not taken from the next one.
TEST(EtrovisionStream, KeepsTheCamerasOwnValuesOfEachProfile)
{
    // Profile 2 is missing, the value of profile 3's "record" has no closing quote, and profile 4 ends right after a key.
    const std::string reply = R"({"p":[{"profile_id_1":"1","roistartx":"0","roistarty":"4","audioout":"on","record":"off",)"
                              R"("tvout":"ntsc"},{"profile_id_3":"3","roistartx":"8","record":"on}]},{"profile_id_4":"x","tvout)";
    const auto kept = CQVVideoEtrovision::ReadProfiles(reply);
    using Values = std::array<std::string, 5>;
    EXPECT_EQ(kept[0], (Values{"0", "4", "on", "off", "ntsc"}));
    EXPECT_EQ(kept[1], kept[0]);
    // Without its closing quote the value of record runs on to the next quote in the text, the one
    // that opens profile_id_4, and so picks up the brackets between them.
    EXPECT_EQ(kept[2], (Values{"8", "", "", "on}]},{", ""}));
    EXPECT_EQ(kept[3], (Values{"", "", "", "", ""}));
    // At the end of the text a value without its closing quote is returned as far as it goes, and
    // a key without a value gives an empty string. Neither may read past the end.
    EXPECT_EQ(CQVVideoEtrovision::ReadProfileValue(R"("tvout":"pal)", "tvout", 0), "pal");
    EXPECT_EQ(CQVVideoEtrovision::ReadProfileValue(R"("tvout")", "tvout", 0), "");
    EXPECT_EQ(CQVVideoEtrovision::ReadProfileValue(R"("tvout)", "tvout", 0), "");
}

// The first stream sends everything: request 0 holds the video settings of both profiles, request
// 1 the sound, and request 2 ends the sequence. The second stream sends nothing itself, as a
// request of its own would repeat what the first has set.
TEST(EtrovisionStream, SetsBothProfilesAndTheSoundOfTheFirstStream)
{
    struct Case
    {
        std::string_view codec;
        std::string_view size;
        int32_t rate, quality, gov;
        bool vbr;
        int32_t vbrQuality, cbrBitRate;
        PeriphType type;
        std::string_view body;
    };
    // MJPEG ignores the rate control settings and sends gopsize 40, CBR and 2000 in their place,
    // and its quality of 70 becomes excellent. With VBR the vbrQuality of 30 becomes bad, and 2000
    // replaces the 4096 asked for. A codec the camera has no name for, here MxPEG, leaves codec_p1
    // out but still sends the rest.
    const Case cases[] = {
        {kCodecH264, "1280x720", 25, 50, 50, false, 0, 2048, kEV8180A,
         "sensor_mode=1mp&codec_p1=H264&resolution_p1=1280x720&framerate_p1=25&gopsize_p1=50&ratecontrol_p1=CBR&bitrate_p1=2048"
         "&quality_p1=normal"},
        {kCodecMJPEG, "800x600", 10, 70, 50, true, 30, 512, kCM20,
         "sensor_mode=1mp&codec_p1=MJPEG&resolution_p1=800x600&framerate_p1=10&quality_p1=excellent&gopsize_p1=40"
         "&ratecontrol_p1=CBR&bitrate_p1=2000"},
        {kCodecMPEG4, "1920x1080", 100005, 50, 30, true, 30, 4096, kN71UML,
         "sensor_mode=1080p&codec_p1=MPEG4&resolution_p1=1920x1080&framerate_p1=100005&gopsize_p1=30&ratecontrol_p1=VBR"
         "&quality_p1=bad&bitrate_p1=2000"},
        {"MxPEG", "640x480", 5, 50, 10, false, 0, 256, kCM20,
         "sensor_mode=&resolution_p1=640x480&framerate_p1=5&gopsize_p1=10&ratecontrol_p1=CBR&bitrate_p1=256&quality_p1=normal"},
    };
    for (const Case& row : cases)
    {
        const auto device = test::MakeConfiguredDevice(row.type, kCodecH264);
        CQVVideoEtrovision& video = FirstStream(*device);
        // The live settings are changed in place, and the request is built from them without
        // ApplySettings. No profile has been read from a camera, so no kept values follow the
        // quality.
        TVideoSettings& settings = video.GetSettings();
        settings.codec = row.codec;
        settings.resolutionText = row.size;
        settings.frameRate = row.rate;
        settings.quality = row.quality;
        settings.gov = row.gov;
        settings.vbr = row.vbr;
        settings.vbrQuality = row.vbrQuality;
        settings.cbrBitRate = row.cbrBitRate;
        EXPECT_EQ(Query(video, 0), "/config/video.cgi?" + std::string(row.body));
    }

    const auto device = test::MakeConfiguredDevice(kEV8180A, kCodecH264);
    device->SetUseSecondStream(true);
    device->SetRebuildSecondStream(false);
    device->GetVideoSettings(1).codec = kCodecMJPEG;
    device->GetVideoSettings(1).frameRate = 5;
    device->ApplySettings();
    // Has to come before CreateAudio, because the sound request exists only once there is an
    // audio-in object to take the settings from.
    EXPECT_EQ(Query(FirstStream(*device), 1), "none"); // without an audio-in object
    device->CreateAudio();
    device->GetAudioList().GetHead()->SetSettings(
        {.codec = std::string(kCodecG711Mu), .frequency = 8000, .bitRate = 64000, .channels = 1});
    CQVVideoEtrovision& video = FirstStream(*device);
    EXPECT_THAT(Query(video, 0), HasSubstr("&codec_p2=MJPEG&resolution_p2="));
    EXPECT_THAT(Query(video, 0), HasSubstr("&framerate_p2=5&quality_p2="));
    // The bit rate is sent in thousands, so 64000 becomes 64, and G.711 mu-law goes by the name
    // ulaw.
    EXPECT_EQ(Query(video, 1), "/config/audio.cgi?profileid=1&codec=ulaw&samplerate=8000&bitrate=64&channel=1");
    EXPECT_EQ(Query(video, 2), "none");
    auto& second = dynamic_cast<CQVVideoEtrovision&>(*device->GetVideoList(1)->GetHead());
    EXPECT_EQ(Query(second, 0), "none");
    // The address counts from 1 while the stream id counts from 0.
    EXPECT_EQ(test::RtspAccess::Url(second), "/rtpvideo2.sdp");
    EXPECT_EQ(test::RtspAccess::Url(video), "/rtpvideo1.sdp");
    device->SetDefaultParameters(true);
    EXPECT_EQ(Query(video, 0), "none");
    EXPECT_EQ(Query(video, 1), "none");
}

// The profiles are read from a web port of the test's, or of the simulated camera; the video comes from the RTSP camera.
class EtrovisionCamera : public VendorDeviceTest
{
protected:
    // Starts the device at once, so the listener behind webPort has to be open already; the caller
    // then accepts the profile read.
    CQVVideoBasic& Make(uint16_t webPort)
    {
        CQVVideoBasic& video = Add(kEV8180A, webPort, m_video.Port(), kCodecH264);
        m_device->StartDevice();
        return video;
    }

    // The peer is kept in the fixture so that the connection stays open after the return. The
    // reference holds until the next call replaces it.
    const test::TcpPeer& AcceptProfileRead()
    {
        m_peer = m_listener.Accept();
        // The first 33 characters are the complete request line, so this also proves that nothing
        // follows the question mark: an empty query reads the profiles, and one with parameters
        // sets them.
        EXPECT_EQ(m_peer.ReceiveHeader().substr(0, 33), "GET /config/video.cgi? HTTP/1.1\r\n");
        return m_peer;
    }

    test::RtspCamera m_video{{"--video", "h264", "--audio", "pcmu"}};
    test::TcpListener m_listener;
    test::TcpPeer m_peer;
};

// The order seen by the camera is read, set, sound, then RTSP. The audio-in object and its
// settings have to exist before StartDevice, or the audio.cgi request would not be sent.
TEST_F(EtrovisionCamera, SendsTheCamerasValuesBackAndItsSoundReachesTheAudioInObject)
{
    const test::VendorCamera web(std::map<std::string, std::string>{{"cam", "etrovision"}});
    CQVVideoBasic& video = Add(kEV8180A, web.Port("cam"), m_video.Port(), kCodecH264);
    m_device->CreateAudio();
    m_device->GetAudioList().GetHead()->SetSettings(
        {.codec = std::string(kCodecG711Mu), .frequency = 8000, .bitRate = 64000, .channels = 1});
    BubbleCollector frames(video);
    m_device->StartDevice();
    ASSERT_TRUE(HurryUntil([&] { return frames.Get().size() >= 3; })) << m_log.Text(); // after the 7 s
    // The prefix fits both the read and the set request, hence two; the longer prefix on the next
    // line singles out the set.
    EXPECT_EQ(web.CountRequests("cam", "GET /config/video.cgi?"), 2);                  // read, then set
    EXPECT_EQ(web.CountRequests("cam", "GET /config/video.cgi?sensor_mode=1mp&codec_p1=H264&"), 1);
    EXPECT_EQ(web.CountRequests("cam", "GET /config/audio.cgi?profileid=1&codec=ulaw&samplerate=8000&bitrate=64&channel=1"), 1);
    const auto& kept = dynamic_cast<CQVVideoEtrovision&>(video).GetKeptValues();
    // Index 1 is profile 2, and the values 0 and 4 are its roistartx and tvout.
    EXPECT_EQ(kept[1][0], "16");
    EXPECT_EQ(kept[1][4], "pal");
    EXPECT_EQ(m_video.CountRequests("DESCRIBE /rtpvideo1.sdp"), 1);
    // Waited for separately, since three video frames do not prove that the sound is connected
    // yet.
    EXPECT_TRUE(test::WaitUntil([&] { return m_device->GetAudioList().GetHead()->IsConnected(); }));
}

// The reply has no Content-Length and its connection stays open, so the driver has to find the end
// in the text itself, however it is split.
TEST_F(EtrovisionCamera, ReadsAReplyThatComesAByteAtATime)
{
    BubbleCollector frames(Make(m_listener.Port()));
    const test::TcpPeer& camera = AcceptProfileRead();
    const std::string reply = "HTTP/1.0 200 OK\r\n\r\n{\"a\":[{\"profile_id_1\":\"1\",\"tvout\":\"p&l\"}]}";
    for (const char byte : reply)
    {
        ASSERT_TRUE(camera.Send(std::string(1, byte)));
        // Gives the reading thread a chance to take each byte alone, though the system may still
        // join some.
        std::this_thread::yield();
    }
    // The form then comes on a connection of its own, with the camera's value encoded.
    const test::TcpPeer form = m_listener.Accept();
    // The ampersand has to go as %26, or it would split the query in two. Profile 2 is missing
    // from the reply and so sends the value of profile 1.
    EXPECT_THAT(form.ReceiveHeader(), HasSubstr("&tvout_p1=p%26l&tvout_p2=p%26l HTTP/1.1\r\n"));
    ASSERT_TRUE(HurryUntil([&] { return frames.Get().size() >= 3; })) << m_log.Text();
}

TEST_F(EtrovisionCamera, GivesUpAReplyThatNeverEndsAndTriesAgain)
{
    Make(m_listener.Port());
    const test::TcpPeer& camera = AcceptProfileRead();
    const std::string filler(64 * 1024, 'x');
    ASSERT_TRUE(camera.Send("HTTP/1.0 200 OK\r\n\r\n"));
    // With the limit of 1048576 and blocks of 65536 this sends up to 17 blocks, one more than the
    // limit holds. A failed Send is a normal way out, as the driver may close the connection in
    // the middle.
    for (size_t sent = 0; sent <= CQVVideoEtrovision::kMaxProfileReply && camera.Send(filler); sent += filler.size())
    {
    }
    ASSERT_TRUE(WaitForLog("profile reply passes 1048576 bytes without ending")) << m_log.Text();
    EXPECT_TRUE(camera.ReceiveToEnd().empty()); // dropped
    // Accept blocks, so it runs on its own thread while this one keeps HurryUntil going. The
    // launch policy has to be async, since a deferred call would never report ready. The future
    // waits for Accept when it is destroyed, so a failed assertion returns only after that call
    // ends.
    auto next = std::async(std::launch::async, [&] { return m_listener.Accept(); });
    ASSERT_TRUE(HurryUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const std::string log = m_log.Text();
    // The first and last match are the same, so the retry has not logged the warning a second
    // time.
    EXPECT_EQ(log.find("profile reply passes"), log.rfind("profile reply passes")); // one warning
}

} // namespace
