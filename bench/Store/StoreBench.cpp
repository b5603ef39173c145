// What it costs to record a 4 Mbit/s camera, and to find a moment and read on in a store of 30 days.
// The files go below the folder given as the argument, or the temporary one, and are deleted afterwards.
#include "Store/QVBubbleFilterStoreData.h"
#include "System/QVTime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace
{

// Times two stores through the same write path, one after the other, each in its own subfolder.
// The first takes 300 seconds of 25 frames a second and is charged processor time. The second is
// filled with 2880 files of 15 minutes, which makes 30 days, and then searched and read by the
// wall clock. Frames are stamped from a fixed start rather than the current time, so every run
// writes the same timeline.
constexpr uint64_t kStart = 133'000'000'000'000'000;
constexpr uint64_t kFilePeriod = MinutesToFileTime(15);
constexpr int kFiles = 2880;
constexpr int kFramesInAFullFile = 15 * 60 * 25;

CQVBubble MakeFrame(uint64_t time, bool key, const CQVBubble& model)
{
    CQVBubble frame;
    frame.Stamp({1, 1});
    frame.SetTimes(time, time);
    // Every frame carries the model's payload instead of filling one of its own, which keeps the
    // cost of making frames out of the figure for writing.
    frame.SharePayload(BubbleType::H264, model.GetSharedPayload());
    frame.SetKeyFrame(key);
    return frame;
}

CQVBubble MakeModel(size_t size)
{
    CQVBubble model;
    model.SetPayload(BubbleType::H264, std::vector<uint8_t>(size, 1));
    return model;
}

void MeasureRecording(const std::string& folder)
{
    constexpr int kSeconds = 300;
    // 20,000 bytes times 25 frames times 8 bits is 4 Mbit/s.
    const CQVBubble model = MakeModel(20'000);
    CQVBubbleFilterStoreData store;
    store.SetPaths({1, 1}, folder, folder, false);
    const std::clock_t start = std::clock();
    for (int frame = 0; frame < kSeconds * 25; ++frame)
    {
        store.Write(MakeFrame(kStart + frame * kFileTimePerSecond / 25, frame % 25 == 0, model));
        store.Maintain();
    }
    // Closing comes before the clock is read, so its cost counts too. 3 s of processor time over
    // the 300 s recorded would print as 1 %.
    store.CloseAndSealCurrentFile();
    std::printf("writing 4 Mbit/s: %.3f %% of a core\n", 100.0 * (std::clock() - start) / CLOCKS_PER_SEC / kSeconds);
}

// One file in 288 has as many frames as a real one; the searches go to those.
void MeasureReading(const std::string& folder)
{
    constexpr int kFullEvery = 288;
    const CQVBubble model = MakeModel(16);
    CQVBubbleFilterStoreData store;
    store.SetPaths({1, 1}, folder, folder, false);
    store.BuildCatalogue();
    for (int file = 0; file < kFiles; ++file)
    {
        const int frames = file % kFullEvery == 0 ? kFramesInAFullFile : 2;
        for (int frame = 0; frame < frames; ++frame)
            store.Write(MakeFrame(kStart + file * kFilePeriod + frame * kFilePeriod / frames, frame % 25 == 0, model));
        store.CloseAndSealCurrentFile();
    }

    std::mt19937_64 random;
    std::vector<int64_t> durations;
    CQVBubble frame;
    for (int search = 0; search < 1001; ++search)
    {
        // The first term picks one of the ten full files: a draw of 3 gives file 864, nine days
        // after the start. The second picks a moment within its 15 minutes.
        const uint64_t time = kStart + random() % (kFiles / kFullEvery) * kFullEvery * kFilePeriod + random() % kFilePeriod;
        const int64_t start = platform::TickUs();
        store.ReadAt(time, 1, frame);
        durations.push_back(platform::TickUs() - start);
    }
    std::ranges::sort(durations);
    std::printf("finding a moment among %zu files: median %d us\n", store.ListFiles().size() / 2,
                static_cast<int>(durations[durations.size() / 2]));

    int count = 0;
    const int64_t start = platform::TickUs();
    // Time 0 lies before every frame written. The count stops at one full file's worth, or earlier
    // if nothing follows.
    for (TStorePosition position = store.ReadAt(0, 1, frame); count < kFramesInAFullFile && store.ReadNext(position, frame);)
        ++count;
    std::printf("reading on: %.1f us a frame\n", static_cast<double>(platform::TickUs() - start) / count);
}

} // namespace

int main(int argc, char** argv)
{
    // The process id gives each run a subfolder of its own, so the removal at the end leaves the
    // rest of the given folder alone.
    const auto folder =
        (argc > 1 ? argv[1] : std::filesystem::temp_directory_path()) / ("store_bench." + std::to_string(getpid()));
    MeasureRecording(folder / "recording");
    MeasureReading(folder / "reading");
    std::filesystem::remove_all(folder);
}
