// The multipart MJPEG of the vendors' HTTP classes when the camera's replies go wrong. Pictures are cut at their own JPEG
// markers, so a wrong boundary, a slow header or the announced length of a part costs nothing. A cut stream, a header that
// passes its limit, a configuration reply that can never be whole and a refusal end the attempt at once with a warning, and the
// stream comes back by itself once the camera behaves.
#include "StreamAccess.h"
#include "support/LogCapture.h"
#include "support/VendorCamera.h"
#include "support/Wait.h"

#include <set>

namespace
{

constexpr std::string_view kBadReplies[] = {"boundary", "split-header", "length 1099511627776",
                                            "truncate", "garbage",      "refuse /"};

struct TMjpegStream
{
    PeriphType type;
    std::string row;
    std::set<std::string_view> reconnectsOn;
};

// Basler waits for the reply to its configuration request, which then announces a length that it cannot have.
const TMjpegStream kStreams[] = {
    {0x010a0001, "arecont", {"truncate", "garbage", "refuse /"}},
    {0x01230001, "basler", {"truncate", "garbage", "length 1099511627776", "refuse /"}},
    {0x01050004, "dlink", {"truncate", "garbage", "refuse /"}},
};

// True once a few new pictures have arrived.
bool Delivers(CQVVideoBasic& video)
{
    CQVRingCursor cursor;
    CQVBubble bubble;
    while (video.GetDistributor()->ReadNext(bubble, cursor))
    {
    }
    int count = 0;
    return test::WaitUntil([&] {
        while (video.GetDistributor()->ReadNext(bubble, cursor))
            count += !bubble.GetPayload().empty();
        return count > 2;
    });
}

int CountLines(const test::LogCapture& log, const std::string& text)
{
    const std::string all = log.Text();
    int count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++count;
    return count;
}

class VendorMjpegStreams : public testing::TestWithParam<TMjpegStream>
{
};

TEST_P(VendorMjpegStreams, SurviveBadRepliesAndComeBackAfterThoseThatEndTheConnection)
{
    const TMjpegStream& stream = GetParam();
    test::VendorCamera camera({{"cam", stream.row}}, {"--user", "admin", "--password", "secret"});
    const auto device = test::MakeDevice(stream.type, kCodecMJPEG, true, camera.Port("cam"));
    device->SetCredentials(true, "admin", "secret");
    device->ApplySettings();
    device->StartDevice();
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    ASSERT_TRUE(Delivers(video));
    const std::string failure = "stream " + video.GetLabel() + " receives nothing";
    const std::string attempt = "tcp connect to 127.0.0.1:" + std::to_string(camera.Port("cam"));

    for (const std::string_view bad : kBadReplies)
    {
        SCOPED_TRACE(bad);
        const test::LogCapture log;
        camera.Command("cam", bad);
        device->StopDevice(); // so that the reply header of a fresh connection goes wrong too
        device->StartDevice();
        if (!stream.reconnectsOn.contains(bad))
        {
            // The connection is reported once its first pictures are in, which may be after the test has seen them.
            const std::string connected = "connection stream " + video.GetLabel();
            EXPECT_TRUE(Delivers(video));
            EXPECT_TRUE(test::WaitUntil([&] { return CountLines(log, connected) > 0; }));
            EXPECT_EQ(CountLines(log, connected), 1);
            EXPECT_EQ(CountLines(log, failure), 0);
        }
        else
        {
            // Attempt after attempt fails, and the log hears of the first failure since pictures last came. The silence
            // of an open connection ends it only after 30 s.
            EXPECT_TRUE(test::WaitUntil([&] { return CountLines(log, attempt) >= 4 && CountLines(log, failure) >= 1; }));
            const auto connections = [&] { // "disconnection stream" holds the text too
                return CountLines(log, "connection stream " + video.GetLabel()) - CountLines(log, "disconnection stream ");
            };
            EXPECT_LE(CountLines(log, failure), connections() + 1);
        }
        camera.Command("cam", "normal");
        EXPECT_TRUE(Delivers(video));
    }
    device->StopDevice();
}

INSTANTIATE_TEST_SUITE_P(EachHttpClass, VendorMjpegStreams, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<TMjpegStream>& info) { return info.param.row; });

} // namespace
