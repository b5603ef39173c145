// What the rebuild of every catalogue after a crash costs, and what recording and regulation do meanwhile.
//
//     store_rebuild_bench [folder [cameras [files a camera]]]
//
// Each camera gets the files of a 4 Mbit/s recording, 15 minutes each, up to now: two frames a file, the second moved to where
// the end of a real file would be, so that the files have their real size and take no room (sparse). They are synced and dropped
// from the page cache, as after a reboot. Then the lock is left behind and the manager starts over them, on a disk that says it
// is short of space, each store with a retention of all but its oldest day, while every camera sends 25 frames a second. The
// files go below the folder given, or the temporary one, and are deleted afterwards.
#include "Store/QVBubbleFilterStoreData.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "platform/Disks.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

constexpr uint64_t kFilePeriod = MinutesToFileTime(15);
constexpr uint64_t kFileBytes = 4'000'000 / 8 * 15 * 60;
constexpr uint64_t kGigabyte = 1ULL << 30;
constexpr uint64_t kShortBy = 20 * kGigabyte; // what the disk needs freed at the start
constexpr uint32_t kFreeSpaceMinMegabytes = 100 * 1024;
constexpr int kFramesASecond = 25;

CQVBubble MakeFrame(CQVGUID stream, uint64_t time, bool key)
{
    CQVBubble frame;
    frame.Stamp(stream);
    frame.SetTimes(time, time);
    frame.SetPayload(BubbleType::H264, std::vector<uint8_t>(2000, 1));
    frame.SetKeyFrame(key);
    return frame;
}

uint64_t ReadU64(const std::string& bytes, size_t offset)
{
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value |= uint64_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
    return value;
}

std::string U64Bytes(uint64_t value)
{
    std::string bytes(8, '\0');
    for (size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Moves the last record of DAT_n to where the end of a full file lies, and its index record with it (docs/formats/store.md).
void MakeFullSized(const fs::path& data, const fs::path& index)
{
    constexpr size_t kFrame = 32;
    constexpr size_t kIndexRecord = kFrame + 40 + kFrame;
    const std::string bytes = ReadAll(data);
    const uint64_t length = ReadU64(bytes, bytes.size() - kFrame + 8) & 0xffffffff;
    const uint64_t last = bytes.size() - length - 2 * kFrame;
    const uint64_t moved = kFileBytes - (bytes.size() - last);

    const int dataFile = open(data.c_str(), O_WRONLY | O_CLOEXEC);
    const int indexFile = open(index.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string position = U64Bytes(moved);
    const bool done =
        ftruncate(dataFile, static_cast<off_t>(last)) == 0 &&
        pwrite(dataFile, bytes.data() + last, bytes.size() - last, static_cast<off_t>(moved)) > 0 &&
        pwrite(indexFile, position.data(), 8, static_cast<off_t>(fs::file_size(index) - kIndexRecord + kFrame + 32)) == 8;
    for (const int file : {dataFile, indexFile})
    {
        fdatasync(file);
        posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
        close(file);
    }
    if (!done)
        std::fprintf(stderr, "could not enlarge %s\n", data.c_str());
}

void SetModified(const fs::path& path, uint64_t fileTime)
{
    const std::chrono::sys_time<std::chrono::milliseconds> time(std::chrono::milliseconds(FileTimeToUnixMs(fileTime)));
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(time));
}

// The files of one camera, as the store that made them sealed them; the oldest first.
void Fill(const std::string& storage, CQVGUID stream, int files, uint64_t end)
{
    const std::string folder = JoinPath(JoinPath(storage, "video"), stream.ToString());
    CQVBubbleFilterStoreData store;
    store.SetPaths(stream, folder, folder, false);
    const uint64_t start = end - files * kFilePeriod;
    for (int file = 0; file < files; ++file)
    {
        const uint64_t begin = start + file * kFilePeriod;
        store.Write(MakeFrame(stream, begin, true));
        store.Write(MakeFrame(stream, begin + kFilePeriod - kFileTimePerSecond, false));
        store.CloseAndSealCurrentFile();
    }
    std::vector<TStoreFileInfo> parts = store.ListFiles(); // newest first, each index before its data
    for (size_t pair = 0; pair + 1 < parts.size(); pair += 2)
    {
        const uint64_t lastTime = start + (files - pair / 2) * kFilePeriod - kFileTimePerSecond;
        MakeFullSized(parts[pair + 1].path, parts[pair].path);
        SetModified(parts[pair + 1].path, lastTime);
        SetModified(parts[pair].path, lastTime);
    }
}

std::vector<fs::path> ListDataFiles(const std::string& storage)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(storage))
    {
        if (entry.path().filename().string().starts_with("DAT_"))
            files.push_back(entry.path());
    }
    return files;
}

double Load()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path root =
        (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / ("store_rebuild_bench." + std::to_string(getpid()));
    const int cameras = argc > 2 ? std::stoi(argv[2]) : 8;
    const int files = argc > 3 ? std::stoi(argv[3]) : 2880;
    const std::string storage = root / "storage";
    fs::create_directories(storage);

    const uint64_t now = GetCurrentFileTime();
    std::vector<CQVGUID> streams;
    for (int camera = 0; camera < cameras; ++camera)
    {
        streams.push_back({9, static_cast<uint64_t>(camera + 1)});
        Fill(storage, streams.back(), files, now - kFilePeriod);
    }
    std::ofstream(storage + "/.lock").put('\0');
    const uint64_t stored = uint64_t(cameras) * files * kFileBytes;
    std::printf("%d cameras, %d files each, %.1f TiB (sparse); load %.1f\n", cameras, files, double(stored) / kGigabyte / 1024,
                Load());

    // Short by kShortBy, less what has been deleted since.
    std::atomic<size_t> deleted{0};
    const platform::TestDisk disk(platform::NativeString(storage), [&] {
        const uint64_t free = kFreeSpaceMinMegabytes * (1ULL << 20) - kShortBy + deleted * kFileBytes;
        return platform::DiskSpace{stored + free, free};
    });

    std::vector<DistributorPtr> inputs;
    CQVBubbleStoreManager manager;
    manager.SetPaths(storage, "");
    manager.SetFreeSpaceMin(kFreeSpaceMinMegabytes);
    std::vector<StorePtr> stores;
    for (const CQVGUID stream : streams)
    {
        auto& input = inputs.emplace_back(std::make_shared<CQVBubbleDistributor>(1000));
        input->SetStreamGUID(stream);
        stores.push_back(manager.AddDataStore(input, storage, "video"));
        stores.back()->SetRetention(static_cast<uint32_t>(files * 15 - 24 * 60));
    }

    std::atomic<bool> sending{true};
    std::atomic<int> sent{0};
    std::thread cameraThread([&] {
        for (int frame = 0; sending; ++frame, ++sent)
        {
            for (size_t camera = 0; camera < streams.size(); ++camera)
                inputs[camera]->Add(MakeFrame(streams[camera], GetCurrentFileTime(), frame % kFramesASecond == 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kFramesASecond));
        }
    });

    const std::vector<fs::path> earlier = ListDataFiles(storage);
    const int64_t start = platform::TickUs();
    manager.Start();
    double firstRemoval = -1;
    double built = -1;
    size_t deletedBeforeBuilt = 0;
    while (built < 0 || firstRemoval < 0)
    {
        const double seconds = double(platform::TickUs() - start) / 1e6;
        deleted = std::ranges::count_if(earlier, [](const fs::path& file) { return !fs::exists(file); });
        if (firstRemoval < 0 && deleted > 0)
            firstRemoval = seconds;
        if (built < 0 && std::ranges::all_of(stores, &CQVBubbleFilterStore::IsBuilt))
        {
            built = seconds;
            deletedBeforeBuilt = deleted;
        }
        if (seconds > 600)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    sending = false;
    cameraThread.join();
    manager.Stop();

    uint64_t recorded = 0;
    bool lost = false;
    for (const TStoreInformation& info : manager.GetStoreStatus())
        lost |= info.dataLost;
    for (const StorePtr& store : stores)
    {
        CQVBubble frame;
        for (TStorePosition position = store->ReadAt(now, 1, frame); position.IsValid() && store->ReadNext(position, frame);)
            ++recorded;
        recorded += store->ReadAt(now, 1, frame).IsValid();
    }
    std::printf("rebuilt in %.2f s; first file deleted by regulation after %.2f s, %zu before the rebuild ended\n", built,
                firstRemoval, deletedBeforeBuilt);
    std::printf("recorded meanwhile: %llu of %llu frames, data lost: %s; load %.1f\n", static_cast<unsigned long long>(recorded),
                static_cast<unsigned long long>(uint64_t(sent) * cameras), lost ? "yes" : "no", Load());
    fs::remove_all(root);
}
