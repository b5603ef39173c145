/*
 * Runs the ONVIF driver against a simulated camera on the local machine and judges it mostly by
 * the text lines in which that camera records each request. The fixture owns the camera, an RTSP
 * peer where frames are wanted, and the device list; most tests detect the camera first and then
 * stream, move, store presets or switch relays. Requests can arrive after the call that caused
 * them has returned, so tests wait for a line before they compare it. A refused request is
 * recorded with "refused" in front, so a search for its plain name finds the accepted ones alone.
 * The camera's counts add up over its lifetime and start again when it is replaced.
 */
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Periphs/QVListPeriphBasic.h"
#include "support/Certificate.h"
#include "support/LogCapture.h"
#include "support/OnvifCamera.h"
#include "support/RtspCamera.h"
#include "support/TcpPeer.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// The tail that both encoders must show after a write: the driver changes the fields in front of
// it and has to send these back as it read them. It begins with a space because it is appended
// directly to the expected line.
const std::string kUntouchedSettings = " 239.1.2.3 65535 5 true PT60S";

// Turns the ids into labels in the order in which the capabilities hold them, so callers that
// compare with ElementsAre check the order as well as the contents.
std::vector<std::string> ListResolutions(const CQVPeriphBasic& device, int stream, std::string_view codec)
{
    std::vector<std::string> labels;
    for (const ResolutionId id : FindVideoCodecCaps(device.GetDescriptor().video, stream, codec).resolutions.GetValues())
        labels.push_back(GetResolution(id).label);
    return labels;
}

// Goes through a real file to get the whole saved state as one text, which lets a test compare two
// states of a device without naming a single field.
std::string SaveAsXML(const CQVPeriphBasic& device)
{
    const test::TempDir folder;
    CQVConfigFile file;
    device.SaveXML(file);
    EXPECT_TRUE(file.Save(folder.Path("device.xml")));
    return test::ReadFile(folder.Path("device.xml"));
}

// Watches the first stream of list 0 only, whose head must exist. A measured rate above 0 is the
// proof that frames really arrived; a test that needs the second stream has to wait for it by
// other means.
bool DeliversFrames(const CQVPeriphBasic& device)
{
    return test::WaitUntil([&] { return device.GetVideoList(0)->GetHead()->GetFrameRate() > 0; });
}

// Members are destroyed in reverse order of declaration, so the device list goes before the camera
// and the RTSP peer, and devices still find their peers while they shut down. `device` must stay
// below `devices`, because its initializer adds to that list.
class OnvifDriver : public testing::Test
{
protected:
    // Also in the place of an earlier one.
    void StartCamera(test::Arguments options = {})
    {
        options.insert(options.end(), {"--password", "secret"});
        // Emplacing destroys the earlier camera before it builds the new one, which frees its port
        // first. The port is therefore read from the new camera afterwards.
        camera.emplace(options);
        device->SetAddress("127.0.0.1");
        device->SetPort(camera->Port());
        device->SetCredentials(true, "admin", "secret");
    }

    // An ASSERT in a helper leaves only the helper. Callers wrap this in ASSERT_NO_FATAL_FAILURE,
    // or the test would go on with a device that was never detected.
    void Detect(const test::Arguments& options = {})
    {
        StartCamera(options);
        ASSERT_TRUE(device->AutoDetect()) << camera->LastRequest();
    }

    // The announced stream URI names a host reserved for documentation, with the port of the local
    // RTSP peer. Frames can arrive only if the driver puts the device's own address in place of
    // that host and keeps the port.
    void DetectWithVideo(test::Arguments options = {})
    {
        video.emplace();
        options.insert(options.end(), {"--uri", "rtsp://192.0.2.1:" + std::to_string(video->Port())});
        Detect(options);
    }

    // Takes `device` from the list again after the load. Streams, presets, settings and PTZ
    // objects fetched before the call belong to the earlier state and must be fetched again too.
    // The cast throws if the loaded device is of another class.
    void SaveAndLoad()
    {
        CQVTVX tree;
        devices.SaveConfig(tree);
        devices.LoadConfig(tree);
        device = &dynamic_cast<CQVPeriphONVIF&>(*devices.GetAt(0));
    }

    // The camera's next line that begins with the text, after `act`.
    std::string Heard(std::string_view start, const std::function<void()>& act)
    {
        // Counting first makes old lines harmless: with one "Stop" already recorded, this waits
        // for a second and returns the entry at index 1. If none comes in time, the text returned
        // cannot match an expectation and shows the last request in the failure message.
        const size_t before = camera->Requests(start).size();
        act();
        return camera->WaitForRequests(start, before + 1) ? camera->Requests(start)[before]
                                                          : "nothing, but " + camera->LastRequest();
    }

    // The list takes ownership, and the pointer handed back is for use only until the preset is
    // removed or the list is loaded again.
    CQVPTZPosition* AddPreset(std::string_view name)
    {
        auto preset = std::make_unique<CQVPTZPosition>();
        preset->SetName(name);
        return device->GetPTZ()->AddPosition(std::move(preset));
    }

    std::optional<test::RtspCamera> video;
    std::optional<test::OnvifCamera> camera;
    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVPeriphONVIF* device = &dynamic_cast<CQVPeriphONVIF&>(*devices.Add(devices.CreateByModel(BrandIndex::ONVIF, "X")));
};

TEST_F(OnvifDriver, DetectsWhatACameraOffers)
{
    // Before a detection there is nothing to stream, and the request to keep presets in the camera
    // does not stick, because the device does not yet know that the camera can.
    EXPECT_EQ(device->CreateVideo(kCodecH264, 0), nullptr);
    device->SetUsePreposition(true);
    EXPECT_FALSE(device->GetUsePreposition());
    ASSERT_NO_FATAL_FAILURE(Detect());

    const CQVPeriphDescriptor& offers = device->GetDescriptor();
    EXPECT_THAT(offers.identity, testing::FieldsAre(0x01200001u, "ONVIF - X", ""));
    EXPECT_EQ(device->GetChildList(), nullptr);
    // Profiles count from 1 while streams count from 0: profile 1 feeds stream 0 with H.264, and
    // profile 2 feeds stream 1 with MJPEG.
    EXPECT_EQ(device->GetProfile(1).profile.token, "main0");
    EXPECT_EQ(device->GetProfile(2).profile.token, "still0");
    EXPECT_THAT(ListResolutions(*device, 0, kCodecH264), ElementsAre("1920x1080", "1280x720"));
    EXPECT_THAT(ListResolutions(*device, 1, kCodecMJPEG), ElementsAre("640x480", "352x288"));
    EXPECT_THAT(FindVideoCodecCaps(offers.video, 0, kCodecH264).maxBitRates.GetValues(),
                ElementsAre(8192, 4096, 2048, 1024, 512, 256, 128, 64));
    EXPECT_FALSE(offers.HasVideoCodec(0, kCodecMPEG4) || offers.HasMaxBitRates(1, kCodecMJPEG) || offers.HasAudioOut());
    EXPECT_TRUE(offers.HasAudioInCodec(kCodecG711Mu));
    EXPECT_EQ(offers.io, (TIOCaps{.outputs = 2}));
    EXPECT_EQ(offers.ptz, (TPTZCaps{true, true, true, true, true, true, false}));
    EXPECT_EQ(device->GetPTZ()->GetClassName(), "CQVPTZONVIF");

    // Levels 30 to 70 are spread over the camera's 2 to 10, so 50 lands in the middle on 6. A
    // frame rate of 0 becomes the highest, 20, as 50 does, whereas a bit rate of 0 becomes the
    // lowest, 64.
    EXPECT_THAT(
        (std::array{device->GetQualityForLevel(1, 30), device->GetQualityForLevel(1, 50), device->GetQualityForLevel(1, 70),
                    device->ClampFrameRate(1, 0), device->ClampFrameRate(1, 50), device->ClampBitRate(1, 0)}),
        ElementsAre(2, 6, 10, 20, 20, 64));
}

TEST_F(OnvifDriver, DetectsOverTlsACameraWithOneProfileOrWithNoSource)
{
    const test::Certificate certificate;
    // Has to precede Detect, which already talks to the camera. It is turned off again below
    // because the second camera is started without TLS.
    device->SetSSL(true);
    ASSERT_NO_FATAL_FAILURE(Detect({"--one-profile", "--tls", certificate.Path(), certificate.KeyPath()}));
    EXPECT_TRUE(device->GetDescriptor().HasVideo(0));
    EXPECT_FALSE(device->UsesSecondStream());

    device->SetSSL(false);
    // A camera without a video source is still a successful detection: the device counts as
    // configured, so code that wants a stream must ask HasVideo as well.
    ASSERT_NO_FATAL_FAILURE(Detect({"--sources", "0"}));
    EXPECT_TRUE(device->IsConfigured());
    EXPECT_FALSE(device->GetDescriptor().HasVideo(0));
}

TEST_F(OnvifDriver, AFailedDetectionChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    // The replacement has two sources where the detected one had one, so a detection that applied
    // even part of its findings before failing would change the saved text.
    StartCamera({"--sources", "2"});
    // Taken after StartCamera, since that sets a new port on the device, which would otherwise
    // look like a change made by the detection.
    const std::string before = SaveAsXML(*device);
    for (const auto& [operation, way] :
         {std::pair("GetCapabilities", "drop"), std::pair("GetProfiles", "empty"),
          std::pair("GetVideoEncoderConfigurationOptions", "fault"), std::pair("GetVideoSources", "stall")})
    {
        camera->Answer(operation, way);
        EXPECT_FALSE(device->AutoDetect()) << operation;
        camera->Answer(operation, "normal");
    }
    device->SetCredentials(true, "admin", "wrong");
    EXPECT_FALSE(device->AutoDetect());
    // The right password goes back before the comparison, so that only what the failed detections
    // did could make a difference.
    device->SetCredentials(true, "admin", "secret");
    EXPECT_EQ(SaveAsXML(*device), before);
}

TEST_F(OnvifDriver, SetsTheEncodersAndStreamsAfterALoadWithoutANewDetection)
{
    ASSERT_NO_FATAL_FAILURE(DetectWithVideo());
    // Three of these four values are converted on the way to the camera: quality 70 becomes 10,
    // frame rate 25 is limited to 20 and gov 90 to 60, while the bit rate of 2048 passes
    // unchanged. The expected line below shows them as "10 20 1 2048 60".
    TVideoSettings& settings = device->GetVideoSettings(0);
    settings.quality = 70;
    settings.frameRate = 25;
    settings.gov = 90;
    settings.maxBitRate = 2048;
    device->ApplySettings();
    device->SetRtspConnection(1, RtspTransport::Udp);
    const CQVPeriphDescriptor before = device->GetDescriptor();
    SaveAndLoad();
    EXPECT_EQ(device->GetDescriptor().video, before.video);
    EXPECT_EQ(device->GetDescriptor().ptz, before.ptz);

    device->StartDevice();
    ASSERT_TRUE(DeliversFrames(*device));
    // DeliversFrames has looked at stream 0 only; the second PLAY shows that stream 1 has sent its
    // requests too, and only then may the device be stopped and its lines compared.
    ASSERT_TRUE(test::WaitUntil([&] { return video->CountRequests("PLAY") == 2; }));
    device->StopDevice();
    // The two streams connect independently, so their requests may reach the camera in either
    // order.
    EXPECT_THAT(camera->Requests("SetVideo"),
                testing::UnorderedElementsAre(
                    "SetVideoEncoderConfiguration enc-main0 H264 1920x1080 10 20 1 2048 60 High" + kUntouchedSettings,
                    "SetVideoEncoderConfiguration enc-still0 JPEG 640x480 6 12 1 3000" + kUntouchedSettings));
    EXPECT_THAT(camera->Requests("GetStreamUri"),
                testing::UnorderedElementsAre("GetStreamUri main0 HTTP", "GetStreamUri still0 UDP"));
    // The query holds an ampersand, which is escaped inside the XML reply; the path must come out
    // of the parsing with a plain one.
    EXPECT_EQ(video->CountRequests("DESCRIBE /main0?a=1&b=2"), 1);
    EXPECT_EQ(device->GetVideoPort(0), video->Port());
    // Still the single request of the first detection: the loaded device streams from its stored
    // profiles.
    EXPECT_EQ(camera->Requests("GetProfiles").size(), 1u);
}

TEST_F(OnvifDriver, NeverWritesAnEncoderValueThatItDoesNotKnow)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    // The encoder is dealt with before the stream URI is asked for, so once GetStreamUri is heard
    // the count of writes is final. Refused writes count too, because even an attempt would break
    // the rule.
    const auto connect = [&] {
        const auto stream = device->GetVideoList(1)->GetHead();
        Heard("GetStreamUri", [&] { stream->Start(); });
        stream->Stop();
        return camera->Requests("SetVideo").size() + camera->Requests("refused SetVideo").size();
    };
    // The camera no longer tells its configuration, but the detection has just read it, so the
    // first connection can still write complete values.
    camera->Answer("GetVideoEncoderConfigurations", "fault");
    ASSERT_EQ(connect(), 1u);
    EXPECT_THAT(camera->Requests("SetVideo"), ElementsAre(testing::HasSubstr("JPEG 640x480 6 12 1 3000")));

    // What the detection read does not survive the load. With the camera still failing to tell,
    // the driver leaves the encoder alone and the total stays at 1.
    SaveAndLoad();
    EXPECT_EQ(connect(), 1u);

    // The camera answers again, but with default parameters on, its own settings rule and nothing
    // is written.
    camera->Answer("GetVideoEncoderConfigurations", "normal");
    device->SetDefaultParameters(true);
    EXPECT_EQ(connect(), 1u);
}

// The camera keeps what it is sent in its flash.
TEST_F(OnvifDriver, WritesAnEncoderOnlyWhenItHoldsSomethingElse)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    CQVVideoBasic& stream = *device->GetVideoList(0)->GetHead();
    const auto connect = [&] {
        Heard("GetStreamUri", [&] { stream.Start(); });
        stream.Stop();
        return camera->Requests("SetVideo").size();
    };
    // The first connection writes because the camera holds other values; the second reads back
    // what was written and adds nothing. The total counts all connections so far, so an unchanged
    // number means no write.
    EXPECT_EQ(connect(), 1u);
    EXPECT_EQ(connect(), 1u);

    // When the camera cannot tell what it holds, the stream compares with what it last wrote
    // itself. The same values are not sent again, but the new frame rate of 5 is, which raises the
    // total to 2.
    camera->Answer("GetVideoEncoderConfigurations", "fault");
    EXPECT_EQ(connect(), 1u);
    device->GetVideoSettings(0).frameRate = 5;
    device->ApplySettings();
    EXPECT_EQ(connect(), 2u);
    camera->Answer("GetVideoEncoderConfigurations", "normal");
    EXPECT_EQ(connect(), 2u);
    EXPECT_THAT(camera->Requests("SetVideo").back(), testing::HasSubstr("H264 1920x1080 6 5 1"));

    // Another stream object knows nothing of what the first one wrote; the camera does.
    SaveAndLoad();
    EXPECT_EQ(Heard("GetStreamUri", [&] { device->GetVideoList(0)->GetHead()->Start(); }), "GetStreamUri main0 HTTP");
    EXPECT_EQ(camera->Requests("SetVideo").size(), 2u);
}

TEST_F(OnvifDriver, AStreamWhoseLoginIsRefusedSaysSoAndAsksNoFurther)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    CQVVideoBasic& stream = *device->GetVideoList(0)->GetHead();
    const auto refusal = [&] {
        stream.Start();
        EXPECT_TRUE(test::WaitUntil([&] { return stream.GetFault().code == LinkFault::Unauthorized; }));
        const std::string detail = stream.GetFault().detail;
        stream.Stop();
        return detail;
    };
    // The refusal comes here as an HTTP status, and further down, with a wrong password, as a SOAP
    // fault. Both must end in the same fault code, with the detail telling them apart.
    camera->Answer("GetVideoEncoderConfigurations", "denied");
    EXPECT_EQ(refusal(), "401 Unauthorized");
    // The connection ends at the first refused step: neither the write nor the question for the
    // URI that would follow is sent.
    EXPECT_THAT(camera->Requests("SetVideo"), IsEmpty());
    EXPECT_THAT(camera->Requests("GetStreamUri"), IsEmpty());

    camera->Answer("GetVideoEncoderConfigurations", "normal");
    device->SetCredentials(true, "admin", "wrong");
    device->ApplySettings();
    EXPECT_EQ(refusal(), "ter:NotAuthorized");
    EXPECT_THAT(camera->Requests("GetStreamUri"), IsEmpty());
}

TEST_F(OnvifDriver, ChoosesTheTransportAndThePortByTheUri)
{
    struct TCase
    {
        std::string scheme;
        test::Arguments options;
        std::string protocol;
        std::string firstBytes;
    };
    // Each case is taken by value because its options are extended in the loop. The first two
    // bytes received identify the protocol: "OP" begins an RTSP OPTIONS, "GE" an HTTP GET, and
    // 0x16 0x03 a TLS handshake record.
    for (auto [scheme, options, protocol, firstBytes] :
         {TCase{"rtsp", {"--udp-only"}, "UDP", "OP"}, TCase{"http", {}, "HTTP", "GE"}, TCase{"https", {}, "HTTP", "\x16\x03"}})
    {
        const test::TcpListener streamer;
        // Neither the host nor the login in this URI belongs to the device. The connection reaches
        // the local listener only if the driver takes the scheme and port from the URI and the
        // host from its own settings.
        options.insert(options.end(), {"--uri", scheme + "://someone:else@192.0.2.1:" + std::to_string(streamer.Port())});
        ASSERT_NO_FATAL_FAILURE(Detect(options));
        CQVVideoBasic& stream = *device->GetVideoList(1)->GetHead();
        EXPECT_EQ(Heard("GetStreamUri", [&] { stream.Start(); }), "GetStreamUri still0 " + protocol);
        EXPECT_EQ(streamer.Accept().Receive(2), firstBytes) << scheme;
        stream.Stop();
    }
}

TEST_F(OnvifDriver, EachSourceOfAnEncoderIsAChannelOnItsOwnTokens)
{
    ASSERT_NO_FATAL_FAILURE(DetectWithVideo({"--sources", "2"}));
    // Two sources turn the device into one with channels, with another type code than the plain
    // camera of the first test. Its own stream list is then empty after the load, and the streams
    // belong to the channels.
    EXPECT_EQ(device->GetTypeCode(), 0x02050001u);
    device->EnableChannel(0);
    SaveAndLoad();
    EXPECT_TRUE(device->GetVideoList(0)->IsEmpty());
    const CQVGUID second = device->EnableChannel(1)->GetGUID();
    EXPECT_EQ(device->EnableChannel(2), nullptr);
    // A repeated detection must keep the existing channels, since whatever refers to a channel by
    // its GUID would otherwise lose it.
    ASSERT_TRUE(device->AutoDetect());
    EXPECT_EQ(device->EnableChannel(1)->GetGUID(), second);

    for (const auto& channel : *device->GetChildList())
    {
        const std::string rank = std::to_string(channel->GetChannelIndex());
        // A channel can be detected by itself, and must then pick its own source instead of
        // growing channels of its own.
        EXPECT_TRUE(channel->AutoDetect());
        EXPECT_EQ(channel->GetChildList(), nullptr);
        EXPECT_TRUE(channel->GetDescriptor().HasAudioInCodec(kCodecG711Mu));
        EXPECT_FALSE(channel->GetDescriptor().HasIO());
        channel->StartDevice();
        EXPECT_TRUE(DeliversFrames(*channel));
        EXPECT_EQ(video->CountRequests("DESCRIBE /main" + rank), 1);
        EXPECT_THAT(camera->Requests("SetVideoEncoderConfiguration enc-main" + rank),
                    ElementsAre(testing::HasSubstr("H264 1920x1080 4 12 1 8192 33 High")));
    }
    EXPECT_EQ(device->GetChildList()->GetAt(1)->GetTypeName(), "ONVIF - X (2)");

    // The way back: a camera with one source in the same place removes the channels, and the
    // device gets a stream of its own again.
    ASSERT_NO_FATAL_FAILURE(Detect());
    EXPECT_EQ(device->GetTypeCode(), 0x01200001u);
    EXPECT_EQ(device->GetChildList(), nullptr);
    EXPECT_EQ(device->GetVideoList(0)->GetSize(), 1);
}

TEST_F(OnvifDriver, StoresItsKeysUnderTheirKnownNames)
{
    ASSERT_NO_FATAL_FAILURE(Detect({"--sources", "2"}));
    device->SetUsePreposition(true);
    device->SetRtspConnection(1, RtspTransport::HttpTunnel);
    CQVTVX tree;
    device->SaveConfig(tree);
    // Configurations already saved use these names, so a changed spelling would leave their values
    // unread. Sources and streams count from 0 here: this is the second encoder of the second
    // source. With two sources, nothing may be stored under index 2.
    EXPECT_EQ(tree.GetStringOr("ONVIF_1_PROFIL_VIDEO_ENCODER_TOKEN_1"), "enc-still1");
    EXPECT_EQ(tree.GetIntOr("ONVIF_0_BITRATE_MAX_0", 0), 8192);
    // The two formats store the same setting differently: the HTTP tunnel of stream 1 is 10 under
    // a key ending in 1 here, but 3 under "stream-2" in the XML below.
    EXPECT_EQ(tree.GetIntOr("RTSP_CONNECTION_1", 0), 10);
    EXPECT_EQ(tree.GetStringOr("ONVIF_2_TOKEN", "none"), "none");

    CQVConfigFile file;
    device->SaveXML(file);
    EXPECT_EQ(file.GetStringOr("onvif-1-h264-profil-supported-0"), "Baseline");
    EXPECT_EQ(file.GetIntOr("use-prepositions", 0), 1);
    EXPECT_EQ(file.GetIntOr("rtsp-connection-stream-2", 0), 3);
    // This device never meets a camera, so the tokens of its second channel can come only from the
    // XML.
    CQVPeriphONVIF copy;
    copy.LoadXML(file);
    EXPECT_TRUE(copy.GetUsePreposition());
    EXPECT_EQ(dynamic_cast<CQVPeriphONVIF&>(*copy.CreateChild(1)).GetProfile(1).profile.token, "main1");
}

TEST_F(OnvifDriver, MovesTheCameraAndRecallsPositions)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    CQVPTZBasic& ptz = *device->GetPTZ();
    CQVPTZPosition* preset = AddPreset("gate");
    // A position that cannot be read leaves the preset invalid, so it cannot be mistaken for a
    // real place. The later success stores the pan of 0.25, tilt of -0.5 and zoom of 0.125 that
    // the recall below sends.
    camera->Answer("GetStatus", "fault");
    EXPECT_FALSE(ptz.ReadPosition(preset) || preset->IsValid());
    camera->Answer("GetStatus", "normal");
    EXPECT_TRUE(ptz.ReadPosition(preset));

    ptz.Start();
    // Relative steps are thousandths: 250 becomes 0.25 and -100 becomes -0.1. An unused zoom is
    // left out, shown as "-", instead of being sent as 0.
    EXPECT_EQ(Heard("Relative", [&] { ptz.Move(PTZMoveKind::Relative, 250, -100, 0); }), "RelativeMove 0.250000 -0.100000 -");
    EXPECT_EQ(Heard("Absolute", [&] { ptz.RecallPreset(preset, 100); }), "AbsoluteMove 0.250000 -0.500000 0.125000");

    camera->Answer("ContinuousMove", "stall");
    ptz.Move(PTZMoveKind::Continuous, 10, 0, 0);
    // A continuous move with all speeds at 0 is sent as Stop, and it must get through even after a
    // move that the camera left hanging.
    EXPECT_EQ(Heard("Stop", [&] { ptz.Move(PTZMoveKind::Continuous, 0, 0, 0); }), "Stop");
    ASSERT_TRUE(camera->WaitForRequests("refused ContinuousMove"));
    camera->Answer("ContinuousMove", "normal");
    // Continuous speeds are hundredths, limited to 1: 500 would be 5 and becomes 1, while -50
    // becomes -0.5.
    EXPECT_EQ(Heard("Continuous", [&] { ptz.Move(PTZMoveKind::Continuous, 500, -50, 0); }),
              "ContinuousMove 1.000000 -0.500000 0.000000");
    EXPECT_THAT(camera->Requests("SetPreset"), IsEmpty());

    // What a client asks beyond a full turn, or a position that no camera has, goes as the nearest that the camera takes.
    EXPECT_EQ(Heard("Relative", [&] { ptz.Move(PTZMoveKind::Relative, INT32_MIN, INT32_MAX, 5000); }),
              "RelativeMove -1.000000 1.000000 1.000000");
    // Pan 3 is limited to 1, a tilt that is not a number becomes 0, and zoom, which has no
    // negative side, rises from -2 to 0.
    preset->SetPan(3);
    preset->SetTilt(std::numeric_limits<float>::quiet_NaN());
    preset->SetZoom(-2);
    EXPECT_EQ(Heard("Absolute", [&] { ptz.RecallPreset(preset, 100); }), "AbsoluteMove 1.000000 0.000000 0.000000");
}

TEST_F(OnvifDriver, KeepsPresetsInTheCameraWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    device->SetUsePreposition(true);
    // Added and removed before the PTZ is started, so the camera must never hear of it; the
    // SetPreset list below holds only the next one.
    device->GetPTZ()->RemovePosition(AddPreset("gone before it was sent"));
    device->GetPTZ()->Start();
    const auto addAndRecall = [&] { device->GetPTZ()->RecallPreset(AddPreset("entrée"), 50); };
    EXPECT_EQ(Heard("GotoPreset", addAndRecall), "GotoPreset p&1 0.500000 0.500000 0.500000");
    // The name must arrive as UTF-8. The literal is split because the "e" is itself a hexadecimal
    // digit and would be read as part of the escape before it.
    EXPECT_THAT(camera->Requests("SetPreset"), ElementsAre("SetPreset p&1 entr\xC3\xA9"
                                                           "e"));

    SaveAndLoad();
    CQVPTZBasic& ptz = *device->GetPTZ();
    CQVPTZPosition* preset = ptz.GetPositionList().GetAt(0);
    ptz.Start();
    // The camera stores the preset, and the server reads where it is, as for a preset of its own.
    const size_t reads = camera->Requests("GetStatus").size();
    // Renaming stores the preset under a new token, p&2, and removes the old p&1. The recall must
    // use the new token, and the last check finds the removal of the old one first in the list.
    ptz.RenamePosition(preset, "door");
    EXPECT_TRUE(camera->WaitForRequests("GetStatus", reads + 1));
    EXPECT_EQ(Heard("GotoPreset", [&] { ptz.GotoPreset(preset); }), "GotoPreset p&2 1.000000 1.000000 1.000000");
    EXPECT_EQ(Heard("RemovePreset", [&] { ptz.RemovePosition(preset); }), "RemovePreset p&2");
    EXPECT_EQ(camera->Requests("RemovePreset").front(), "RemovePreset p&1");

    camera->Answer("SetPreset", "fault");
    const CQVPTZPosition* refused = AddPreset("one too many");
    // The refusal arrives after AddPosition has returned, so the preset is in the list first and
    // found invalid later.
    EXPECT_TRUE(test::WaitUntil([&] { return !refused->IsValid(); }));
}

TEST_F(OnvifDriver, ADeviceWithRelaysHasAnIOModuleWithAnOutputEach)
{
    ASSERT_NO_FATAL_FAILURE(DetectWithVideo({"--relays", "3"}));
    // Called twice on purpose: the second call must find the module already there and not add
    // another.
    device->CreateObjects(true);
    device->CreateObjects(true);
    ASSERT_EQ(device->GetModuleIOList().GetSize(), 1);
    CQVModuleIOBasic& module = *device->GetModuleIOList().GetHead();
    ASSERT_EQ(module.GetOutputs().size(), 3u);
    device->StartDevice();
    EXPECT_EQ(Heard("SetRelay", [&] { module.GetOutputs()[2]->SetRawValue(1); }), "SetRelayOutputState relay&2 active");
    EXPECT_TRUE(DeliversFrames(*device));
    device->StopDevice();

    // This device gets no credentials, since its camera is started directly and without a
    // password. With no relays it gets no IO module, but still its stream.
    CQVPeriphONVIF withoutRelays;
    const test::OnvifCamera plain({"--relays", "0"});
    withoutRelays.SetAddress("127.0.0.1");
    withoutRelays.SetPort(plain.Port());
    ASSERT_TRUE(withoutRelays.AutoDetect());
    withoutRelays.CreateObjects(true);
    EXPECT_TRUE(withoutRelays.GetModuleIOList().IsEmpty());
    EXPECT_EQ(withoutRelays.GetVideoList(0)->GetSize(), 1);
}

TEST_F(OnvifDriver, ARelayFollowsItsPointEvenAfterARefusal)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    CQVModuleIOBasic& module = *device->CreateModuleIO();
    module.Start();
    CQVOutputLogic& point = *module.GetOutputs().at(1);
    EXPECT_EQ(Heard("SetRelay", [&] { point.SetRawValue(1); }), "SetRelayOutputState relay&1 active");
    EXPECT_TRUE(module.IsConnected());

    const test::LogCapture log(LogLevel::Warning);
    camera->Answer("SetRelayOutputState", "fault");
    EXPECT_EQ(Heard("refused", [&] { point.SetRawValue(0); }), "refused SetRelayOutputState: fault");
    // Only one value was set, so the second refusal shows that the module repeats the command by
    // itself until the camera takes it.
    ASSERT_TRUE(camera->WaitForRequests("refused", 2));
    const std::string warnings = log.Text();
    EXPECT_THAT(warnings, testing::HasSubstr("of ONVIF - X : 127.0.0.1:"));
    // The first and the last occurrence are the same, so two refusals have led to one warning, not
    // to one for each attempt.
    EXPECT_EQ(warnings.find("not switched : ter:InvalidArgVal"), warnings.rfind("not switched")) << warnings;
    camera->Answer("SetRelayOutputState", "normal");
    ASSERT_TRUE(camera->WaitForRequests("SetRelay", 2));
    // The repeated command carried the latest value, and once accepted it was not sent again.
    EXPECT_THAT(camera->Requests("SetRelay"),
                ElementsAre("SetRelayOutputState relay&1 active", "SetRelayOutputState relay&1 inactive"));
}

// The device restarts, and has forgotten its relays' states; whatever asks for them finds the point undefined meanwhile.
TEST_F(OnvifDriver, ItsRelaysAreDrivenAgainWhenTheDeviceIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    CQVModuleIOBasic& module = *device->CreateModuleIO();
    module.Start();
    CQVOutputLogic& point = *module.GetOutputs().at(1);
    point.SetValue(1); // as the automaton drives it
    EXPECT_EQ(Heard("SetRelay", [&] { point.WriteOut(); }), "SetRelayOutputState relay&1 active");
    EXPECT_TRUE(test::WaitUntil([&] { return module.IsConnected() && !point.IsUndefined(); }));

    const test::LogCapture log(LogLevel::Error);
    // Kept before the camera is destroyed, because its successor has to listen on the same port
    // for the device to find it.
    const std::string port = std::to_string(camera->Port());
    camera.reset();
    ASSERT_TRUE(test::WaitUntil([&] { return !module.IsConnected(); }));
    EXPECT_TRUE(point.HasDeviceFault());
    EXPECT_TRUE(point.IsUndefined());
    EXPECT_TRUE(test::WaitUntil([&] { return log.Contains("onvif device lost"); })) << log.Text();

    StartCamera({"--port", port});
    ASSERT_TRUE(camera->WaitForRequests("SetRelay"));
    // The new camera's record starts empty and the test sets nothing after the restart, so this
    // one command comes from the module, which restores the value it last held.
    EXPECT_THAT(camera->Requests("SetRelay"), ElementsAre("SetRelayOutputState relay&1 active"));
    EXPECT_TRUE(test::WaitUntil([&] { return module.IsConnected() && !point.HasDeviceFault(); }));
    module.Stop();
}

TEST_F(OnvifDriver, ARelayOfADeviceThatRefusesTheLoginCarriesTheFault)
{
    ASSERT_NO_FATAL_FAILURE(Detect());
    // The login worked during the detection and fails from here on, so the module knows the relays
    // but cannot drive them.
    camera->Answer("password", "changed");
    CQVModuleIOBasic& module = *device->CreateModuleIO();
    CQVOutputLogic& point = *module.GetOutputs().at(0);
    point.SetValue(1);
    point.WriteOut();
    module.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return module.GetFault().code == LinkFault::Unauthorized; }));
    EXPECT_TRUE(point.HasDeviceFault());
    EXPECT_TRUE(point.IsUndefined());
    // The value set before the start stays unsent, and the point reads as undefined because nobody
    // can tell the state of the relay.
    EXPECT_THAT(camera->Requests("SetRelay"), IsEmpty());
    module.Stop();
}

} // namespace
