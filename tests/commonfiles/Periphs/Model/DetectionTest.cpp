/*
 * Runs model detection again and again on one thread while another collects flow statistics, then
 * checks that the camera still runs, now with the detected codec and rotation.
 */
#include "TestDrivers.h"

#include <thread>

namespace
{

// Detects H.264 and no rotation, while it runs.
class DetectingCamera : public TestCamera
{
public:
    bool AutoDetect() override
    {
        // Handed over as a callback, so that AdoptDetectedModel decides when the streams may
        // change.
        AdoptDetectedModel([this] {
            GetDescriptor().video.rotations = {0};
            SetStreamCodec(0, kCodecH264);
        });
        return true;
    }
};

TEST(Detection, ReplacesTheStreamsOfARunningDeviceOnlyOnceTheyAreJoined)
{
    DetectingCamera camera;
    camera.CreateObjects(false);
    // Starts from another codec, so that finding H.264 at the end proves the replacement.
    camera.GetVideoSettings(0).codec = kCodecMJPEG;
    camera.ApplySettings();
    camera.StartDevice();
    ASSERT_NE(camera.Video().GetStreamId(), GetCodecIndex(kCodecH264));

    {
        CQVFlowStat total;
        // The jthread joins at the closing brace, before the final checks.
        const std::jthread detecting([&] {
            for (int turn = 0; turn < 20; ++turn)
                EXPECT_TRUE(camera.AutoDetect());
        });
        for (int turn = 0; turn < 200; ++turn)
            camera.CollectFlowStats(total);
    }

    EXPECT_TRUE(camera.IsStarted());
    EXPECT_TRUE(camera.Video().IsStarted());
    EXPECT_EQ(camera.Video().GetStreamId(), GetCodecIndex(kCodecH264));
    EXPECT_EQ(camera.GetDescriptor().video.rotations, TCapabilityList({0}));
}

} // namespace
