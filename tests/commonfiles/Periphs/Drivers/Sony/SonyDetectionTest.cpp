/*
 * Detects simulated Sony cameras of several generations and checks what the drivers then offer,
 * save and send. Add creates a device in the list and points it at one simulated camera,
 * AutoDetect fills its descriptor from the replies, and the tests read sizes, rates, codecs and
 * stream classes from there. A save and load, often with the simulator gone, shows that the result
 * lives in the configuration and not in the camera. The later tests start devices and count the
 * requests that the simulator received. There, ports and settings have to be in place before
 * StartDevice.
 */
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Sony/QVPeriphSonyDetected.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Config/QVTVX.h"
#include "support/RtspCamera.h"
#include "support/VendorCamera.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace
{

// Gives the labels in the order the descriptor holds them, so a comparison also checks the order
// in which sizes are offered.
std::vector<std::string> Labels(const CQVPeriphBasic& device, int stream, std::string_view codec)
{
    std::vector<std::string> labels;
    for (const ResolutionId id : FindVideoCodecCaps(device.GetDescriptor().video, stream, codec).resolutions.GetValues())
        labels.push_back(GetResolution(id).label);
    return labels;
}

// An empty string means that the device has no first stream, which lets a test compare class names
// without checking for null first.
std::string FirstStreamClass(const CQVPeriphBasic& device)
{
    const CQVVideoBasic* video = device.GetVideoList(0)->GetHead();
    return video ? std::string(video->GetClassName()) : std::string();
}

class SonyDetection : public testing::Test
{
protected:
    // The list owns the device and the reference is good until the list is loaded again. The
    // simulator must still be running, because its port is read here. Nothing is detected or
    // applied yet.
    CQVPeriphBasic& Add(PeriphType type, const std::string& device)
    {
        CQVPeriphBasic& added = *m_devices.AddWithObjects(m_devices.CreateByType(type), true);
        added.SetAddress("127.0.0.1");
        added.SetPort(m_camera->Port(device));
        return added;
    }

    // Saves, shuts the simulator down and then loads, in that order, so whatever the loaded device
    // knows can have come from the tree alone. Afterwards m_camera is empty and must not be used,
    // and references to devices from before the load are stale. The first device of the list is
    // returned.
    CQVPeriphBasic& SaveAndLoadWithTheCameraOff()
    {
        CQVTVX tree;
        m_devices.SaveConfig(tree);
        m_camera.reset();
        m_devices.LoadConfig(tree);
        return *m_devices.GetAt(0);
    }

    // Optional so that a test can shut the simulator down halfway. Each entry maps the name a test
    // uses to the camera behaviour behind it. One user and password hold for all of them.
    std::optional<test::VendorCamera> m_camera{std::in_place,
                                               std::map<std::string, std::string>{{"g6", "sony-g6"},
                                                                                  {"many", "sony-g6-many"},
                                                                                  {"g7", "sony-g7"},
                                                                                  {"g5", "sony-g5"},
                                                                                  {"digest", "sony-g5-digest"},
                                                                                  {"cgi2", "sony-cgi2"},
                                                                                  {"odd", "sony-odd"}},
                                               test::Arguments{"--user", "admin", "--password", "secret"}};
    // Declared after the simulator and so destroyed before it: devices go away while their camera
    // can still answer.
    CQVListPeriphBasic m_devices{GetDeviceFactory()};
};

TEST_F(SonyDetection, SixthGenerationIsDescribedByWhatItSaysAndKeepsItAcrossALoad)
{
    CQVPeriphBasic& camera = Add(CQVPeriphSony_V6::kType, "g6");
    ASSERT_TRUE(camera.AutoDetect());
    EXPECT_EQ(camera.GetTypeName(), "SNC-XM636");
    EXPECT_EQ(Labels(camera, 0, "H.264"), (std::vector<std::string>{"1920x1080", "1280x720", "640x480"}));
    // The rates are listed from the highest down, so the front is the fastest that the second
    // stream offers.
    EXPECT_EQ(FindVideoCodecCaps(camera.GetDescriptor().video, 1, "MJPEG").frameRates.GetValues().front(), 30);
    EXPECT_EQ(camera.GetDescriptor().io.inputs, 2);
    EXPECT_TRUE(camera.GetDescriptor().HasPTZ());
    EXPECT_TRUE(camera.GetDescriptor().HasRotations());
    EXPECT_EQ(FirstStreamClass(camera), "CQVVideoSonyG6");

    CQVPeriphBasic& loaded = SaveAndLoadWithTheCameraOff();
    EXPECT_TRUE(loaded.IsConfigured());
    EXPECT_EQ(loaded.GetTypeName(), "SNC-XM636");
    EXPECT_EQ(Labels(loaded, 0, "H.264"), (std::vector<std::string>{"1920x1080", "1280x720", "640x480"}));
    EXPECT_EQ(FirstStreamClass(loaded), "CQVVideoSonyG6");
}

// Detects once with success, then again with one inquiry refused. The second run must leave the
// descriptor and the configured state of the first as they were, and these must still be fit to
// save.
TEST_F(SonyDetection, AFailedDetectionChangesNothing)
{
    CQVPeriphBasic& camera = Add(CQVPeriphSony_V6::kType, "g6");
    ASSERT_TRUE(camera.AutoDetect());
    // A copy, not a reference: the descriptor itself may be what a failed detection disturbs.
    const TVideoCaps before = camera.GetDescriptor().video;
    m_camera->Command("g6", "refuse /command/inquiry.cgi?inq=system");
    EXPECT_FALSE(camera.AutoDetect());
    EXPECT_TRUE(camera.IsConfigured());
    EXPECT_EQ(camera.GetDescriptor().video, before);
    EXPECT_EQ(FirstStreamClass(SaveAndLoadWithTheCameraOff()), "CQVVideoSonyG6");
}

// Here no earlier detection succeeded, so failure must leave the device unconfigured and without
// video. The camera answers other inquiries but stalls on the sizes of its first stream, and a
// partial description must not be kept.
TEST_F(SonyDetection, ACameraThatStopsAnsweringItsFirstStreamIsNotDetected)
{
    CQVPeriphBasic& camera = Add(CQVPeriphSony_V6::kType, "g6");
    m_camera->Command("g6", "stall /command/capability-video?Target=ImageSize1&ImageCodec1=h264");
    EXPECT_FALSE(camera.AutoDetect());
    EXPECT_FALSE(camera.IsConfigured());
    EXPECT_FALSE(camera.GetDescriptor().HasVideo(0));
}

TEST_F(SonyDetection, SeventhGenerationHasNoPtzAndSkipsFractionalRates)
{
    CQVPeriphBasic& camera = Add(CQVPeriphSony_V7::kType, "g7");
    ASSERT_TRUE(camera.AutoDetect());
    EXPECT_FALSE(camera.GetDescriptor().HasPTZ());
    // Just whole rates are kept, from the highest down, because a rate is held as an integer.
    EXPECT_EQ(FindVideoCodecCaps(camera.GetDescriptor().video, 0, "H.264").frameRates.GetValues(),
              (std::vector<int32_t>{10, 5, 2, 1}));
    EXPECT_TRUE(camera.GetDescriptor().HasAudioInCodec("G.711µ"));
    // Codecs are kept for each direction by itself: G.726 is offered for the camera's microphone
    // but not for its speaker.
    EXPECT_TRUE(camera.GetDescriptor().HasAudioInCodec("G.726"));
    EXPECT_FALSE(camera.GetDescriptor().HasAudioOutCodec("G.726"));
    EXPECT_EQ(FirstStreamClass(camera), "CQVVideoSonyG7");
}

TEST_F(SonyDetection, MoreSizesThanAListHoldsKeepTheFirst)
{
    CQVPeriphBasic& camera = Add(CQVPeriphSony_V6::kType, "many");
    ASSERT_TRUE(camera.AutoDetect());
    // A list of sizes holds at most 32. A camera that reports more is still detected, and the
    // surplus is dropped.
    EXPECT_EQ(Labels(camera, 0, "MJPEG").size(), 32U);
}

// One driver type has to end up with the stream class and PTZ support of whichever generation
// answers. That choice must survive a load too, when there is no camera left to ask.
TEST_F(SonyDetection, TheUniversalDriverServesTheGenerationThatTheCameraNames)
{
    const struct
    {
        std::string device;
        std::string stream;
        bool ptz;
    } cases[] = {{"g6", "CQVVideoSonyG6", true},
                 {"g7", "CQVVideoSonyG7", false},
                 {"g5", "CQVVideoSonyG5", true},
                 {"digest", "CQVVideoSonyG5", true},
                 {"cgi2", "CQVVideoSony", true}};
    // Devices stay in the list from one pass to the next, so the device at each index belongs to
    // the case at the same index. The check after the load relies on this.
    for (const auto& c : cases)
    {
        CQVPeriphBasic& camera = Add(CQVPeriphSony_Universal::kType, c.device);
        camera.SetCredentials(true, "admin", "secret");
        ASSERT_TRUE(camera.AutoDetect()) << c.device;
        EXPECT_EQ(FirstStreamClass(camera), c.stream) << c.device;
        EXPECT_EQ(camera.GetDescriptor().HasPTZ(), c.ptz) << c.device;
        EXPECT_TRUE(camera.GetTypeName().starts_with("Sony SNC-XM63")) << camera.GetTypeName();
    }
    CQVTVX tree;
    m_devices.SaveConfig(tree);
    m_camera.reset();
    m_devices.LoadConfig(tree);
    for (size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(FirstStreamClass(*m_devices.GetAt(static_cast<int>(index))), cases[index].stream) << cases[index].device;
}

// The camera answers, but with a generation that no driver serves. The device keeps the type name
// it had and gets no stream, instead of falling back on some generation.
TEST_F(SonyDetection, AnUnknownGenerationIsNotDetected)
{
    CQVPeriphBasic& camera = Add(CQVPeriphSony_Universal::kType, "odd");
    EXPECT_FALSE(camera.AutoDetect());
    EXPECT_FALSE(camera.IsConfigured());
    EXPECT_EQ(camera.GetTypeName(), "Sony (SDK V5.8.0)");
    EXPECT_EQ(camera.GetVideoList(0)->GetHead(), nullptr);
}

TEST_F(SonyDetection, TheSixthGenerationSetsItsEncoderAndPlaysItsStreams)
{
    test::RtspCamera rtsp({"--video", "h264"});
    CQVPeriphBasic& camera = Add(CQVPeriphSony_V6::kType, "g6");
    ASSERT_TRUE(camera.AutoDetect());
    // Both streams use the same RTSP server and are told apart by their paths, /video1 and
    // /video2.
    camera.SetVideoPort(0, rtsp.Port());
    camera.SetVideoPort(1, rtsp.Port());
    camera.SetUseSecondStream(true);
    camera.ApplySettings();
    camera.StartDevice();
    // A frame rate above zero shows that pictures are arriving, not merely that a connection was
    // made.
    EXPECT_TRUE(test::WaitUntil([&] { return camera.GetVideoList(0)->GetHead()->GetFrameRate() > 0; }));
    EXPECT_TRUE(test::WaitUntil([&] { return rtsp.CountRequests("PLAY /video2") > 0; }));
    EXPECT_GE(rtsp.CountRequests("PLAY /video1"), 1);
    // The encoder is set over HTTP to the first size detected for H.264, 1920x1080, which goes out
    // as "1920,1080".
    EXPECT_GE(m_camera->CountRequests("g6", "GET /command/camera.cgi?ImageCodec1=h264&ImageSize1=1920,1080"), 1);
    camera.StopDevice();
}

} // namespace

namespace
{

TEST_F(SonyDetection, PresetsAreKeptInTheCameraByNumberAndSurviveALoad)
{
    CQVPeriphBasic& camera = Add(CQVPeriphSony_V6::kType, "g6");
    ASSERT_TRUE(camera.AutoDetect());
    camera.StartDevice();
    auto preset = std::make_unique<CQVPTZPosition>();
    preset->SetName("Entrée");
    // The device is already running, so adding the preset also sends it to the camera. The
    // position at index 0 is the camera's preset 1, and é goes as the single byte e9, not as its
    // two UTF-8 bytes.
    ASSERT_NE(camera.GetPTZ()->AddPosition(std::move(preset)), nullptr);
    EXPECT_TRUE(test::WaitUntil(
        [&] { return m_camera->CountRequests("g6", "GET /command/presetposition.cgi?PresetSet=1,Entr%e9e,off") == 1; }));
    camera.StopDevice();

    CQVTVX tree;
    m_devices.SaveConfig(tree);
    // The simulator stays on through this load, because the loaded preset is then called on it.
    m_devices.LoadConfig(tree);
    CQVPeriphBasic& loaded = *m_devices.GetAt(0);
    loaded.StartDevice();
    CQVPTZBasic& manager = *loaded.GetPTZ();
    ASSERT_EQ(manager.GetPositionList().GetSize(), 1);
    // Speed 100 becomes 24, the fastest that the camera's command takes, and the stored position
    // must still name preset 1.
    EXPECT_TRUE(manager.GotoPosition(manager.GetPositionList().GetAt(0), 100));
    EXPECT_TRUE(
        test::WaitUntil([&] { return m_camera->CountRequests("g6", "GET /command/presetposition.cgi?PresetCall=1,24") == 1; }));
    loaded.StopDevice();
}

} // namespace

namespace
{

TEST_F(SonyDetection, TheSecondGenerationStreamsJpegAfterNamingItsSettings)
{
    CQVPeriphBasic& camera = Add(0x01080005, "cgi2"); // SNC-CS3
    // This generation sends its pictures over HTTP, so the video port is the web port. There is no
    // detection here: the model's type code says enough.
    camera.SetVideoPort(0, m_camera->Port("cgi2"));
    camera.ApplySettings();
    camera.StartDevice();
    EXPECT_TRUE(test::WaitUntil([&] { return camera.GetVideoList(0)->GetHead()->GetFrameRate() > 0; }));
    // The text stops at "JpQuality=", so the count holds for whatever quality is sent. One
    // settings request and one image request are expected, as a single response carries the
    // stream.
    EXPECT_EQ(m_camera->CountRequests("cgi2", "GET /command/camera.cgi?ImageCodec=jpeg&ImageSize=640,2&JpQuality="), 1);
    EXPECT_EQ(m_camera->CountRequests("cgi2", "GET /image?"), 1);
    camera.StopDevice();
}

} // namespace

namespace
{

// The camera and its main view are separate devices that share one sound. The camera asks for the
// sound to be switched on, while the pictures and the operation mode belong to the view.
TEST_F(SonyDetection, TheVM772RMainViewSetsTheOperationModeAndTheCamerasSound)
{
    test::RtspCamera rtsp({"--video", "h264", "--audio", "pcmu"});
    CQVPeriphBasic& camera = Add(0x0108001f, "g7");
    ASSERT_TRUE(camera.AutoDetect());
    ASSERT_EQ(camera.GetAudioList().GetSize(), 1);
    // The view exists as a child of the camera, with ports of its own that must be set and applied
    // before it starts.
    CQVPeriphBasic& view = *camera.GetChildList()->GetAt(0);
    view.SetVideoPort(0, rtsp.Port());
    view.SetVideoPort(1, rtsp.Port());
    view.ApplySettings();
    camera.StartDevice(); // its sound
    view.StartDevice();
    EXPECT_TRUE(test::WaitUntil([&] { return view.GetVideoList(0)->GetHead()->GetFrameRate() > 0; }));
    EXPECT_EQ(
        m_camera->CountRequests("g7", "GET /command/camera.cgi?VideoStd=ntsc&CameraAspect=4_3&OperationMode=4kmultiinstance"), 1);
    // 2880x2160 is the first size that the main view offers in this mode.
    EXPECT_EQ(m_camera->CountRequests("g7", "GET /command/camera.cgi?ImageCodec1=h264&ImageSize1=2880,2160"), 1);
    EXPECT_GE(m_camera->CountRequests("g7", "GET /command/camera.cgi?AudioIn=on&AudInCodec=g711_64"), 1);
    // The camera was given no RTSP port, so its sound can connect just through the view's stream,
    // which feeds the camera's audio list.
    EXPECT_TRUE(test::WaitUntil([&] { return camera.GetAudioList().GetHead()->IsConnected(); }));
    view.StopDevice();
    camera.StopDevice();
}

} // namespace
