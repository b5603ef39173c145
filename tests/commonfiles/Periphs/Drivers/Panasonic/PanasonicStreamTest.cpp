#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Panasonic/QVPeriphPanasonicWVSW458.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Config/QVTVX.h"
#include "platform/Clock.h"
#include "support/RtspCamera.h"
#include "support/VendorCamera.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace
{

constexpr PeriphType kNW502S = 0x010e0007; // an i-PRO model
constexpr PeriphType kSW395 = 0x010e000a;  // a WV model

class PanasonicStream : public testing::Test
{
protected:
    CQVPeriphBasic& Add(PeriphType type, const std::string& device)
    {
        CQVPeriphBasic& added = *m_devices.AddWithObjects(m_devices.CreateByType(type), true);
        added.SetAddress("127.0.0.1");
        added.SetPort(m_camera.Port(device));
        return added;
    }

    bool Delivers(const CQVPeriphBasic& device)
    {
        return test::WaitUntil([&] { return device.GetVideoList(0)->GetHead()->GetFrameRate() > 0; });
    }

    platform::TestClock m_clock;
    test::VendorCamera m_camera{{{"ipro", "panasonic-ipro"}, {"wv", "panasonic-wv"}},
                                test::Arguments{"--user", "admin", "--password", "secret"}};
    CQVListPeriphBasic m_devices{GetDeviceFactory()};
};

TEST_F(PanasonicStream, IProCarriesItsIdentifierAndKeepsItAliveWithTheLogin)
{
    CQVPeriphBasic& camera = Add(kNW502S, "ipro");
    camera.SetCredentials(true, "admin", "secret");
    camera.ApplySettings();
    camera.StartDevice();
    ASSERT_TRUE(Delivers(camera));
    EXPECT_GE(m_camera.CountRequests("ipro", "GET /cgi-bin/getuid?FILE=2&vcodec=jpeg"), 1);
    EXPECT_GE(m_camera.CountRequests("ipro", "GET /cgi-bin/jpeg?connect=start&resolution="), 1);
    EXPECT_EQ(m_camera.CountRequests("ipro", "GET /cgi-bin/keep_alive"), 0);
    m_clock.Advance(std::chrono::seconds(31));
    EXPECT_TRUE(test::WaitUntil(
        [&] { return m_camera.CountRequests("ipro", "GET /cgi-bin/keep_alive?mode=jpeg&protocol=http&UID=ab12") > 0; }));
    camera.StopDevice();
}

TEST_F(PanasonicStream, WvSetsItsImageModeAndEncoderThenPlaysH264)
{
    test::RtspCamera rtsp({"--video", "h264"});
    CQVPeriphBasic& camera = Add(kSW395, "wv");
    (void)camera.SetStreamCodec(0, "H.264");
    camera.SetVideoPort(0, rtsp.Port());
    camera.ApplySettings();
    camera.StartDevice();
    ASSERT_TRUE(Delivers(camera));
    EXPECT_GE(rtsp.CountRequests("PLAY /MediaInput/h264/stream_1"), 1);
    EXPECT_GE(m_camera.CountRequests("wv", "POST /cgi-bin/set_imgmode"), 1);
    EXPECT_GE(m_camera.CountRequests("wv", "POST /cgi-bin/set_h264"), 1);
    camera.StopDevice();
}

TEST_F(PanasonicStream, WvMotionJpegAsksTheStreamPathOfItsGeneration)
{
    CQVPeriphBasic& camera = Add(kSW395, "wv");
    ASSERT_TRUE(camera.SetStreamCodec(0, "MJPEG"));
    camera.SetVideoPort(0, m_camera.Port("wv"));
    camera.ApplySettings();
    camera.StartDevice();
    ASSERT_TRUE(Delivers(camera));
    EXPECT_GE(m_camera.CountRequests("wv", "GET /nphMotionJpeg?Resolution="), 1);
    EXPECT_EQ(m_camera.CountRequests("wv", "GET /cgi-bin/nphMotionJpeg"), 0);
    camera.StopDevice();
}

TEST_F(PanasonicStream, TheFisheyePlaysFourStreamsInItsQuadMode)
{
    test::RtspCamera rtsp({"--video", "h264"});
    CQVPeriphBasic& camera = Add(CQVPeriphPanasonicWVSW458::kType, "wv");
    (void)camera.SetStreamCodec(0, "H.264");
    camera.SetVideoPort(0, rtsp.Port());
    camera.ApplySettings();
    camera.SetDisplayMode(22);
    camera.StartDevice();
    EXPECT_TRUE(test::WaitUntil([&] { return rtsp.CountRequests("PLAY /MediaInput/h264/stream_1/ch_4") > 0; }));
    camera.StopDevice();
    camera.SetDisplayMode(12);
    EXPECT_EQ(camera.GetVideoList(0)->GetSize(), 1);
}

} // namespace

namespace
{

TEST_F(PanasonicStream, PresetsArePositionsReadBackFromTheCameraAndSentAgainAfterALoad)
{
    CQVPeriphBasic& camera = Add(0x010e0001, "ipro"); // NS202A
    camera.SetCredentials(true, "admin", "secret");
    camera.StartDevice();
    auto added = std::make_unique<CQVPTZPosition>();
    CQVPTZPosition* preset = camera.GetPTZ()->AddPosition(std::move(added));
    ASSERT_TRUE(camera.GetPTZ()->ReadPosition(preset));
    EXPECT_EQ(preset->GetPan(), 100);
    camera.StopDevice();

    CQVTVX tree;
    m_devices.SaveConfig(tree);
    m_devices.LoadConfig(tree);
    CQVPeriphBasic& loaded = *m_devices.GetAt(0);
    loaded.StartDevice();
    CQVPTZBasic& manager = *loaded.GetPTZ();
    ASSERT_EQ(manager.GetPositionList().GetSize(), 1);
    EXPECT_TRUE(manager.GotoPosition(manager.GetPositionList().GetAt(0), 100));
    EXPECT_TRUE(
        test::WaitUntil([&] { return m_camera.CountRequests("ipro", "GET /cgi-bin/absctrl?pan=100&tilt=20&zoom=3") == 1; }));
    loaded.StopDevice();
}

} // namespace
