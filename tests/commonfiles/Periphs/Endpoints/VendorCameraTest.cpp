/*
 * Runs the generic HTTP camera on loopback against a simulated one that demands a login and can be
 * told to cut its pictures short. Make builds the device through the factory list and points its
 * web port and video port at the same simulated row. The test attaches its collector before it
 * starts the device, then steers the source by commands and judges by request and frame counts.
 */
#include "support/VendorCamera.h"
#include "EndpointTest.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/QVListPeriphBasic.h"

namespace
{

// The generic camera against the made-up row of the simulated vendor camera: what every vendor's rows build on.
class VendorCamera : public EndpointTest
{
protected:
    ~VendorCamera() override
    {
        // Null if the test ended before Make finished. The device belongs to m_devices, which
        // still exists while this body runs.
        if (m_camera)
            m_camera->StopDevice();
    }

    CQVVideoBasic& Make(std::string_view path)
    {
        auto& camera =
            dynamic_cast<CQVPeriphHTTPRTSP&>(*m_devices.AddWithObjects(m_devices.CreateByType(CQVPeriphHTTPRTSP::kType), true));
        camera.SetAddress("127.0.0.1");
        camera.SetPort(m_source.Port("cam"));
        camera.SetCredentials(true, "admin", "secret");
        camera.SetProtocol(1, StreamProtocol::Http);
        camera.SetRequestUrl(1, path);
        camera.SetVideoPort(0, m_source.Port("cam"));
        camera.GetVideoSettings(0).codec = kCodecMJPEG;
        camera.ApplySettings();
        m_camera = &camera;
        return *camera.GetVideoList(0)->GetHead();
    }

    test::VendorCamera m_source{{{"cam", "example"}}};
    CQVListPeriphBasic m_devices{GetDeviceFactory()};
    CQVPeriphBasic* m_camera = nullptr;
};

TEST_F(VendorCamera, ServesMultipartBehindDigestAndComesBackFromATruncatedPicture)
{
    BubbleCollector frames(Make("/video.mjpg"));
    m_camera->StartDevice();
    ASSERT_TRUE(frames.WaitFor(3)) << m_log.Text();
    EXPECT_EQ(frames.Get()[0].GetType(), BubbleType::Jpeg);
    EXPECT_GE(m_source.CountRequests("cam", "GET /video.mjpg"), 2); // the challenge, then the stream

    m_source.Command("cam", "truncate");
    // Counted after the command, so a higher count means a new request.
    const int64_t requests = m_source.CountRequests("cam", "GET /video.mjpg");
    ASSERT_TRUE(HurryUntil([&] { return m_source.CountRequests("cam", "GET /video.mjpg") > requests; })) << m_log.Text();
    const size_t before = frames.Get().size();
    m_source.Command("cam", "normal");
    ASSERT_TRUE(HurryUntil([&] { return frames.Get().size() > before; })) << m_log.Text();
}

} // namespace
