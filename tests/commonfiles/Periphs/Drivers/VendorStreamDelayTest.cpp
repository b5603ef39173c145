// The waits of the vendor streams between the configuration of the camera and the opening of the video, on the platform clock,
// which the test holds still and moves. The test steps the stream itself, so nothing else looks at the clock meanwhile.
#include "StreamAccess.h"
#include "support/VendorCamera.h"
#include "support/Wait.h"

#include "platform/Clock.h"

namespace
{

using namespace std::chrono_literals;

struct TDelayCase
{
    const char* what;
    PeriphType type;
    std::string_view codec;
    std::string row;
    std::string configRequest; // as the camera logs it, from its start
    std::string videoRequest;
    std::chrono::milliseconds delay;
};

void PrintTo(const TDelayCase& row, std::ostream* out)
{
    *out << row.what;
}

// The RTSP streams open at the camera's web port, which logs their first request (or that of their HTTP tunnel) and refuses it.
const TDelayCase kCases[] = {
    {"Basler MJPEG", 0x01230001, kCodecMJPEG, "basler", "GET /cgi-bin/param_if.cgi?", "GET /cgi-bin/mjpeg", 5000ms},
    {"Basler H.264", 0x01230001, kCodecH264, "basler", "GET /cgi-bin/param_if.cgi?", "GET /cgi-bin/rtsptunnel.cgi", 5000ms},
    {"ACTi KCM-3911 H.264", 0x01130015, kCodecH264, "acti", "GET /cgi-bin/encoder?", "GET /stream1", 7000ms},
    {"D-Link DCS-2121 MJPEG", 0x01050004, kCodecMJPEG, "dlink", "GET /config/video.cgi?", "GET /video/mjpg.cgi", 3000ms},
    {"D-Link DCS-2121 H.264", 0x01050004, kCodecH264, "dlink", "GET /config/video.cgi?", "OPTIONS rtsp://", 3000ms},
    {"D-Link DCS-6915", 0x01050012, kCodecH264, "dlink", "GET /config/video.cgi?", "OPTIONS rtsp://", 2000ms},
};

class VendorStreamDelays : public testing::TestWithParam<TDelayCase>
{
};

TEST_P(VendorStreamDelays, OpenTheVideoWhenTheirWaitIsOverAndNotBefore)
{
    const TDelayCase& row = GetParam();
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    test::VendorCamera camera({{"cam", row.row}}, {"--user", "admin", "--password", "secret"});
    const auto device = test::MakeDevice(row.type, row.codec, false, camera.Port("cam"));
    device->SetCredentials(true, "admin", "secret");
    device->SetVideoPort(0, camera.Port("cam"));
    device->ApplySettings();
    auto& video = dynamic_cast<CQVVideoNetwork&>(*device->GetVideoList(0)->GetHead());

    ASSERT_TRUE(test::WaitUntil([&] {
        video.ThreadStep();
        return test::NetworkAccess::IsWaitingToOpen(video);
    }));
    EXPECT_GE(camera.CountRequests("cam", row.configRequest), 1) << camera.Process().Output();

    clock.Advance(row.delay - 1ms);
    video.ThreadStep();
    EXPECT_TRUE(test::NetworkAccess::IsWaitingToOpen(video));
    EXPECT_EQ(camera.CountRequests("cam", row.videoRequest), 0);

    clock.Advance(1ms);
    EXPECT_TRUE(test::WaitUntil([&] {
        video.ThreadStep();
        return camera.CountRequests("cam", row.videoRequest) > 0;
    })) << camera.Process().Output();
    test::FluxAccess::Close(video);
}

INSTANTIATE_TEST_SUITE_P(Streams, VendorStreamDelays, testing::ValuesIn(kCases));

} // namespace
