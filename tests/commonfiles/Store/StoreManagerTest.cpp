#include "Store/QVBubbleStoreManager.h"
#include "Store/StoreCatalogue.h"
#include "System/Config/QVTVX.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "platform/Disks.h"
#include "support/App/TestApp.h"
#include "support/Child.h"
#include "support/LogCapture.h"
#include "support/NetworkNamespace.h"
#include "support/Stores/Stores.h"
#include "support/Threads/ClockSteps.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;
using namespace test;
namespace fs = std::filesystem;

constexpr CQVGUID kCamera{7, 1};
constexpr CQVGUID kMotion{7, 2};
constexpr uint64_t kMegabyte = 1 << 20;

class StoreManagerTest : public testing::Test
{
protected:
    StoreManagerTest()
    {
        manager.SetPaths(storage, "");
        manager.SetFreeSpaceMin(0);
    }

    void Start()
    {
        ASSERT_TRUE(manager.Start());
        ASSERT_TRUE(WaitUntil([&] { return manager.GetBuildProgress() == 100; }));
    }

    StorePtr AddCamera() { return manager.AddDataStore(camera, storage, "video"); }

    // Files of twenty minutes, each of two bubbles, up to now.
    static void Fill(CQVBubbleFilterStore& store, int files, size_t fileSize)
    {
        const uint64_t start = GetCurrentFileTime() - MinutesToFileTime(20 * files);
        for (const CQVBubble& bubble : MakeSeries({2 * files, 2, start, MinutesToFileTime(10), fileSize / 2}))
        {
            if (bubble.IsKeyFrame())
                store.CloseAndSealCurrentFile();
            store.Write(bubble);
        }
        store.CloseAndSealCurrentFile();
    }

    // Lets the manager's timers run out until it is so, five seconds at a time.
    bool Eventually(const std::function<bool()>& condition) { return AdvanceUntil(clock, 5s, condition); }

    static size_t CountFiles(const CQVBubbleFilterStore& store) { return store.ListFiles().size() / 2; }

    // Two bubbles of a file that stays open, dated now and a minute later.
    static void WriteOpenFile(CQVBubbleFilterStore& store)
    {
        for (const CQVBubble& bubble : MakeSeries({2, 2, GetCurrentFileTime(), MinutesToFileTime(1), 50}))
            store.Write(bubble);
    }

    // Waits for the manager's next regulation passes, each of which checks the free space of every disk once.
    void RunPasses(const LogCapture& log, size_t passes)
    {
        const size_t seen = log.Count("free disk space regulation check");
        ASSERT_TRUE(Eventually([&] { return log.Count("free disk space regulation check") >= seen + passes; }));
    }

    // Whether the store still holds the recording dated a year ahead.
    static bool HoldsAhead(CQVBubbleFilterStore& store)
    {
        CQVBubble bubble;
        const uint64_t now = GetCurrentFileTime();
        return store.ReadAt(now + MinutesToFileTime(60 * 24 * 300), 1, bubble).IsValid() && bubble.GetTime() > now;
    }

    static constexpr int64_t kYearMs = 365LL * 24 * 3600 * 1000;

    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    TempDir folder;
    std::string storage = folder.MakeDirectory("storage");
    DistributorPtr camera = MakeInput(kCamera);
    CQVBubbleStoreManager manager;
};

// The bytes of the files below `folder`. The manager's threads remove files while this counts them: one that has gone counts
// nothing.
uint64_t BytesBelow(const std::string& folder)
{
    uint64_t bytes = 0;
    std::error_code walking;
    for (fs::recursive_directory_iterator file(folder, walking), end; !walking && file != end; file.increment(walking))
    {
        std::error_code sizing;
        const uintmax_t size = file->is_regular_file(sizing) ? file->file_size(sizing) : 0;
        bytes += sizing ? 0 : size;
    }
    return bytes;
}

TEST_F(StoreManagerTest, TheLockKeepsASecondServerOutAndTellsOfACrash)
{
    const std::string lock = storage + "/.lock";
    manager.SetPaths(storage, folder.Path("missing"));
    EXPECT_FALSE(manager.Start());
    EXPECT_FALSE(fs::exists(lock));

    manager.SetPaths(storage, "");
    const StorePtr store = AddCamera();
    Start();
    Fill(*store, 2, 100);
    CQVBubbleStoreManager second;
    second.SetPaths(storage, "");
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.Rebuild(true));
    EXPECT_TRUE(fs::exists(lock));
    manager.Stop();
    EXPECT_FALSE(fs::exists(lock));

    for (const bool crashed : {false, true})
    {
        if (crashed)
            WriteFile(lock, "");
        const LogCapture log;
        Start();
        EXPECT_EQ(log.Contains("building database"), crashed);
        EXPECT_EQ(ReadStore(*store).size(), 4U);
        manager.Stop();
    }
}

// Whether another open file holds the lock of the file at `path`, which a test cannot tell from the file alone: the lock comes
// just after the file.
bool IsLocked(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;
    const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return locked;
}

// Whatever stands at `.lock` is set aside, and a lock that goes while the server runs, alone or with the whole folder, is made
// again within a pass: a second server stays out all the time, and each loss is said once.
TEST_F(StoreManagerTest, TheLockIsMadeAgainAndWhatStandsInItsPlaceIsSetAside)
{
    const std::string lock = storage + "/.lock";
    const auto secondStarts = [&] {
        CQVBubbleStoreManager second;
        second.SetPaths(storage, "");
        return second.Start();
    };
    AddCamera();
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    {
        const LogCapture log(LogLevel::Warning);
        Start();
        EXPECT_EQ(log.Count("is in the way of the lock of the storage : kept as '" + lock + ".rejected-"), 1U) << log.Text();
    }
    EXPECT_TRUE(fs::is_regular_file(lock));
    EXPECT_FALSE(secondStarts());

    const std::vector<std::pair<const char*, std::function<void()>>> losses{
        {"the lock deleted", [&] { fs::remove(lock); }},
        {"the folder deleted", [&] { fs::remove_all(storage), fs::create_directories(storage + "/video"); }},
    };
    for (const auto& [name, lose] : losses)
    {
        SCOPED_TRACE(name);
        const LogCapture log;
        lose();
        ASSERT_TRUE(Eventually([&] { return IsLocked(lock); }));
        EXPECT_FALSE(secondStarts());
        RunPasses(log, 2);
        EXPECT_EQ(log.Count("was deleted : it is made again"), 1U) << log.Text();
    }
    manager.Stop();
    EXPECT_FALSE(fs::exists(lock)); // so the next start takes it for no crash
}

TEST_F(StoreManagerTest, CleanUpDeletesOnlyOurOrphans)
{
    const TestApp app;
    const std::array kept{"log/apache", "video/1-2x", "video/-", "export/3-4", "other/3-4", "../outside/5-6", "video/7-1/mine"};
    const std::array orphans{"video/3-4", "analysis_md/3-4"};
    for (const char* name : kept)
        fs::create_directories(storage + "/" + name);
    for (const char* name : orphans)
        fs::create_directories(storage + "/" + name + "/data");
    fs::create_directory_symlink(folder.Path("outside"), storage + "/video/8-9");
    fs::create_directory_symlink(folder.Path("outside"), storage + "/video/3-4/link");
    fs::create_directory_symlink(folder.Path("outside"), storage + "/io");

    AddCamera();
    Start();
    for (const char* name : orphans)
        EXPECT_TRUE(WaitUntil([&] { return !fs::exists(storage + "/" + name); })) << name;
    manager.Stop();
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(storage + "/" + name)) << name;
    EXPECT_TRUE(fs::is_symlink(storage + "/video/8-9"));
    // Each deletion is a journal record that names the folder.
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), orphans.size());
    for (const TestApp::JournalRecord& record : journal)
        EXPECT_NE(record.comment.find("flux absent de la configuration"), std::string::npos) << record.comment;
}

// A folder that the cleaning deletes names in the journal what its catalogue says that it held.
TEST_F(StoreManagerTest, TheJournalNamesTheSpanOfADeletedStream)
{
    const TestApp app;
    {
        CQVBubbleStoreManager former;
        former.SetPaths(storage, "");
        former.SetFreeSpaceMin(0);
        const StorePtr gone = former.AddDataStore(MakeInput(kMotion), storage, "video");
        ASSERT_TRUE(former.Start());
        ASSERT_TRUE(WaitUntil([&] { return former.GetBuildProgress() == 100; }));
        Fill(*gone, 2, 100);
        former.Stop();
    }
    AddCamera();
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(storage + "/video/" + kMotion.ToString()); }));
    manager.Stop();
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 1U);
    // The stream and the whole span first, within the 80 bytes that every reader of the journal shows.
    const auto at = [](uint64_t time) { return FormatDateTime(time, kDateSlashedMinutes, kInLocalTime); };
    const uint64_t now = GetCurrentFileTime();
    const std::string& comment = journal.front().comment;
    EXPECT_EQ(comment.substr(0, 80).find(kMotion.ToString() + " : " + at(now - MinutesToFileTime(40)) + " - " +
                                         at(now - MinutesToFileTime(10)) + " : "),
              0U)
        << comment;
    EXPECT_NE(comment.find("flux absent de la configuration"), std::string::npos) << comment;
    EXPECT_EQ(journal.front().qualifier, "video");
}

// The camera goes on while the stores are wired anew: the former store records up to the next key frame, and the next store
// begins there, so that each group of pictures lies whole in one file.
TEST_F(StoreManagerTest, ANewWiringWhileTheStreamGoesOnNeitherLosesNorRepeatsABubble)
{
    const auto bubbles = MakeSeries({.count = 200, .interval = kFileTimePerSecond / 100});
    const StorePtr former = AddCamera();
    Start();
    std::atomic<size_t> sent = 0;
    std::thread sending([&] {
        for (const CQVBubble& bubble : bubbles)
        {
            camera->Add(bubble);
            ++sent;
            std::this_thread::sleep_for(10ms); // a camera's pace
        }
    });
    ASSERT_TRUE(WaitUntil([&] {
        clock.Advance(100ms); // the batches' age
        return ReadStore(*former).size() >= 8;
    }));
    manager.RemoveAllStores();
    const size_t formerCount = ReadStore(*former).size();
    const StorePtr next = AddCamera();
    Start();
    sending.join();
    ASSERT_TRUE(WaitUntil([&] {
        clock.Advance(100ms);
        return ReadStore(*next).size() == bubbles.size();
    }));
    manager.Stop();
    EXPECT_TRUE(BytesOf(ReadStore(*next)) == BytesOf(bubbles));
    ASSERT_LT(formerCount, bubbles.size());
    EXPECT_TRUE(bubbles[formerCount].IsKeyFrame()) << "the former store ends at bubble " << formerCount - 1;
}

// A stream that stopped within a group while the stores were wired anew: the rest of that group cannot be decoded from the next
// store's first file, which begins at the next key frame.
TEST_F(StoreManagerTest, ANewWiringAfterTheStreamStoppedWithinAGroupBeginsAtTheNextKeyFrame)
{
    const auto bubbles = MakeSeries();
    const StorePtr former = AddCamera();
    Start();
    for (const CQVBubble& bubble : std::span(bubbles).first(8))
        camera->Add(bubble);
    ASSERT_TRUE(WaitUntil([&] {
        clock.Advance(100ms);
        return ReadStore(*former).size() == 8;
    }));
    manager.RemoveAllStores();
    for (const CQVBubble& bubble : std::span(bubbles).subspan(8))
        camera->Add(bubble);
    const LogCapture log(LogLevel::Warning);
    AddCamera();
    Start();
    manager.Stop();
    std::vector<CQVBubble> kept = bubbles;
    kept.erase(kept.begin() + 8, kept.begin() + 10);
    EXPECT_EQ(BytesOf(ReadStore(*manager.FindStoreByHash(kCamera.Hash()))), BytesOf(kept));
    EXPECT_EQ(ReadStore(*former).size(), 8U);
    EXPECT_EQ(log.Count("2 bubbles that cannot be decoded without the frames before them"), 1U) << log.Text();
}

TEST_F(StoreManagerTest, TheSizeLimitTakesLinkedStoresAlong)
{
    const StorePtr video = AddCamera();
    const StorePtr motion = manager.AddLinkedIndexStore(MakeInput(kMotion), storage, "analysis_md", kCamera);
    const StorePtr other = manager.AddIndexStore(MakeInput({7, 3}), storage, "log");
    video->SetSizeLimit(1);
    Start();
    Fill(*video, 5, 400'000);
    Fill(*motion, 5, 100);
    Fill(*other, 5, 100);

    ASSERT_TRUE(Eventually([&] { return ReadStore(*motion).size() == 4; }));
    manager.Stop();
    EXPECT_EQ(FindBelow(storage, "DAT_").size(), 2U);
    EXPECT_EQ(ReadStore(*other).size(), 10U);
    EXPECT_LT(manager.GetStoreStatus().at(0).size, kMegabyte);
}

// A run whose clock was a year behind began with a smaller GUID than the run before it, which puts its files first. The size
// limit takes the oldest by the real time since, as the catalogue's shift tells it, and so do the linked stores.
TEST_F(StoreManagerTest, TheSizeLimitTakesTheOldestByTheRealTimeSince)
{
    const StorePtr video = AddCamera();
    const StorePtr motion = manager.AddLinkedIndexStore(MakeInput(kMotion), storage, "analysis_md", kCamera);
    const LogCapture log;
    Start();
    Fill(*video, 3, 400'000);
    Fill(*motion, 3, 100);
    manager.Stop();
    // As if another process had written them, which began later than this one by its GUIDs.
    for (const std::string& path : FindBelow(storage, ""))
    {
        if (fs::path(path).filename() == ".db")
            fs::remove(path);
        else if (const std::string name = fs::path(path).filename(); name.starts_with("DAT_") || name.starts_with("IDX_"))
        {
            std::string bytes = ReadFile(path);
            bytes[15] = static_cast<char>(bytes[15] + 1); // the high byte of the GUID's high word
            WriteFile(path, bytes);
        }
    }

    clock.Advance(2h);
    clock.SetWallTimeMs(platform::WallTimeMs() - kYearMs);
    Start();
    Fill(*video, 3, 400'000);
    Fill(*motion, 3, 100);
    manager.Stop();
    ASSERT_EQ(log.Count("the clock went back 365 days while the server was stopped"), 1U);

    video->SetSizeLimit(1);
    Start();
    ASSERT_TRUE(Eventually([&] { return CountFiles(*video) == 2; }));
    manager.Stop();
    const uint64_t now = GetCurrentFileTime();
    for (const StorePtr& store : {video, motion})
    {
        const std::vector<CQVBubble> left = ReadStore(*store);
        ASSERT_FALSE(left.empty());
        for (const CQVBubble& bubble : left)
            EXPECT_LT(bubble.GetTime(), now) << "a file of the first run is left";
    }
    EXPECT_EQ(ReadStore(*motion).size(), 4U);
}

TEST_F(StoreManagerTest, RetentionCountsBackFromTheNewestRecording)
{
    const StorePtr kept = manager.AddDataStore(MakeInput(kMotion), storage, "video");
    const StorePtr cut = AddCamera();
    kept->SetRetention(90);
    cut->SetRetention(45);
    Start();
    Fill(*kept, 5, 100);
    Fill(*cut, 5, 100);
    clock.Advance(240h);
    ASSERT_TRUE(Eventually([&] { return CountFiles(*cut) == 3; }));
    manager.Stop();
    EXPECT_EQ(CountFiles(*kept), 5U);
    EXPECT_EQ(FindBelow(storage, "DAT_").size(), 8U);
}

// A run whose clock was a year ahead leaves a file dated then. The start after it, with the right clock, finds the clock a year
// back: that file ages by the real time since it was written, and the files before it too.
TEST_F(StoreManagerTest, ARunWithTheClockAheadCostsNoRecording)
{
    const StorePtr store = AddCamera();
    store->SetRetention(60);
    const LogCapture log;
    Start();
    Fill(*store, 3, 100); // the last hour
    RunPasses(log, 1);
    manager.Stop();

    clock.SetWallTimeMs(platform::WallTimeMs() + kYearMs);
    Start();
    WriteOpenFile(*store);
    RunPasses(log, 2);
    manager.Stop();
    clock.SetWallTimeMs(platform::WallTimeMs() - kYearMs);
    for (int run = 0; run < 2; ++run)
    {
        Start();
        RunPasses(log, 2);
        manager.Stop();
        ASSERT_EQ(CountFiles(*store), 4U);
    }
    EXPECT_EQ(log.Count("while the server was stopped"), 2U);

    clock.Advance(90min);
    Start();
    Fill(*store, 1, 100);
    ASSERT_TRUE(Eventually([&] { return CountFiles(*store) == 1; }));
    manager.Stop();
    EXPECT_FALSE(HoldsAhead(*store));
}

// The same for a minute of a clock a year ahead while the server runs, with a file that ends in that year, and for the step
// back: the files of the last hour by the true clock stay, and an hour and a half later those that it no longer covers go.
TEST_F(StoreManagerTest, AMinuteOfAClockAheadWhileRunningCostsNoRecording)
{
    const StorePtr store = AddCamera();
    store->SetRetention(60);
    const LogCapture log;
    Start();
    Fill(*store, 3, 100);
    RunPasses(log, 1);

    const int64_t rightMs = platform::WallTimeMs();
    clock.SetWallTimeMs(rightMs + kYearMs);
    Fill(*store, 1, 100);
    RunPasses(log, 1);
    EXPECT_EQ(CountFiles(*store), 4U);

    clock.SetWallTimeMs(rightMs + 65'000);
    Fill(*store, 1, 100);
    RunPasses(log, 2);
    EXPECT_EQ(CountFiles(*store), 5U);

    clock.Advance(90min);
    Fill(*store, 1, 100);
    ASSERT_TRUE(Eventually([&] { return CountFiles(*store) == 1; }));
    manager.Stop();
}

// A clock that goes a year forward and stays there costs nothing: past the quarter of an hour, each file still ages by the real
// time since it was written, counted back from the newest; the step is one warning and one journal record, and so is the step
// back.
TEST_F(StoreManagerTest, AStepOfTheClockIsSaidAndCostsNothing)
{
    const TestApp app;
    const StorePtr store = AddCamera();
    store->SetRetention(60);
    const LogCapture log;
    Start();
    Fill(*store, 3, 100); // ending 50, 30 and 10 minutes ago
    RunPasses(log, 1);

    const int64_t rightMs = platform::WallTimeMs();
    clock.SetWallTimeMs(rightMs + kYearMs);
    ASSERT_TRUE(Eventually([&] { return log.Contains("the clock went forward 365 days"); }));
    Fill(*store, 1, 100);
    RunPasses(log, 2);
    EXPECT_EQ(CountFiles(*store), 4U);

    clock.Advance(16min);
    RunPasses(log, 3);
    EXPECT_EQ(CountFiles(*store), 4U);
    clock.Advance(30min);
    Fill(*store, 1, 100); // the two oldest now end more than an hour before the newest
    // The pass says what it removed once the files are gone.
    ASSERT_TRUE(Eventually([&] { return CountFiles(*store) == 3 && log.Contains("time regulation after a clock step : "); }));
    EXPECT_EQ(log.Count("time regulation after a clock step : "), 1U);
    EXPECT_TRUE(log.Contains("loses 2 files recorded from"));

    clock.SetWallTimeMs(platform::WallTimeMs() - kYearMs);
    ASSERT_TRUE(Eventually([&] { return log.Contains("the clock went back 365 days"); }));
    RunPasses(log, 2);
    manager.Stop();
    EXPECT_EQ(CountFiles(*store), 3U);
    EXPECT_EQ(log.Count("the clock went"), 2U);
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 2U);
    for (const TestApp::JournalRecord& record : journal)
    {
        EXPECT_EQ(record.category, "STORAGE");
        EXPECT_NE(record.comment.find(" 365 "), std::string::npos) << record.comment;
        EXPECT_NE(record.comment.find(" -> "), std::string::npos) << record.comment;
    }
}

// A start finds the clock wrong against what the store saw last, a year ahead or behind, and treats it as a step of the running
// server: said once with both dates, and nothing recorded within the retention by the real time is lost, also once the files
// dated by the wrong clock close, and after the clock is set right again.
TEST_F(StoreManagerTest, AClockFoundWrongAtAStartCostsNothing)
{
    for (const int64_t stepMs : {kYearMs, -kYearMs})
    {
        SCOPED_TRACE(stepMs);
        const TestApp app;
        const StorePtr store = AddCamera();
        store->SetRetention(24 * 60);
        const LogCapture log;
        Start();
        Fill(*store, 3, 100);
        manager.Stop();

        clock.SetWallTimeMs(platform::WallTimeMs() + stepMs);
        Start();
        EXPECT_EQ(log.Count("while the server was stopped"), 1U);
        Fill(*store, 2, 100); // closed files dated by the wrong clock
        clock.Advance(20min);
        RunPasses(log, 2);
        EXPECT_EQ(CountFiles(*store), 5U);
        manager.Stop();

        clock.SetWallTimeMs(platform::WallTimeMs() - stepMs);
        Start();
        Fill(*store, 1, 100);
        clock.Advance(60min);
        RunPasses(log, 2);
        manager.Stop();
        EXPECT_EQ(CountFiles(*store), 6U);
        EXPECT_EQ(log.Count("while the server was stopped"), 2U);
        const auto journal = app.GetJournal();
        ASSERT_EQ(journal.size(), 2U);
        EXPECT_NE(journal.front().comment.find(stepMs > 0 ? "avancé" : "reculé"), std::string::npos) << journal.front().comment;

        manager.RemoveAllStores();
        fs::remove_all(storage);
        fs::create_directories(storage);
    }
}

// After a restart of the machine the time that passed is unknown: a clock ahead of what the store saw last counts as time that
// passed once it has kept it for a quarter of an hour, also when the server was stopped and started again meanwhile, and what
// that removes is journaled.
TEST_F(StoreManagerTest, AMachineOffLongerThanTheRetentionAgesOut)
{
    for (const bool restartsMeanwhile : {false, true})
    {
        SCOPED_TRACE(restartsMeanwhile);
        const TestApp app;
        const StorePtr store = AddCamera();
        store->SetRetention(60);
        const LogCapture log;
        Start();
        Fill(*store, 3, 100);
        manager.Stop();

        const int64_t seenMs = platform::WallTimeMs();
        WriteFile(storage + "/.clock", Format("boot=another\ntick=1\nwall=%lld\n", static_cast<long long>(seenMs)));
        clock.SetWallTimeMs(seenMs + 3 * 24 * 3600 * 1000LL);
        Start();
        if (restartsMeanwhile)
        {
            WriteOpenFile(*store); // which the stop closes, and the next start reads as a file of an earlier run
            RunPasses(log, 2);
            manager.Stop();
            Start();
        }
        else
        {
            Fill(*store, 1, 100);
        }
        RunPasses(log, 2);
        EXPECT_EQ(CountFiles(*store), 4U);
        EXPECT_FALSE(log.Contains("the clock went"));

        clock.Advance(16min);
        ASSERT_TRUE(Eventually([&] { return CountFiles(*store) == 1; }));
        manager.Stop();
        const auto journal = app.GetJournal();
        ASSERT_EQ(journal.size(), 1U);
        EXPECT_EQ(journal.front().category, "STORAGE");
        EXPECT_NE(journal.front().comment.find("l'horloge"), std::string::npos) << journal.front().comment;

        clock.SetWallTimeMs(seenMs);
        manager.RemoveAllStores();
        fs::remove_all(storage);
        fs::create_directories(storage);
    }
}

// A mark of the clocks that is missing, cannot be read or says what cannot be leaves the time since the last run unknown, as
// after a restart of the machine: whatever lies in its place is set aside with one warning, and the newest recording stands for
// what the store saw last. A clock a year ahead of it keeps the earlier files for a quarter of an hour, then they go, with a
// journal record; one a year behind has stepped back, which is said, and the earlier files age by the real time since.
TEST_F(StoreManagerTest, ALostOrFalseMarkOfTheClocksLeavesTheTimeSinceTheLastRunUnknown)
{
    const std::string boot(Trim(ReadFile("/proc/sys/kernel/random/boot_id")));
    const std::string mark = storage + "/.clock";
    struct TSpoil
    {
        const char* name;
        std::function<void()> spoil;
        bool inTheWay;
    };
    const std::vector<TSpoil> spoils{
        {"deleted", [&] { fs::remove(mark); }, false},
        {"junk", [&] { WriteFile(mark, "\x01\x02 not what the clocks said\n"); }, true},
        {"a directory",
         [&] {
             fs::remove(mark);
             fs::create_directory(mark);
             WriteFile(mark + "/inside", "x");
         },
         true},
        {"a pipe",
         [&] {
             fs::remove(mark);
             EXPECT_EQ(mkfifo(mark.c_str(), 0600), 0);
         },
         true},
        {"a tick ahead",
         [&] {
             WriteFile(mark, Format("boot=%s\ntick=%lld\nwall=%lld\n", boot.c_str(),
                                    static_cast<long long>(platform::TickMs() + 3'600'000),
                                    static_cast<long long>(platform::WallTimeMs())));
         },
         true},
        {"a tick of 0",
         [&] {
             WriteFile(mark,
                       Format("boot=%s\ntick=0\nwall=%lld\n", boot.c_str(), static_cast<long long>(platform::WallTimeMs())));
         },
         true},
    };
    for (const TSpoil& spoil : spoils)
    {
        for (const int64_t stepMs : {kYearMs, -kYearMs})
        {
            SCOPED_TRACE(std::string(spoil.name) + (stepMs > 0 ? ", a year ahead" : ", a year behind"));
            const TestApp app;
            const StorePtr store = AddCamera();
            store->SetRetention(60);
            const LogCapture log;
            Start();
            const uint64_t filled = GetCurrentFileTime();
            Fill(*store, 3, 100); // ending 50, 30 and 10 minutes ago
            manager.Stop();

            spoil.spoil();
            clock.SetWallTimeMs(platform::WallTimeMs() + stepMs);
            Start();
            Fill(*store, 1, 100);
            RunPasses(log, 2);
            EXPECT_EQ(CountFiles(*store), 4U);
            EXPECT_EQ(log.Count("stands for what the store saw last"), 1U);
            EXPECT_EQ(log.Count("' is set aside as '"), spoil.inTheWay ? 1U : 0U);
            EXPECT_EQ(FindBelow(storage, ".clock.rejected-").size(), spoil.inTheWay ? 1U : 0U);
            EXPECT_NE(ReadFile(mark).find("boot=" + boot + "\n"), std::string::npos);

            clock.Advance(16min);
            RunPasses(log, 2);
            if (stepMs > 0)
            {
                // The earlier files end a year before the newest: the clock has now kept its year ahead for long enough.
                ASSERT_TRUE(Eventually([&] { return CountFiles(*store) == 1; }));
                manager.Stop();
                const auto journal = app.GetJournal();
                ASSERT_EQ(journal.size(), 1U);
                // The stream, and the whole span that went, as recorded.
                const std::string& comment = journal.front().comment;
                const auto at = [&](int minutes) {
                    return FormatDateTime(filled - MinutesToFileTime(minutes), kDateSlashedMinutes, kInLocalTime);
                };
                EXPECT_EQ(comment.find(kCamera.ToString() + " : " + at(60) + " - " + at(10) + " : "), 0U) << comment;
                EXPECT_NE(comment.find(" : Enregistrements effacés, l'horloge avancée compte"), std::string::npos) << comment;
                EXPECT_FALSE(log.Contains("the clock went"));
            }
            else
            {
                EXPECT_EQ(CountFiles(*store), 4U);
                clock.Advance(90min);
                Fill(*store, 1, 100); // the others now end more than an hour before it, by the real time
                ASSERT_TRUE(Eventually([&] { return CountFiles(*store) == 1; }));
                manager.Stop();
                EXPECT_EQ(log.Count("the clock went back 365 days while the server was stopped"), 1U);
                const auto journal = app.GetJournal();
                ASSERT_EQ(journal.size(), 1U) << journal.back().comment;
                EXPECT_NE(journal.front().comment.find("reculé"), std::string::npos) << journal.front().comment;
            }
            clock.SetWallTimeMs(platform::WallTimeMs() - stepMs);
            manager.RemoveAllStores();
            fs::remove_all(storage);
            fs::create_directories(storage);
        }
    }
}

// A run whose clock was a year behind, or ahead, leaves files dated a year wrong, which the start with the right clock moves by
// the step. The files cannot tell that shift: the catalogue keeps it, and so does its note beside it. A crash, a rebuild, a
// catalogue deleted, damaged or at odds with its files, or the note lost, costs none of it: the files of the last hour by the
// real time stay, and go once the real time has aged them.
TEST_F(StoreManagerTest, TheClocksShiftOfTheFilesOutlivesTheLossOfEitherNote)
{
    const std::string index = storage + "/video/" + kCamera.ToString() + "/index";
    const auto firstData = [&] { return FindBelow(storage, "DAT_").at(0); };
    struct TLoss
    {
        const char* name;
        std::function<void()> lose;
    };
    const std::vector<TLoss> losses{
        {"a crash", [&] { WriteFile(storage + "/.lock", ""); }},
        {"a rebuild",
         [&] {
             ASSERT_TRUE(manager.Rebuild(false));
             ASSERT_TRUE(WaitUntil([&] { return manager.GetBuildProgress() == 100; }));
             manager.StopRebuild();
         }},
        {"the catalogue deleted", [&] { fs::remove(index + "/.db"); }},
        {"the catalogue damaged", [&] { WriteFile(index + "/.db", std::string(300, '\x5a')); }},
        {"the catalogue at odds with its files", [&] { WriteFile(firstData(), ReadFile(firstData()) + "torn"); }},
        {"the note deleted, and a crash",
         [&] {
             fs::remove(index + "/.shift");
             WriteFile(storage + "/.lock", "");
         }},
        {"the catalogue deleted, and junk in the note",
         [&] {
             fs::remove(index + "/.db");
             WriteFile(index + "/.shift", ReadFile(index + "/.shift") + "7-1=x\n\x01\x02\n");
         }},
        {"a directory in the place of the note",
         [&] {
             fs::remove(index + "/.shift");
             fs::create_directory(index + "/.shift");
         }},
    };
    for (const TLoss& loss : losses)
    {
        for (const int64_t wrongMs : {-kYearMs, kYearMs})
        {
            SCOPED_TRACE(std::string(loss.name) + (wrongMs < 0 ? ", the clock a year behind" : ", the clock a year ahead"));
            const StorePtr store = AddCamera();
            store->SetRetention(60);
            const LogCapture log;
            clock.SetWallTimeMs(platform::WallTimeMs() + wrongMs);
            Start();
            Fill(*store, 3, 100); // ending 50, 30 and 10 minutes ago
            manager.Stop();
            clock.SetWallTimeMs(platform::WallTimeMs() - wrongMs);
            Start();
            RunPasses(log, 1);
            manager.Stop();
            ASSERT_EQ(log.Count("while the server was stopped"), 1U);
            ASSERT_TRUE(fs::exists(index + "/.shift"));

            loss.lose();
            Start();
            Fill(*store, 1, 100);
            RunPasses(log, 2);
            EXPECT_EQ(CountFiles(*store), 4U);
            EXPECT_TRUE(fs::is_regular_file(index + "/.shift"));
            clock.Advance(90min);
            Fill(*store, 1, 100); // the others now end more than an hour before it, by the real time
            EXPECT_TRUE(Eventually([&] { return CountFiles(*store) == 1; }));
            manager.Stop();
            EXPECT_FALSE(fs::exists(index + "/.shift")) << "no file is left that took a step";

            manager.RemoveAllStores();
            fs::remove_all(storage);
            fs::create_directories(storage);
        }
    }
}

// A start after a crash reads every file again, and finds the clock a year ahead of the run before it, which had it wrong. A stop
// before the build has read them all still leaves every file that step: the mark of the clocks already has it.
TEST_F(StoreManagerTest, AStopBeforeTheFilesAreAllReadKeepsTheStepThatTheyTookOn)
{
    const StorePtr store = AddCamera();
    clock.SetWallTimeMs(platform::WallTimeMs() - kYearMs);
    Start();
    Fill(*store, 600, 100); // the last two hundred hours, by the wrong clock
    manager.Stop();
    clock.SetWallTimeMs(platform::WallTimeMs() + kYearMs);
    WriteFile(storage + "/.lock", "");
    const LogCapture log;
    ASSERT_TRUE(manager.Start());
    ASSERT_FALSE(store->IsBuilt()) << "too few files to read for this test";
    manager.Stop();
    ASSERT_EQ(log.Count("the clock went forward 365 days while the server was stopped"), 1U);

    store->SetRetention(60);
    Start();
    Fill(*store, 1, 100);
    // The files that end within the hour before it stay, by the real time since; those before them go, but not for a year.
    ASSERT_TRUE(Eventually([&] { return CountFiles(*store) <= 5; }));
    RunPasses(log, 2);
    EXPECT_EQ(CountFiles(*store), 5U);
    manager.Stop();
}

// Six files of twenty minutes up to now under a retention of two hours, then the clock set back 40 minutes. After a restart,
// a file of the later clock, and 55 minutes, the files that end more than two hours before the newest by the real time since go,
// and no others. The step is taken and said once, whatever lay in the way of the mark of the clocks.
class StoreClockMarkTest : public StoreManagerTest
{
protected:
    void RecordAcrossAStepBack(const LogCapture& log)
    {
        Start();
        Fill(*store, 6, 100);
        clock.SetWallTimeMs(platform::WallTimeMs() - 40 * 60'000);
        ASSERT_TRUE(Eventually([&] { return log.Contains("the clock went back 40 minutes"); }));
        RunPasses(log, 1);
        manager.Stop();
    }

    void ExpectTheRealAgesAfterARestart(const LogCapture& log)
    {
        Start();
        Fill(*store, 1, 100);
        RunPasses(log, 1);
        clock.Advance(55min);
        Fill(*store, 1, 100); // ending 45 minutes after the restart
        // Those that ended 110 and 90 minutes before the step go; the one of 70, 115 minutes before the newest, stays.
        EXPECT_TRUE(Eventually([&] { return CountFiles(*store) == 6; }));
        RunPasses(log, 2);
        EXPECT_EQ(CountFiles(*store), 6U);
        manager.Stop();
        EXPECT_EQ(log.Count("the clock went"), 1U) << log.Text();
        EXPECT_TRUE(fs::is_regular_file(mark));
    }

    const TestApp app;
    StorePtr store = AddCamera();
    const std::string mark = storage + "/.clock";
    const std::string draft = mark + ".tmp";
};

TEST_F(StoreClockMarkTest, AnEntryInTheWayOfItsDraftIsSetAside)
{
    store->SetRetention(120);
    const std::vector<std::pair<const char*, std::function<void()>>> entries{
        {"a directory", [&] { fs::create_directories(draft + "/inside"); }},
        {"a link", [&] { fs::create_symlink(folder.Path("elsewhere"), draft); }},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(draft.c_str(), 0600), 0); }},
    };
    for (const auto& [name, makeEntry] : entries)
    {
        SCOPED_TRACE(name);
        Start();
        manager.Stop();
        makeEntry();
        const LogCapture log;
        RecordAcrossAStepBack(log);
        ExpectTheRealAgesAfterARestart(log);
        EXPECT_EQ(log.Count("/.clock.tmp' is in the way of the mark of the clocks : kept as '"), 1U);
        EXPECT_FALSE(log.Contains("cannot be written"));
        EXPECT_EQ(FindBelow(storage, ".clock.tmp.rejected-").size(), 1U);
        EXPECT_FALSE(fs::exists(folder.Path("elsewhere")));

        manager.RemoveAllStores();
        fs::remove_all(storage);
        fs::create_directories(storage);
        store = AddCamera();
        store->SetRetention(120);
    }
}

// A directory that cannot be set aside (a mount lies over it) in the way of the draft: said once, however many passes fail.
// Once the clock has stepped, the mark left in place no longer holds, and is set aside: the next start takes the time since
// the last run as unknown, rather than the step again.
TEST_F(StoreClockMarkTest, OneThatCannotBeWrittenIsSaidOnceAndSetAsideOnceItNoLongerHolds)
{
    if (!InOwnNetwork())
        return;
    store->SetRetention(120);
    Start();
    manager.Stop();
    fs::create_directories(draft);
    ASSERT_EQ(mount(draft.c_str(), draft.c_str(), nullptr, MS_BIND, nullptr), 0) << errno;
    const LogCapture log;
    RecordAcrossAStepBack(log);
    EXPECT_EQ(log.Count("/.clock' cannot be written"), 1U) << log.Text();
    EXPECT_EQ(log.Count("cannot be set aside"), 1U);
    EXPECT_EQ(log.Count("it no longer holds since the clocks changed"), 1U);
    EXPECT_FALSE(fs::exists(mark));

    ASSERT_EQ(umount2(draft.c_str(), 0), 0) << errno;
    fs::remove(draft);
    ExpectTheRealAgesAfterARestart(log);
    EXPECT_EQ(log.Count("stands for what the store saw last"), 1U);
    EXPECT_EQ(log.Count("/.clock' is written again"), 1U);
    EXPECT_EQ(log.Count("/.clock' cannot be written"), 1U);
}

TEST_F(StoreManagerTest, AShortDiskLosesItsOldestFilesAndNoMore)
{
    const std::string elsewhere = folder.MakeDirectory("elsewhere");
    const platform::TestDisk roomy(platform::NativeString(elsewhere), platform::DiskSpace{99 * kMegabyte, 99 * kMegabyte});
    const platform::TestDisk tight(platform::NativeString(storage), [&] {
        return platform::DiskSpace{90 * kMegabyte, (9 - FindBelow(storage, "DAT_").size()) * kMegabyte};
    });
    const StorePtr here = AddCamera();
    const StorePtr there = manager.AddDataStore(MakeInput(kMotion), elsewhere, "video");
    here->SetRetention(1440);
    manager.SetFreeSpaceMin(6);
    Start();
    Fill(*here, 6, kMegabyte); // what the disk says a file takes
    Fill(*there, 8, 100);

    const auto shortened = [&] { return manager.GetStoreStatus().at(0).retentionShortened; };
    ASSERT_TRUE(Eventually(shortened));
    ASSERT_TRUE(Eventually([&] { return !shortened(); }));
    EXPECT_EQ(CountFiles(*here), 3U);
    EXPECT_EQ(CountFiles(*there), 8U);
    manager.Stop();
}

// A short disk refuses every delete for a while (a mount lies over each index part): the files that the pass marked stay
// marked and count as room to come, so that the pass takes no more than the disk lacks, and they go once the disk lets them.
// A file that is still refused once newer ones go is refused for itself: the pass then takes a newer file in its place, so
// that the floor holds. Every file on the disk is one that the store lists, or one that waits to go.
TEST_F(StoreManagerTest, AFileThatCouldNotBeDeletedIsDeletedLaterAndSparesTheNewerOnes)
{
    if (!InOwnNetwork())
        return;
    const platform::TestDisk tight(platform::NativeString(storage), [&] {
        return platform::DiskSpace{90 * kMegabyte, (9 - FindBelow(storage, "DAT_").size()) * kMegabyte};
    });
    const StorePtr store = AddCamera();
    const auto listed = [&] { // by their data parts, which the mounts leave readable
        return std::ranges::count_if(store->ListFiles(), [](const TStoreFileInfo& file) {
            return fs::path(file.path).filename().string().starts_with("DAT_");
        });
    };
    manager.SetFreeSpaceMin(6); // three of the six files must go
    Start();
    Fill(*store, 6, kMegabyte);
    const auto recorded = BytesOf(ReadStore(*store));
    std::vector<std::string> indexes; // oldest first
    for (const TStoreFileInfo& file : store->ListFiles())
    {
        if (fs::path(file.path).filename().string().starts_with("IDX_"))
            indexes.insert(indexes.begin(), file.path);
    }
    ASSERT_EQ(indexes.size(), 6U);
    const std::string blocker = folder.Path() + "/blocker";
    WriteFile(blocker, "");
    for (const std::string& index : indexes)
        ASSERT_EQ(mount(blocker.c_str(), index.c_str(), nullptr, MS_BIND, nullptr), 0) << errno;

    const LogCapture log;
    ASSERT_TRUE(Eventually([&] { return log.Count("it is tried again") == 3; }));
    // Passes that find the disk short, and must not take the newer files for those that wait.
    ASSERT_TRUE(Eventually([&] { return log.Count("free disk space regulation check") >= 3; }));
    EXPECT_EQ(log.Count("it is tried again"), 3U);
    EXPECT_EQ(listed(), 3);
    EXPECT_EQ(FindBelow(storage, "DAT_").size(), 6U);

    for (size_t index = 1; index < indexes.size(); ++index)
        ASSERT_EQ(umount2(indexes[index].c_str(), 0), 0) << errno;
    ASSERT_TRUE(Eventually([&] { return FindBelow(storage, "DAT_").size() == 3 && listed() == 2; }));
    EXPECT_TRUE(BytesOf(ReadStore(*store)) == std::vector(recorded.end() - 4, recorded.end()));

    ASSERT_EQ(umount2(indexes[0].c_str(), 0), 0) << errno;
    // The line follows the removal of the file's parts.
    ASSERT_TRUE(Eventually([&] { return log.Count("deleted at last") == 3; }));
    EXPECT_EQ(FindBelow(storage, "DAT_").size(), 2U);
    manager.Stop();
    EXPECT_EQ(ReadCatalogue(storage + "/video/7-1/index")->size(), 2U);
}

// A small disk recorded on for ten minutes of the clock, by four cameras: the free-space pass comes as soon as the disk falls
// below its floor, not at its next minute, so no write ever meets a full disk and the free space stays near the floor.
TEST_F(StoreManagerTest, TheFloorHoldsBetweenTheRegularPasses)
{
    constexpr uint64_t kTotal = 100 * kMegabyte;
    if (!InOwnNetwork("mount -t tmpfs -o size=100m tmpfs " + storage))
        return;
    constexpr int kCameras = 4;
    constexpr size_t kFrameSize = 125'000; // the floor, a tenth of the disk, holds some 20 s of them; each is written at once
    manager.SetFreeSpaceMin(10240);
    std::vector<DistributorPtr> inputs;
    std::vector<StorePtr> stores;
    for (int number = 0; number < kCameras; ++number)
    {
        inputs.push_back(std::make_shared<CQVBubbleDistributor>(0, 2000, 10));
        inputs.back()->SetStreamGUID({8, static_cast<uint64_t>(number)});
        stores.push_back(manager.AddDataStore(inputs.back(), storage, "video"));
    }
    Start();
    const auto free = [&] { return fs::space(storage).available; };
    const uint64_t floor = CQVBubbleStoreManager::ComputeFreeSpaceFloor(10240, fs::space(storage).capacity);
    ASSERT_LE(floor, kTotal / 10);

    const uint64_t start = GetCurrentFileTime();
    uint64_t lowest = free();
    for (int second = 0; second < 600; ++second)
    {
        const uint64_t time = start + second * kFileTimePerSecond;
        CQVBubble frame = NumberedBubble(second, true, kFrameSize);
        frame.SetTimes(time, time);
        for (const DistributorPtr& input : inputs)
            input->Add(frame);
        for (const StorePtr& store : stores)
        {
            ASSERT_TRUE(WaitUntil([&] {
                CQVBubble last;
                return store->ReadAt(time + 1, -1, last).IsValid() && last.GetTimestamp() == second;
            })) << "second "
                << second;
        }
        // The pass runs on the manager's thread, which may lag a little behind.
        ASSERT_TRUE(WaitUntil([&] { return free() >= floor / 2; })) << "second " << second << ": " << free() << " free";
        lowest = std::min<uint64_t>(lowest, free());
        clock.Advance(1s);
    }
    std::printf("the lowest free space in ten minutes: %.1f MiB against a floor of %.1f MiB\n", double(lowest) / kMegabyte,
                double(floor) / kMegabyte);
    for (const TStoreInformation& status : manager.GetStoreStatus())
        EXPECT_FALSE(status.writeError);
    for (int index = 0; CQVInputLogic* input = manager.GetWriteErrorInput(index); ++index)
        EXPECT_EQ(input->GetRawValue(), 0);
    manager.Stop();
    umount2(storage.c_str(), MNT_DETACH);
}

// Other data leaves less than the floor, so the pass deletes the recordings as they come, every second. That is said once as a
// warning when it begins, once when it ends, and the pass's own lines come a few times a minute.
TEST_F(StoreManagerTest, ASqueezeIsSaidOnceAndItsEnd)
{
    constexpr uint64_t kTotal = 100 * kMegabyte;
    std::atomic<uint64_t> other = 96 * kMegabyte;
    const auto recorded = [&] { return BytesBelow(storage); };
    const platform::TestDisk disk(platform::NativeString(storage), [&] {
        const uint64_t used = other + recorded();
        return platform::DiskSpace{kTotal, used < kTotal ? kTotal - used : 0};
    });
    manager.SetFreeSpaceMin(10240);
    const StorePtr store = AddCamera();
    const LogCapture log;
    Start();

    const uint64_t start = GetCurrentFileTime();
    constexpr size_t kFrameSize = 500'000;
    const auto record = [&](int from, int to) {
        for (int second = from; second < to; ++second)
        {
            // A disk takes no more than it has room for, and the next frame waits, as the clock goes on, until the pass has made
            // room for it: a writer that ran ahead of the pass would fill more than the disk holds, and leave the pass figures
            // that no disk gives.
            ASSERT_TRUE(AdvanceUntil(clock, 100ms, [&] { return other + recorded() + kFrameSize <= kTotal; }))
                << "second " << second;
            const uint64_t time = start + second * kFileTimePerSecond;
            CQVBubble frame = NumberedBubble(second, true, kFrameSize);
            frame.SetTimes(time, time);
            camera->Add(frame);
            ASSERT_TRUE(WaitUntil([&] {
                CQVBubble last;
                return store->ReadAt(time + 1, -1, last).IsValid() && last.GetTimestamp() == second;
            })) << "second "
                << second;
            clock.Advance(1s);
        }
    };
    record(0, 180);
    const std::string root = storage + "/";
    EXPECT_EQ(log.Count("recordings on '" + root + "' are deleted as they are written : other data leaves "), 1U) << log.Text();
    EXPECT_TRUE(log.Contains(" MB free against a floor of 10 MB"));
    const size_t lines = log.Count("free disk space regulation");
    std::printf("%zu lines of the free-space pass in three minutes of squeeze\n", lines);
    // Two lines a pass every 20 s, and the passes that the squeeze's own start and the disk's own checks bring, which a slow
    // build spreads over more windows: some 18 lines, where every write's pass wrote about 170 before.
    EXPECT_LE(lines, 36U);

    other = 50 * kMegabyte;
    ASSERT_TRUE(Eventually([&] { return log.Contains("recordings on '" + root + "' are kept again : other data leaves "); }));
    record(180, 240);
    EXPECT_EQ(log.Count("are deleted as they are written"), 1U);
    EXPECT_EQ(log.Count("are kept again"), 1U);
    manager.Stop();
}

TEST_F(StoreManagerTest, ARealFullDiskRaisesItsPointAndIsRegulated)
{
    if (!InOwnNetwork("mount -t tmpfs -o size=8m tmpfs " + storage))
        return;
    const StorePtr store = AddCamera();
    Start();
    CQVInputLogic& diskError = *manager.GetWriteErrorInput(1);
    EXPECT_EQ(diskError.GetName(), storage + "/");
    Fill(*store, 16, 600'000);
    const auto before = BytesOf(ReadStore(*store));
    EXPECT_LT(before.size(), 32U);

    clock.Advance(5s);
    ASSERT_TRUE(WaitUntil([&] { return diskError.GetRawValue() == 1; }));
    EXPECT_EQ(manager.GetWriteErrorInput(0)->GetRawValue(), 1);
    EXPECT_EQ(manager.GetStoreStatus().at(0).errorCode, unsigned{ENOSPC});
    EXPECT_TRUE(BytesOf(ReadStore(*store)) == before);

    // A tenth of this small disk, not the whole minimum: one file of twenty minutes goes.
    manager.SetFreeSpaceMin(2);
    ASSERT_TRUE(Eventually([&] { return fs::space(storage).available >= 8 * kMegabyte / 10 && diskError.GetRawValue() == 0; }));
    camera->Add(NumberedBubble(99, true, 200'000));
    manager.Stop();
    EXPECT_EQ(ReadStore(*store).back().GetTimestamp(), 99);
    EXPECT_EQ(ReadStore(*store).size(), before.size() - 2 + 1);
    umount2(storage.c_str(), MNT_DETACH);
}

// Something else fills the disk: the store keeps its batch, the manager makes room at once and the batch goes on the disk.
TEST_F(StoreManagerTest, AFullDiskIsRegulatedAtOnceAndTheWaitingBatchIsWritten)
{
    if (!InOwnNetwork("mount -t tmpfs -o size=8m tmpfs " + storage))
        return;
    const StorePtr store = AddCamera();
    manager.SetFreeSpaceMin(2); // a tenth of the disk is in force
    Start();
    Fill(*store, 4, 600'000);
    const auto before = BytesOf(ReadStore(*store));
    {
        std::FILE* ballast = std::fopen((storage + "/ballast").c_str(), "wb");
        ASSERT_NE(ballast, nullptr);
        const std::vector<char> block(64 * 1024);
        while (std::fwrite(block.data(), 1, block.size(), ballast) == block.size() && std::fflush(ballast) == 0)
        {
        }
        std::fclose(ballast);
    }

    camera->Add(NumberedBubble(99, true, 400'000));
    ASSERT_TRUE(AdvanceUntil(clock, 100ms, [&] { // the store's next try; the manager's pass needs no timer
        const auto now = ReadStore(*store);
        return !now.empty() && now.back().GetTimestamp() == 99;
    }));
    EXPECT_LT(ReadStore(*store).size(), before.size());
    EXPECT_TRUE(fs::exists(storage + "/ballast"));
    manager.Stop();
    umount2(storage.c_str(), MNT_DETACH);
}

// A disk smaller than what a file's period records: every file is still open when it fills, within a group of pictures. The
// oldest open file ends before its last group and goes; every bubble that came meanwhile is kept, and each file begins at a key
// frame.
TEST_F(StoreManagerTest, ADiskFilledByTheFilesBeingWrittenIsMadeRoomOn)
{
    if (!InOwnNetwork("mount -t tmpfs -o size=8m tmpfs " + storage))
        return;
    const LogCapture log(LogLevel::Info);
    const StorePtr store = AddCamera();
    manager.SetFreeSpaceMin(2);
    Start();
    const auto series = MakeSeries({.count = 60, .keyInterval = 4, .start = GetCurrentFileTime(), .payloadSize = 300'000});
    std::set<CQVGUID> keyFrames;
    std::set<uint64_t> keyTimes;
    for (const CQVBubble& bubble : series)
    {
        if (bubble.IsKeyFrame())
        {
            keyFrames.insert(bubble.GetBubbleGUID());
            keyTimes.insert(bubble.GetTime());
        }
    }
    // A playback that follows the recording at its end while regulation ends, cuts and removes the files under it.
    std::vector<int64_t> played;
    std::jthread playback([&](const std::stop_token& stop) {
        CQVBubble bubble;
        TStorePosition position;
        while (!stop.stop_requested())
        {
            if (position.IsValid() ? store->ReadNext(position, bubble) : (position = store->ReadAt(0, 1, bubble)).IsValid())
                played.push_back(bubble.GetTimestamp());
            else
                std::this_thread::sleep_for(1ms);
        }
    });
    std::set<uint64_t> starts; // of the files, also of those that go
    for (const CQVBubble& bubble : series)
    {
        camera->Add(bubble);
        ASSERT_TRUE(AdvanceUntil(clock, 100ms,
                                 [&] { // the store's flush and tries, and the manager's passes
                                     if (const auto start = store->GetOpenFileStart())
                                         starts.insert(*start);
                                     const auto recorded = ReadStore(*store);
                                     return !recorded.empty() && recorded.back().GetTimestamp() == bubble.GetTimestamp();
                                 }))
            << "bubble " << bubble.GetTimestamp() << "\n"
            << log.Text();
    }
    EXPECT_GT(starts.size(), 2U);
    EXPECT_TRUE(std::ranges::includes(keyTimes, starts));
    playback.request_stop();
    playback.join();
    EXPECT_EQ(played.back(), series.back().GetTimestamp());
    EXPECT_EQ(std::ranges::adjacent_find(played, std::greater_equal()), played.end()) << testing::PrintToString(played);
    EXPECT_FALSE(log.Contains("damaged record")) << log.Text();
    manager.Stop();
    const auto kept = ReadStore(*store);
    EXPECT_LT(kept.size(), series.size());
    EXPECT_GT(kept.size(), 5U);
    EXPECT_TRUE(BytesOf(kept) == BytesOf(std::span(series).last(kept.size())));
    EXPECT_FALSE(manager.GetStoreStatus().at(0).dataLost);
    const std::set<CQVGUID> firsts = FindFirstBubbles(storage, "DAT_");
    EXPECT_TRUE(std::ranges::includes(keyFrames, firsts)) << firsts.size() << " files";
    EXPECT_GE(log.Count("nothing closed to remove, end the open file"), 1U) << log.Text();
    EXPECT_FALSE(log.Contains("lost data")) << log.Text();
    umount2(storage.c_str(), MNT_DETACH);
}

// A disk of 2 GB that other data fills with 1.4 GB, and four cameras of 4 Mbit/s, each sending a key frame of 500 KB a second,
// for five minutes of the clock: their files are still open when the floor is reached. Regulation takes what the disk lacks, a
// file at a time, so that the recordings keep nearly all the room above the floor.
TEST_F(StoreManagerTest, ASmallDiskThatOtherDataFillsKeepsMostOfItsRoomForRecordings)
{
    constexpr uint64_t kTotal = 2048 * kMegabyte;
    constexpr uint64_t kOther = 1434 * kMegabyte;
    constexpr uint64_t kFloor = kTotal / 10;
    constexpr int kCameras = 4;
    constexpr size_t kFrameSize = 500'000;
    const auto recorded = [&] { return BytesBelow(storage); };
    const platform::TestDisk disk(platform::NativeString(storage), [&] {
        const uint64_t used = kOther + recorded();
        return platform::DiskSpace{kTotal, used < kTotal ? kTotal - used : 0};
    });
    manager.SetFreeSpaceMin(10240);
    std::vector<DistributorPtr> inputs;
    std::vector<StorePtr> stores;
    for (int number = 0; number < kCameras; ++number)
    {
        inputs.push_back(std::make_shared<CQVBubbleDistributor>(0, 2000, 10)); // a recording switch's
        inputs.back()->SetStreamGUID({8, static_cast<uint64_t>(number)});
        stores.push_back(manager.AddDataStore(inputs.back(), storage, "video"));
    }
    Start();

    const uint64_t start = GetCurrentFileTime();
    for (int second = 0; second < 300; ++second)
    {
        const uint64_t time = start + second * kFileTimePerSecond;
        CQVBubble frame = NumberedBubble(second, true, kFrameSize);
        frame.SetTimes(time, time);
        for (const DistributorPtr& input : inputs)
            input->Add(frame);
        for (const StorePtr& store : stores)
        {
            ASSERT_TRUE(WaitUntil([&] {
                CQVBubble last;
                return store->ReadAt(time + 1, -1, last).IsValid() && last.GetTimestamp() == second;
            })) << "second "
                << second;
        }
        clock.Advance(1s);
    }
    ASSERT_TRUE(Eventually([&] { return kTotal - kOther - recorded() >= kFloor; }));
    const uint64_t room = kTotal - kOther - kFloor;
    std::printf("after five minutes the store holds %.1f of %.1f MiB above the floor\n", double(recorded()) / kMegabyte,
                double(room) / kMegabyte);
    EXPECT_GE(recorded() * 10, room * 8);
    for (const StorePtr& store : stores)
    {
        CQVBubble last;
        EXPECT_TRUE(store->ReadAt(start + 300 * kFileTimePerSecond, -1, last).IsValid() && last.GetTimestamp() == 299);
    }
    manager.Stop();
}

// A stop while the disk refuses the frames still writes the catalogue whole, also when the disk has no free block left: its
// room was allocated ahead. Each round adds a file.
TEST_F(StoreManagerTest, AStopOnAFullDiskKeepsTheCatalogue)
{
    if (!InOwnNetwork("mount -t tmpfs -o size=8m tmpfs " + storage))
        return;
    const StorePtr store = AddCamera();
    const std::string index = storage + "/video/7-1/index";
    const std::string ballast = storage + "/ballast";
    struct Case
    {
        uint64_t room;
        size_t listed; // by the catalogue after the stop
    };
    for (const auto [room, listed] : {Case{256 << 10, 1}, Case{0, 2}, Case{0, 3}})
    {
        SCOPED_TRACE(room);
        Start();
        Fill(*store, 1, 600'000);
        {
            std::FILE* file = std::fopen(ballast.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            const std::vector<char> block(64 * 1024);
            while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0)
            {
            }
            std::fclose(file);
        }
        fs::resize_file(ballast, fs::file_size(ballast) - std::min(room, fs::file_size(ballast)));

        const LogCapture log;
        camera->Add(NumberedBubble(99, true, 1'000'000)); // more than the room
        ASSERT_TRUE(WaitUntil([&] { return store->IsFailing(); }));
        manager.Stop();
        fs::remove(ballast);

        const auto catalogue = ReadCatalogue(index);
        ASSERT_TRUE(catalogue.has_value());
        EXPECT_EQ(catalogue->size(), listed);
        EXPECT_FALSE(log.Contains("could not write its catalogue"));
        EXPECT_EQ(FindBelow(storage + "/video/7-1/data", "DAT_").size(), listed);
    }
    umount2(storage.c_str(), MNT_DETACH);
}

// A disk that is full (here of inodes) or read-only at the start refuses the store's folders: that refusal is the error that
// the store names, and not the missing folder that follows from it, in its log and in its one journal record.
TEST_F(StoreManagerTest, AStorageRefusedAtTheStartIsNamedForWhatRefusedIt)
{
    if (!InOwnNetwork("mount -t tmpfs -o size=1m,nr_inodes=64 tmpfs " + storage))
        return;
    struct Case
    {
        const char* refusal; // run on the storage folder
        int error;
    };
    for (const auto [refusal, error] : {Case{"i=0; while true > \"$0/f$i\" 2>/dev/null; do i=$((i+1)); done", ENOSPC},
                                        Case{"rm -f \"$0\"/f*; mount -o remount,ro \"$0\"", EROFS}})
    {
        SCOPED_TRACE(error);
        ASSERT_EQ(RunProgram({"sh", "-c", refusal, storage}).exitCode, 0);
        const StorePtr store = AddCamera();
        const TestApp app;
        const LogCapture log;
        Start();
        camera->Add(NumberedBubble(1, true, 1000));
        ASSERT_TRUE(Eventually([&] { return manager.GetStoreStatus().at(0).errorCode != 0; }));
        manager.GetStoreStatus();
        camera->Add(NumberedBubble(2, true, 1000));
        // The refusals that follow belong to the same episode, and add no record to the journal.
        ASSERT_TRUE(Eventually([&] { return manager.GetStoreStatus().at(0).writeError; }));
        manager.Stop();
        EXPECT_EQ(manager.GetStoreStatus().at(0).errorCode, unsigned(error));
        const auto journal = app.GetJournal();
        ASSERT_EQ(journal.size(), 1U);
        EXPECT_EQ(journal[0].category, "STORAGE");
        EXPECT_EQ(journal[0].subCategory, "ERROR");
        EXPECT_EQ(journal[0].qualifier, "video");
        EXPECT_EQ(journal[0].comment, Format("Erreur d'écriture de l'enregistrement %d : %s/", error, storage.c_str()));
        EXPECT_TRUE(log.Contains(Format("cannot write at '%s/video/7-1/index/' : error %d", storage.c_str(), error)));
        EXPECT_TRUE(log.Contains(
            Format("could not write its catalogue at '%s/video/7-1/index/' : error %d, there is none", storage.c_str(), error)));
        EXPECT_EQ(log.Count(" : error "), log.Count(Format(" : error %d", error))) << log.Text();
        manager.RemoveAllStores();
    }
    umount2(storage.c_str(), MNT_DETACH);
}

// What the first place could not take is written in the rescue path, from the oldest key frame that the input still holds.
TEST_F(StoreManagerTest, AStoreThatCannotWriteMovesToTheRescuePath)
{
    const std::string rescue = folder.MakeDirectory("rescue");
    manager.SetPaths(storage, rescue);
    WriteFile(storage + "/video", "no folder");
    const StorePtr store = AddCamera();
    Start();
    const auto bubbles = MakeSeries({.count = 8});
    for (const CQVBubble& bubble : bubbles)
        camera->Add(bubble);

    ASSERT_TRUE(Eventually([&] { return manager.IsRescueInUse() && store->IsBuilt(); }));
    manager.Stop();
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(bubbles));
    EXPECT_EQ(FindBelow(rescue + "/video/7-1/data", "DAT_").size(), 1U);
    EXPECT_TRUE(manager.GetStoreStatus().at(0).writeError);
    EXPECT_FALSE(manager.GetStoreStatus().at(0).writeError);
}

TEST_F(StoreManagerTest, LostDataRaisesItsPointForOnePass)
{
    const StorePtr store = AddCamera();
    Start();
    store->Stop(); // the test does its steps, to let it fall behind
    camera->SetMaxCount(2);
    for (const CQVBubble& bubble : MakeSeries({.keyInterval = 1}))
        camera->Add(bubble);
    store->ThreadStep();

    clock.Advance(5s);
    EXPECT_TRUE(WaitUntil([&] { return manager.GetDataLostInput()->GetRawValue() == 1; }));
    EXPECT_TRUE(manager.GetStoreStatus().at(0).dataLost);
    EXPECT_TRUE(Eventually([&] { return manager.GetDataLostInput()->GetRawValue() == 0; }));
    manager.Stop();
}

TEST_F(StoreManagerTest, ARebuildReadsEveryFileAndRecordsNothing)
{
    const StorePtr store = AddCamera();
    manager.AddIndexStore(MakeInput(kMotion), storage, "io");
    Start();
    Fill(*store, 3, 100);
    EXPECT_FALSE(manager.Rebuild(true));
    manager.Stop();

    for (const bool parallel : {false, true})
    {
        const LogCapture log;
        camera->Add(NumberedBubble(99));
        ASSERT_TRUE(manager.Rebuild(parallel));
        ASSERT_TRUE(WaitUntil([&] { return manager.GetBuildProgress() == 100; }));
        manager.StopRebuild();
        EXPECT_TRUE(log.Contains("building database"));
        EXPECT_EQ(ReadStore(*store).size(), 6U);
        EXPECT_FALSE(fs::exists(storage + "/.lock"));
    }
}

TEST_F(StoreManagerTest, AfterACrashRecordingAndRegulationGoOnWhileTheStoresAreRebuilt)
{
    const StorePtr store = AddCamera();
    store->SetSizeLimit(1);
    Start();
    Fill(*store, 300, 10'000);
    manager.Stop();
    WriteFile(storage + "/.lock", "");

    ASSERT_TRUE(manager.Start());
    const auto live = MakeSeries({.count = 20, .start = GetCurrentFileTime(), .payloadSize = 10'000});
    for (const CQVBubble& bubble : live)
        camera->Add(bubble);
    const auto regulated = [&] {
        const auto range = store->GetRange();
        return store->IsBuilt() && range && range->size < kMegabyte;
    };
    ASSERT_TRUE(Eventually(regulated));
    manager.Stop();
    const auto kept = BytesOf(ReadStore(*store));
    ASSERT_GE(kept.size(), live.size());
    EXPECT_TRUE(std::equal(live.begin(), live.end(), kept.end() - std::ssize(live),
                           [](const CQVBubble& bubble, const std::string& bytes) {
                               return BytesOf({&bubble, 1})[0] == bytes;
                           }));

    const LogCapture log;
    Start();
    EXPECT_FALSE(log.Contains("building database"));
    EXPECT_TRUE(BytesOf(ReadStore(*store)) == kept);
    manager.Stop();
}

TEST_F(StoreManagerTest, ThePointsKeepTheirGUIDs)
{
    AddCamera();
    CQVTVX tree;
    manager.SaveTVX(tree);

    CQVBubbleStoreManager loaded;
    loaded.LoadTVX(tree);
    loaded.SetPaths(storage, "");
    loaded.AddDataStore(camera, storage, "video");
    EXPECT_EQ(loaded.GetDataLostInput()->GetGUID(), manager.GetDataLostInput()->GetGUID());
    for (const int index : {0, 1})
        EXPECT_EQ(loaded.GetWriteErrorInput(index)->GetGUID(), manager.GetWriteErrorInput(index)->GetGUID());
    EXPECT_EQ(loaded.GetWriteErrorInput(2), nullptr);
}

// The stop saves the catalogues and lets go of the lock, which a destructor does not: an owner that forgets it shows at once.
using StoreManagerDeathTest = StoreManagerTest;

TEST_F(StoreManagerDeathTest, ADebugBuildEndsTheProcessOnAStartedOrRebuildingManagerThatItsOwnerDestroys)
{
#ifdef NDEBUG
    GTEST_SKIP() << "a release build does not check";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CQVBubbleStoreManager started;
            started.SetPaths(storage, "");
            started.Start();
        },
        "store manager destroyed while started: its owner stops it first");
    EXPECT_DEATH(
        {
            CQVBubbleStoreManager rebuilding;
            rebuilding.SetPaths(storage, "");
            rebuilding.Rebuild(false);
        },
        "store manager destroyed while rebuilding: its owner stops it first");
#endif
}

} // namespace
