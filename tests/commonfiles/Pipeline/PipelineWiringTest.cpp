#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Bubble/Typed/QVBubbleAudio.h"
#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Pipeline/QVVideoManager.h"
#include "Store/StoreWiring.h"
#include "System/Buffer/ByteIO.h"
#include "System/QVTime.h"
#include "support/App/TestApp.h"
#include "support/Bubbles/Bubbles.h"
#include "support/Places.h"
#include "support/Stores/Stores.h"
#include "support/Wait.h"

namespace
{

class CameraWithMicrophone final : public CQVPeriphHTTPRTSP
{
public:
    CQVAudioBasic* CreateAudio() override { return Attach(std::make_unique<CQVAudioGeneric>()); }
};

// A configuration of a kind that ends more than its base knows of; it counts the stops that found it running.
template <class Config>
class CountedConfig final : public Config
{
public:
    explicit CountedConfig(int& stops) : m_stops(stops) {}

    void Stop() override
    {
        if (this->m_running)
            ++m_stops;
        Config::Stop();
    }

private:
    int& m_stops;
};

class PipelineWiring : public testing::Test
{
protected:
    CQVVideoBasic& AddCamera(bool stored)
    {
        std::unique_ptr<CQVPeriphBasic> device = m_devices.CreateByType(CQVPeriphHTTPRTSP::kType);
        CQVPeriphBasic& added = *m_devices.AddWithObjects(std::move(device), true);
        CQVVideoBasic& camera = *added.GetVideoList(0)->GetHead();
        camera.SetStored(stored);
        m_videos.push_back(&camera);
        return camera;
    }

    // As the application does it after each change.
    void Wire()
    {
        m_pipelines.Wire(m_videos, m_audios, m_analyses);
        m_stores.RemoveAllStores();
        const StoreWiring stores(m_stores, {true, 0, 0, m_folder.Path()});
        m_pipelines.AddRecordingStores(stores, m_videos, m_audios);
        m_pipelines.AddAnalysisStores(stores, m_analyses, m_videos, m_audios);
    }

    // A camera's microphone, recorded, wired, with its store started.
    CQVAudioBasic& StartStoredMicrophone()
    {
        CQVPeriphBasic& device = *m_devices.AddWithObjects(std::make_unique<CameraWithMicrophone>(), true);
        CQVAudioBasic& microphone = *device.CreateAudio();
        microphone.SetStored(true);
        m_audios.push_back(&microphone);
        Wire();
        m_stores.SetPaths(m_folder.Path(), "");
        EXPECT_TRUE(m_stores.Start());
        // Its readers see it once it has read its folder, which its own thread does as it begins: a store stopped before that
        // leaves the build, and what it wrote meanwhile, to its next start.
        const StorePtr store = m_stores.FindStore(microphone.GetGUID());
        EXPECT_TRUE(store && test::WaitUntil([&] { return store->IsBuilt(); }));
        return microphone;
    }

    CQVBubbleFilterAnalyseBasic* FindMotion(const CQVVideoBasic& camera) const
    {
        return m_analyses.Find(AnalyseType::Motion, camera.GetGUID());
    }

    test::TestApp m_app;
    test::TempDir m_folder;
    CQVListPeriphBasic m_devices{GetDeviceFactory()};
    CQVListBubbleFilterAnalyse m_analyses;
    CQVBubbleStoreManager m_stores;
    CQVVideoManager m_pipelines;
    std::vector<CQVVideoBasic*> m_videos;
    std::vector<CQVAudioBasic*> m_audios;
};

TEST_F(PipelineWiring, ARecordedCameraIsStoredFromItsSwitchAndItsDetectionBesideIt)
{
    CQVVideoBasic& recorded = AddCamera(true);
    recorded.SetName("Hall");
    const CQVVideoBasic& unrecorded = AddCamera(false);
    Wire();

    const StorePtr store = m_stores.FindStore(recorded.GetGUID());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetInput(0), m_pipelines.FindVideoConfig(recorded.GetGUID())->GetRecordedOutput());
    const CQVBubbleFilterAnalyseBasic* motion = FindMotion(recorded);
    ASSERT_TRUE(motion);
    const StorePtr records = m_stores.FindStore(motion->GetGUID());
    ASSERT_TRUE(records);
    EXPECT_EQ(records->GetInput(0), motion->GetOutput(CQVBubbleFilterAnalyseBasic::kRecordOutput));
    EXPECT_EQ(store->GetName(), "Hall");
    EXPECT_EQ(records->GetName(), "Hall"); // what the journal names when the detection's records are deleted
    EXPECT_FALSE(m_stores.FindStore(unrecorded.GetGUID()));

    for (const CQVVideoBasic* camera : m_videos) // what the viewers read
    {
        const RT_VIDEO_COLLECTOR_ACCESS* access = m_pipelines.GetCollectorAccess(camera->GetGUID());
        ASSERT_TRUE(access);
        EXPECT_EQ(access->GetDistributor(), camera->GetDistributor());
        EXPECT_EQ(access->GetImageBuffer(), m_pipelines.FindVideoConfig(camera->GetGUID())->GetImageBuffer());
    }
}

TEST_F(PipelineWiring, ACameraThatIsGoneTakesItsPipelineDetectionAndStoresAlong)
{
    const CQVVideoBasic& camera = AddCamera(true);
    Wire();
    const CQVGUID guid = camera.GetGUID();
    const CQVGUID motion = FindMotion(camera)->GetGUID();

    m_videos.clear();
    Wire();
    EXPECT_FALSE(m_pipelines.FindVideoConfig(guid));
    EXPECT_FALSE(m_analyses.Find(AnalyseType::Motion, guid));
    EXPECT_FALSE(m_stores.FindStore(guid));
    EXPECT_FALSE(m_stores.FindStore(motion));
}

// While its camera is down, neither the camera's decoder nor its recording wakes until a frame comes.
TEST_F(PipelineWiring, ACameraThatSendsNothingLeavesItsDecoderAndRecordingAsleep)
{
    CQVVideoBasic& camera = AddCamera(true);
    Wire();
    CQVVideoManager::CQVVideoConfig& pipeline = *m_pipelines.FindVideoConfig(camera.GetGUID());
    const std::vector<CQVBubble> clip = test::ClipBubbles();
    const auto sleeps = [] { return test::CountSleeps("CQVVideoConfig") + test::CountSleeps("CQVBubbleFilter"); };
    CQVBubbleImageBuffer::Sequence seen = 0;
    size_t shown = 0;
    const auto show = [&] {
        camera.GetDistributor()->Add(clip[shown++]);
        return test::WaitUntil([&] {
            CQVBubble picture;
            return pipeline.GetImageBuffer()->GetLastBitmapReduced(picture, seen);
        });
    };
    pipeline.Start();
    ASSERT_TRUE(show());
    const uint64_t silent = test::SettledSleeps(sleeps); // the recording's batch
    test::WaitAsLongAsAPoller(4);
    EXPECT_EQ(sleeps(), silent);
    EXPECT_TRUE(show()) << "a frame still wakes the decoder";
    pipeline.Stop();
}

// A camera's microphone stops as its video does: what the stream gave before the stop reaches the store, however little of it
// the pipeline's thread had seen. Each round stops at once after the last blocks.
TEST_F(PipelineWiring, AMicrophoneThatStopsKeepsItsSoundUpToTheStop)
{
    CQVAudioBasic& microphone = StartStoredMicrophone();
    CQVVideoManager::CQVAudioConfig& pipeline = *m_pipelines.FindAudioConfig(microphone.GetGUID());

    std::vector<int64_t> sent;
    for (int round = 0; round < 10; ++round)
    {
        pipeline.Start();
        for (int block = 0; block < 3; ++block)
        {
            sent.push_back(static_cast<int64_t>(sent.size()) + 1);
            microphone.GetDistributor()->Add(test::NumberedBubble(sent.back()));
        }
        pipeline.Stop();
    }
    m_stores.Stop();

    std::vector<int64_t> kept;
    for (const CQVBubble& block : test::ReadStore(*m_stores.FindStore(microphone.GetGUID())))
        kept.push_back(block.GetTimestamp());
    EXPECT_EQ(kept, sent);
}

// A microphone recorded on sound keeps the 3 s before its first burst, which comes well after the start.
TEST_F(PipelineWiring, AMicrophonesFirstBurstIsStoredWithItsPreWindow)
{
    CQVAudioBasic& microphone = StartStoredMicrophone();
    CQVBubbleFilterAnalyseBasic& sound = *m_analyses.Find(AnalyseType::Sound, microphone.GetGUID());
    ASSERT_TRUE(sound.Start()); // in event mode, 3 s before and after
    CQVVideoManager::CQVAudioConfig& pipeline = *m_pipelines.FindAudioConfig(microphone.GetGUID());
    pipeline.Start();

    const uint64_t start = GetCurrentFileTime();
    for (int block = 0; block < 40; ++block) // 256 ms each, the last one loud
    {
        CQVBuffer samples;
        ByteWriter(samples).I16(block == 39 ? -32768 : 0);
        CQVBubbleAudio bubble;
        bubble.Stamp(microphone.GetGUID(), block);
        const uint64_t time = start + block * 256 * kFileTimePerMillisecond;
        bubble.SetTimes(time, time);
        bubble.SetAudio(BubbleType::Wave, {8000, 16, 1}, samples);
        microphone.GetDistributor()->Add(bubble);
    }
    const StorePtr store = m_stores.FindStore(microphone.GetGUID());
    ASSERT_TRUE(test::WaitUntil([&] { return !test::ReadStore(*store).empty(); }));
    pipeline.Stop();
    sound.Stop();
    m_stores.Stop();

    std::vector<int64_t> kept;
    for (const CQVBubble& block : test::ReadStore(*store))
        kept.push_back(block.GetTimestamp());
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), 27) << "the block that holds the instant 3 s before the burst";
    EXPECT_EQ(kept.back(), 39);
}

// The owner drops a running configuration of a derived kind: its own stop runs, while all of it is whole.
TEST_F(PipelineWiring, AConfigurationThatIsDroppedRunsItsOwnStop)
{
    CQVVideoBasic& camera = AddCamera(true);
    CQVPeriphBasic& device = *m_devices.AddWithObjects(std::make_unique<CameraWithMicrophone>(), true);
    CQVAudioBasic& microphone = *device.CreateAudio();
    microphone.SetStored(true);

    int stops = 0;
    auto video = std::make_unique<CountedConfig<CQVVideoManager::CQVVideoConfig>>(stops);
    video->Attach(camera, m_analyses);
    video->Start();
    auto audio = std::make_unique<CountedConfig<CQVVideoManager::CQVAudioConfig>>(stops);
    audio->Attach(microphone, m_analyses);
    audio->Start();

    std::unique_ptr<CQVVideoManager::CQVStreamConfig> owner = std::move(video);
    owner.reset();
    EXPECT_EQ(stops, 1) << "the camera's";
    owner = std::move(audio);
    owner.reset();
    EXPECT_EQ(stops, 2) << "the microphone's";
}

} // namespace
