#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/Filters/QVBubbleFilterLog.h"
#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Store/QVBubbleFilterStoreData.h"
#include "Store/QVBubbleFilterStoreIndex.h"
#include "Store/StoreWalker.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Thread/ThreadPauses.h"
#include "platform/Disks.h"
#include "platform/File.h"
#include "support/App/TestApp.h"
#include "support/LogCapture.h"
#include "support/NetworkNamespace.h"
#include "support/Stores/Stores.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <gmock/gmock.h>
#include <numeric>
#include <random>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using namespace test;
using testing::ElementsAre;
namespace fs = std::filesystem;

class AuditLines : public CQVBubbleFilterLog
{
public:
    void AuditLog(AuditEvent event, AuditArguments) override { AddLog(static_cast<int32_t>(event), "Stream 'Cam' stopped"); }
};

constexpr uint64_t At(double seconds)
{
    return kClipStart + static_cast<uint64_t>(static_cast<int64_t>(seconds * kFileTimePerSecond));
}

template <class Store>
class StoreFixture : public testing::Test
{
protected:
    static constexpr bool kOfData = std::is_same_v<Store, CQVBubbleFilterStoreData>;
    static constexpr std::string_view kBubbleFile = kOfData ? "DAT_" : "IDX_";

    // As after a restart, without a thread. With the default series a file holds ten bubbles.
    void Open(bool readEveryFile = false)
    {
        store.reset();
        store = std::make_unique<Store>();
        store->SetFilePeriod(8500);
        store->SetPaths({1, 1}, folder.Path(), folder.Path(), readEveryFile);
        ASSERT_TRUE(store->BuildCatalogue());
    }

    void Start()
    {
        Open();
        store->SetInput(0, input);
        ASSERT_TRUE(store->StartStore(false));
        ASSERT_TRUE(WaitUntil([&] { return store->IsBuilt(); }));
    }

    void Record(std::span<const CQVBubble> series)
    {
        for (const CQVBubble& bubble : series)
        {
            store->Write(bubble);
            store->Maintain();
        }
        store->CloseAndSealCurrentFile();
        store->SaveCatalogue(false);
    }

    int64_t NumberAt(uint64_t time, int direction)
    {
        CQVBubble bubble;
        return store->ReadAt(time, direction, bubble).IsValid() ? bubble.GetTimestamp() : -1;
    }

    // Leaves the only file as a crash would.
    std::string Unseal()
    {
        const std::string path = FindBelow(folder.Path(), kBubbleFile).at(0);
        WriteFile(path, ReadFile(path).replace(56, 52, 52, '\0'));
        return path;
    }

    size_t CountFiles() const { return FindBelow(folder.Path(), kBubbleFile).size(); }

    // Of the closed files, by their summaries.
    std::set<CQVGUID> FindFirstBubbles() const { return test::FindFirstBubbles(folder.Path(), kBubbleFile); }

    // A data store in `place` that the recording switch writes into on its own thread, batch by batch.
    std::shared_ptr<CQVBubbleFilterStoreData> WrittenBy(CQVBubbleFilterSwitch& recordSwitch, const std::string& place,
                                                        bool continuous = true)
    {
        const std::shared_ptr<CQVBubbleFilterStoreData> written = std::make_unique<CQVBubbleFilterStoreData>();
        written->SetPaths({1, 1}, place, place, false);
        recordSwitch.SetInput(0, input);
        if (continuous)
            recordSwitch.Configure(SwitchMode::Continuous, 0, 0);
        written->SetInput(0, recordSwitch.GetOutput(0));
        written->SetFeed(CQVBubbleFilterStore::Feed::ByProducer);
        recordSwitch.SetReader(written);
        return written;
    }

    TempDir folder;
    DistributorPtr input = MakeInput({1, 1});
    std::vector<CQVBubble> bubbles = MakeSeries();
    std::unique_ptr<Store> store;
};

template <class Store>
using StoreTest = StoreFixture<Store>;
using StoreKinds = testing::Types<CQVBubbleFilterStoreData, CQVBubbleFilterStoreIndex>;
TYPED_TEST_SUITE(StoreTest, StoreKinds);
using DataStoreTest = StoreFixture<CQVBubbleFilterStoreData>;
using IndexStoreTest = StoreFixture<CQVBubbleFilterStoreIndex>;

TYPED_TEST(StoreTest, ReadsEverythingBackAcrossFilesAndRestarts)
{
    this->Start();
    for (const CQVBubble& bubble : this->bubbles)
        this->input->Add(bubble);
    this->store->Stop(); // at once: what the input still holds must be recorded too
    this->store->SaveCatalogue(false);
    EXPECT_EQ(this->CountFiles(), 3U);

    for (const bool rescan : {false, true})
    {
        this->Open(rescan);
        EXPECT_EQ(BytesOf(ReadStore(*this->store)), BytesOf(this->bubbles));
        EXPECT_EQ(this->store->GetRange()->oldest, At(0));
        EXPECT_EQ(this->store->GetRange()->newest, At(29));

        CQVBubble bubble;
        TStorePosition position = this->store->Locate(this->bubbles.back().GetBubbleGUID(), bubble);
        for (int number = 28; number >= 0; --number)
            ASSERT_TRUE(this->store->ReadPrevious(position, bubble) && bubble.GetTimestamp() == number);
        EXPECT_FALSE(this->store->ReadPrevious(position, bubble));
        EXPECT_TRUE(position.IsValid());
    }
}

TYPED_TEST(StoreTest, FindsMomentsAndBubbles)
{
    this->Open();
    const CQVBubble missing = this->bubbles[15];
    this->bubbles.erase(this->bubbles.begin() + 15);
    this->bubbles[3].SetTimes(At(2), At(2)); // kept just after bubble 2
    this->Record(this->bubbles);

    for (const auto& [seconds, direction, number] : {std::tuple{-1.0, 1, 0},
                                                     {-1, -1, -1},
                                                     {-1, 0, 0},
                                                     {0, -1, -1},
                                                     {2, 1, 3},
                                                     {2, -1, 1},
                                                     {4.5, 1, 5},
                                                     {4.5, -1, 4},
                                                     {5, 0, -1},
                                                     {9, 1, 10},
                                                     {10, -1, 9},
                                                     {9.5, 1, 10},
                                                     {9.5, -1, 9},
                                                     {9.5, 0, -1},
                                                     {29, 1, -1},
                                                     {99, -1, 29},
                                                     {99, 0, 29}})
        EXPECT_EQ(this->NumberAt(At(seconds), direction), number) << seconds << " " << direction;
    EXPECT_THAT(this->NumberAt(At(4.5), 0), testing::AnyOf(4, 5));

    CQVBubble bubble;
    EXPECT_FALSE(this->store->Locate(missing.GetBubbleGUID(), bubble).IsValid());
}

// The clock went back an hour after bubble 9, and a day forward after bubble 19 in the middle of a group of pictures: the second
// file spans the first with a hole.
TYPED_TEST(StoreTest, ASearchByTimeFindsTheNearestBubbleAcrossTheHoleOfAClockStep)
{
    this->Open();
    this->store->SetFilePeriod(0);
    for (size_t i = 10; i < this->bubbles.size(); ++i)
    {
        const double seconds = static_cast<double>(i) + (i < 20 ? -3600 : 86400);
        this->bubbles[i].SetTimes(At(seconds), At(seconds));
    }
    this->Record(this->bubbles);

    for (const auto& [seconds, direction, number] : {std::tuple{4.5, 1, 5},
                                                     {4.5, -1, 4},
                                                     {0, 1, 1},
                                                     {9.5, -1, 9},
                                                     {9.5, 1, 20},
                                                     {-3585.5, 1, 15},
                                                     {-3585.5, -1, 14},
                                                     {-3595.0, -1, -1},
                                                     {86425.5, -1, 25},
                                                     {86425.5, 1, 26}})
        EXPECT_EQ(this->NumberAt(At(seconds), direction), number) << seconds << " " << direction;
}

// Somebody moves the store's folder away and puts an empty one in its place while a file is being written. The bubble that had
// not reached the lost file yet begins the new one.
TYPED_TEST(StoreTest, AFileWhoseFolderWasReplacedGivesWayToANewOne)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const std::string away = this->folder.Path() + ".away";
    this->Open();
    this->Record(std::span(this->bubbles).first(10));
    this->store->Write(this->bubbles[10]);
    fs::rename(this->folder.Path(), away);
    fs::create_directory(this->folder.Path());

    clock.Advance(1s);
    this->store->Maintain();
    EXPECT_TRUE(this->store->TakeFileLost());
    EXPECT_FALSE(this->store->GetRange());
    this->Record(std::span(this->bubbles).subspan(11, 9));
    EXPECT_TRUE(BytesOf(ReadStore(*this->store)) == BytesOf(std::span(this->bubbles).subspan(10, 10)));
    this->Open();
    EXPECT_TRUE(BytesOf(ReadStore(*this->store)) == BytesOf(std::span(this->bubbles).subspan(10, 10)));
    EXPECT_FALSE(this->store->TakeFileLost());
    fs::remove_all(away);
}

TYPED_TEST(StoreTest, AKilledRecorderKeepsWhatAStalledCameraSent)
{
    const auto recordAndDie = [this] {
        this->Start();
        for (const CQVBubble& bubble : this->bubbles)
            this->input->Add(bubble);
        if (WaitUntil([this] { return ReadStore(*this->store).size() == this->bubbles.size(); }))
            raise(SIGKILL);
    };
    ASSERT_EXIT(recordAndDie(), testing::KilledBySignal(SIGKILL), "");
    for (int i = 0; i < 10'000; ++i) // the child drew its GUIDs from a copy of our counter
        CQVObject::NewGUID();

    this->Open();
    const auto later = MakeSeries({.start = At(100)});
    this->Record(later);
    this->bubbles.insert(this->bubbles.end(), later.begin(), later.end());
    EXPECT_EQ(BytesOf(ReadStore(*this->store)), BytesOf(this->bubbles));
}

TYPED_TEST(StoreTest, ATornFileKeepsItsWholeRecords)
{
    constexpr size_t kStart = 108;
    constexpr size_t kRecord = 64 + 128 + 100;
    for (const auto& [size, kept] : {std::pair<size_t, size_t>{kStart + 4 * kRecord, 4},
                                     {kStart + 4 * kRecord - 1, 3},
                                     {kStart + kRecord + 10, 1},
                                     {kStart + 9 * kRecord, 4},
                                     {kStart + 50, 0},
                                     {20, 0}})
    {
        SCOPED_TRACE(size);
        fs::remove_all(this->folder.Path());
        this->Open();
        this->Record(std::span(this->bubbles).first(4));
        const std::string path = this->Unseal();
        fs::resize_file(path, size);

        this->Open(true);
        EXPECT_EQ(BytesOf(ReadStore(*this->store)), BytesOf(std::span(this->bubbles).first(kept)));
        EXPECT_EQ(ReadFile(path).size(), kept ? kStart + kept * kRecord : 0);
        EXPECT_EQ(FindBelow(this->folder.Path(), "IDX_").size(), kept ? 1U : 0U);
    }
}

TYPED_TEST(StoreTest, AFailedWriteLosesOnlyItsBatch)
{
    this->Open();
    this->store->SetFilePeriod(0);
    this->bubbles = MakeSeries({.count = 7, .payloadSize = 110'000}); // each is a batch of its own
    {
        const LogCapture log(LogLevel::Warning);
        const FileSizeLimit limit(400'000);
        this->Record(this->bubbles);
        // The batch of bubble 3; a file of pictures then begins at the key frame 5, as 4 cannot be decoded without 3.
        EXPECT_EQ(log.Count("lost data : 0.00 s, from "), this->kOfData ? 2U : 1U) << log.Text();
        EXPECT_TRUE(this->store->TakeDataLost());
    }
    EXPECT_EQ(this->store->TakeWriteError(), EFBIG);
    EXPECT_EQ(this->store->TakeWriteError(), std::nullopt);
    this->bubbles.erase(this->bubbles.begin() + 3, this->bubbles.begin() + (this->kOfData ? 5 : 4));
    EXPECT_TRUE(BytesOf(ReadStore(*this->store)) == BytesOf(this->bubbles));
    this->Open(true);
    EXPECT_TRUE(BytesOf(ReadStore(*this->store)) == BytesOf(this->bubbles));
}

// The store's folder is replaced by a file, so that no file can be made: what waits for the disk when the store lets go of its
// files is lost, and said with its length.
TYPED_TEST(StoreTest, WhatWaitedForTheDiskAtAStopIsSaidLost)
{
    this->Open();
    fs::remove_all(this->folder.Path());
    WriteFile(this->folder.Path(), "");
    const LogCapture log(LogLevel::Warning);
    for (const CQVBubble& bubble : std::span(this->bubbles).first(3))
        this->store->Write(bubble);
    EXPECT_TRUE(this->store->IsFailing());
    EXPECT_FALSE(this->store->TakeDataLost());
    this->store->CloseAndSealCurrentFile();
    EXPECT_TRUE(this->store->TakeDataLost());
    EXPECT_EQ(log.Count("lost data : 2.00 s, from "), 1U) << log.Text();
    this->store->CloseAndSealCurrentFile();
    EXPECT_EQ(log.Count("lost data"), 1U);
    fs::remove(this->folder.Path());
}

TYPED_TEST(StoreTest, ACatalogueThatCouldNotBeWrittenIsWrittenLater)
{
    this->Open();
    this->store->Write(this->bubbles[0]);
    this->store->CloseAndSealCurrentFile();
    std::vector<std::string> catalogues = FindBelow(this->folder.Path(), ".db");
    std::erase_if(catalogues, [](const fs::path& path) { return path.filename() != ".db"; }); // not the draft of the next one
    const std::string path = catalogues.at(0);
    const std::string former = ReadFile(path);
    {
        const FileSizeLimit limit(100);
        this->store->SaveCatalogue(false);
    }
    EXPECT_EQ(ReadFile(path), former);
    this->store->SaveCatalogue(false);
    EXPECT_EQ(ReadFile(path).size(), former.size() + 88 + 64);
}

TYPED_TEST(StoreTest, TheScanLeavesWhatItCannotOpenAndWhatIsNotOurs)
{
    this->Open();
    this->Record(this->bubbles);
    const std::string foreign = FindBelow(this->folder.Path(), this->kBubbleFile).at(0) + ".txt";
    WriteFile(foreign, "notes");

    // No descriptor is left for the second file of a pair; a single file is only closed to others than root.
    if (this->kOfData)
    {
        this->store.reset();
        const int lowestFree = dup(0);
        close(lowestFree);
        rlimit former{};
        getrlimit(RLIMIT_NOFILE, &former);
        const rlimit scarce{static_cast<rlim_t>(lowestFree) + 1, former.rlim_max};
        setrlimit(RLIMIT_NOFILE, &scarce);
        this->Open(true);
        setrlimit(RLIMIT_NOFILE, &former);
        EXPECT_FALSE(this->store->GetRange());
    }
    this->Open(!this->kOfData);
    EXPECT_EQ(ReadStore(*this->store).size(), 30U);
    EXPECT_TRUE(fs::exists(foreign));
}

// The builder reads 32 files a step, oldest first; regulation meanwhile takes from those alone, and from no file of this run.
TYPED_TEST(StoreTest, RegulationDuringABuildTakesOnlyTheOldestFilesReadSoFar)
{
    constexpr int kEarlier = 40;
    constexpr int kReadInAStep = 32;
    const auto series = MakeSeries({.count = 2 * (kEarlier + 2), .keyInterval = 2});
    const auto files = [&](int first, int count) { return std::span(series).subspan(2 * first, 2 * count); };
    this->Open();
    std::set<std::string> dated;
    auto modified = fs::file_time_type::clock::now() - 24h;
    for (int file = 0; file < kEarlier; ++file)
    {
        this->Record(files(file, 1));
        for (const std::string& path : FindBelow(this->folder.Path(), this->kBubbleFile))
        {
            if (dated.insert(path).second)
                fs::last_write_time(path, modified += 1min);
        }
    }

    this->store = std::make_unique<TypeParam>();
    this->store->SetPaths({1, 1}, this->folder.Path(), this->folder.Path(), true);
    this->Record(files(kEarlier, 1));
    this->Record(files(kEarlier + 1, 1));
    EXPECT_FALSE(this->store->BuildCatalogueStep());
    EXPECT_FALSE(this->store->IsBuilt());
    EXPECT_EQ(this->store->GetNextRemovalTime(), At(0));
    EXPECT_TRUE(this->store->RemoveToSize(0));
    this->store->DeleteRemovedFiles();
    EXPECT_EQ(this->store->GetNextRemovalTime(), std::nullopt);
    EXPECT_FALSE(this->store->RemoveBefore(At(1000), false));
    EXPECT_EQ(this->CountFiles(), size_t{kEarlier - kReadInAStep + 2});

    EXPECT_TRUE(this->store->BuildCatalogueStep());
    const auto kept = BytesOf(files(kReadInAStep, kEarlier - kReadInAStep + 2));
    EXPECT_TRUE(BytesOf(ReadStore(*this->store)) == kept);
    EXPECT_EQ(this->store->GetNextRemovalTime(), At(2 * kReadInAStep));

    const LogCapture log;
    this->Open();
    EXPECT_FALSE(log.Contains("building database"));
    EXPECT_TRUE(BytesOf(ReadStore(*this->store)) == kept);
}

// After a crash every file is read again, and so is every file of a store that lost its catalogue; regulation meanwhile takes
// from those read so far. The first twenty files were written while the clock was far behind, and are the newest by the real
// time since, though their dates and their last writes say otherwise: the catalogue's shift, or its note's, puts them last.
TYPED_TEST(StoreTest, ABuildReadsTheFilesOldestFirstByTheRealTimeSince)
{
    constexpr int kEarlier = 40;
    constexpr int kBehind = 20;
    constexpr int kReadInAStep = 32;
    const auto series = MakeSeries({.count = 2 * kEarlier, .keyInterval = 2});
    const auto files = [&](int first, int count) { return std::span(series).subspan(2 * first, 2 * count); };
    for (const bool catalogueLost : {false, true})
    {
        SCOPED_TRACE(catalogueLost ? "the catalogue lost" : "after a crash");
        this->Open();
        for (int file = 0; file < kEarlier; ++file)
            this->Record(files(file, 1));
        this->Open();
        this->store->ShiftClock(MinutesToFileTime(1000 * 60), std::nullopt, At(2 * kBehind));
        this->store->SaveCatalogue(true);
        if (catalogueLost)
            fs::remove(fs::path(this->folder.Path()) / (this->kOfData ? "index/.db" : ".db"));

        this->store = std::make_unique<TypeParam>();
        this->store->SetPaths({1, 1}, this->folder.Path(), this->folder.Path(), !catalogueLost);
        EXPECT_FALSE(this->store->BuildCatalogueStep());
        EXPECT_TRUE(this->store->RemoveToSize(0));
        this->store->DeleteRemovedFiles();
        EXPECT_TRUE(this->store->BuildCatalogueStep());
        const int unread = kEarlier - kReadInAStep;
        EXPECT_TRUE(BytesOf(ReadStore(*this->store)) == BytesOf(files(kBehind - unread, unread)));
        this->store.reset();
        fs::remove_all(this->folder.Path());
        fs::create_directories(this->folder.Path());
    }
}

// Files closed within the same millisecond last wrote at the same time, and their numbers are drawn at random: a build without
// the catalogue still reads the older first, with or without a note of the clock's shifts.
TYPED_TEST(StoreTest, ABuildReadsFilesLastWrittenTogetherOldestFirst)
{
    constexpr int kEarlier = 40;
    constexpr int kReadInAStep = 32;
    const auto series = MakeSeries({.count = 2 * kEarlier, .keyInterval = 2});
    for (const bool noted : {false, true})
    {
        SCOPED_TRACE(noted ? "with a note" : "without a note");
        this->Open();
        for (int file = 0; file < kEarlier; ++file)
            this->Record(std::span(series).subspan(2 * file, 2));
        if (noted)
        {
            this->Open();
            this->store->ShiftClock(MinutesToFileTime(60), std::nullopt, std::nullopt);
            this->store->SaveCatalogue(true);
        }
        this->store.reset();
        fs::remove(fs::path(this->folder.Path()) / (this->kOfData ? "index/.db" : ".db"));
        const auto written = fs::file_time_type::clock::now() - 1h;
        for (const std::string& path : FindBelow(this->folder.Path(), this->kBubbleFile))
            fs::last_write_time(path, written);

        this->store = std::make_unique<TypeParam>();
        this->store->SetPaths({1, 1}, this->folder.Path(), this->folder.Path(), false);
        EXPECT_FALSE(this->store->BuildCatalogueStep());
        EXPECT_TRUE(this->store->RemoveToSize(0));
        this->store->DeleteRemovedFiles();
        EXPECT_TRUE(this->store->BuildCatalogueStep());
        EXPECT_TRUE(BytesOf(ReadStore(*this->store)) == BytesOf(std::span(series).subspan(2 * kReadInAStep)));
        this->store.reset();
        fs::remove_all(this->folder.Path());
        fs::create_directories(this->folder.Path());
    }
}

// A clock found ahead after a restart of the machine that came to count concerns the files that began before the start that
// found it: also those that the builder has not read yet when it counts.
TYPED_TEST(StoreTest, AStepForTheFilesThatBeganBeforeATimeSparesTheUnreadFilesThatBeganAfter)
{
    constexpr int kEarlier = 40;
    constexpr int kBefore = 36;
    const auto series = MakeSeries({.count = 2 * kEarlier, .keyInterval = 2});
    this->Open();
    for (int file = 0; file < kEarlier; ++file)
        this->Record(std::span(series).subspan(2 * file, 2));

    this->store = std::make_unique<TypeParam>();
    this->store->SetPaths({1, 1}, this->folder.Path(), this->folder.Path(), true);
    EXPECT_FALSE(this->store->BuildCatalogueStep()); // the oldest 32
    const int64_t back = -MinutesToFileTime(60);
    this->store->ShiftClock(back, std::nullopt, At(2 * kBefore));
    EXPECT_TRUE(this->store->BuildCatalogueStep());
    EXPECT_EQ(this->store->GetNewestEndUpTo(UINT64_MAX), At(2 * kEarlier - 1));
    EXPECT_TRUE(this->store->RemoveEndedBefore(At(2 * kBefore)));
    this->store->DeleteRemovedFiles();
    EXPECT_EQ(this->CountFiles(), size_t{kEarlier - kBefore});
}

// An hour back at bubble 28, which is no key frame: in a data store it and the three after it go on just after bubble 27, and the
// key frame after them begins a file with its own time.
TYPED_TEST(StoreTest, TheClockMayStepBack)
{
    this->Open();
    const auto afterStep = MakeSeries({.count = 8, .start = At(-3600)});
    this->bubbles.resize(28);
    this->bubbles.insert(this->bubbles.end(), afterStep.begin() + 1, afterStep.end());
    const LogCapture log(LogLevel::Warning);
    this->Record(this->bubbles);
    EXPECT_EQ(log.Count("the times step back 3626.0 s"), 1U) << log.Text();
    this->Open(true);

    std::vector<CQVBubble> kept = this->bubbles;
    for (size_t i = 28; this->kOfData && i < 32; ++i)
        kept[i].SetTimes(At(27) + (i - 27), At(27) + (i - 27));
    EXPECT_EQ(this->NumberAt(At(12.5), 1), 13);
    EXPECT_EQ(this->NumberAt(At(-3597.5), 1), this->kOfData ? 5 : 3);
    std::vector<CQVBubble> read(1);
    for (auto position = this->store->ReadAt(At(-1), 1, read[0]); this->store->ReadNext(position, read.emplace_back());)
        ASSERT_LT(read.size(), 100U);
    read.pop_back();
    EXPECT_EQ(BytesOf(read), BytesOf(kept));
    EXPECT_EQ(this->store->GetNextRemovalTime(), At(0));
}

// A stop that gives up on a disk that stalls names what is lost: all after the newest record on the disk, up to the newest that
// the input holds.
TYPED_TEST(StoreTest, AnExitThatCannotWaitForTheDiskNamesWhatItLoses)
{
    this->Open();
    EXPECT_NE(this->store->DescribeLossAtExit(At(3)).find("lost data : all that it held, up to "), std::string::npos);
    this->Record(std::span(this->bubbles).first(15));
    const uint64_t written = this->bubbles[14].GetTime();
    EXPECT_EQ(this->store->DescribeLossAtExit(written), "");
    const std::string lost = this->store->DescribeLossAtExit(written + 16 * kFileTimePerSecond);
    EXPECT_NE(lost.find("store of stream 1-1 lost data : 16.00 s, from " + FormatDateTime(written, kDateSlashedMs, kInLocalTime) +
                        " to "),
              std::string::npos)
        << lost;
}

// Whatever times its source gives, a data store's files end only at their age or a step back, always at a key frame (one every
// five bubbles), and keep every bubble in its order with times that rise. A jump forward is said, but not in sparse events.
TEST_F(DataStoreTest, FilesEndOnlyAtTheirAgeOrAStepBackAndBeginAtKeyFrames)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<CQVBubble>&)> change;
        uint32_t periodMs = 0;
        size_t files = 1;
        size_t wavering = 0; // lines
        size_t steps = 0;
        size_t jumps = 0;
        std::optional<size_t> pauseBefore = std::nullopt; // the server's threads are held up 20 minutes before that bubble
        bool sparse = false;
    };
    const auto shift = [](std::vector<CQVBubble>& series, size_t from, double seconds) {
        for (size_t i = from; i < series.size(); ++i)
            series[i].SetTimes(series[i].GetTime() + static_cast<uint64_t>(seconds * kFileTimePerSecond),
                               series[i].GetTime() + static_cast<uint64_t>(seconds * kFileTimePerSecond));
    };
    const auto at = [](std::vector<CQVBubble>& series, size_t i, uint64_t time) { series[i].SetTimes(time, time); };
    const std::vector<Case> cases{
        {"steady", [](auto&) {}},
        {"frames that arrived together, twice",
         [&](auto& series) {
             for (size_t i = 7; i <= 9; ++i)
                 at(series, i, At(6));
             at(series, 12, At(11) - 1);
             at(series, 28, At(27));
         },
         0, 1, 2},
        {"a second back", [&](auto& series) { shift(series, 12, -1); }, 0, 1, 1},
        {"an hour back between key frames", [&](auto& series) { shift(series, 12, -3600); }, 0, 2, 0, 1},
        {"an hour back at a key frame", [&](auto& series) { shift(series, 15, -3600); }, 0, 2, 0, 1},
        {"a jump of twenty minutes", [&](auto& series) { shift(series, 12, 1200); }, 0, 1, 0, 0, 1},
        {"a jump of twenty minutes past the age", [&](auto& series) { shift(series, 12, 1200); }, 900'000, 2, 0, 0, 1},
        {"sparse events twenty minutes apart across a held-up server", [&](auto& series) { shift(series, 12, 1200); }, 0, 1, 0, 0,
         0, 12, true},
        {"the age is reached between key frames", [](auto&) {}, 3500, 6},
        {"a backlog after a pause",
         [&](auto& series) {
             shift(series, 12, 1200);
             for (size_t i = 12; i < 20; ++i)
                 at(series, i, At(1212) - (i % 2)); // all arrived at once, as a burst
         },
         900'000, 2, 1, 0, 1, 12},
    };
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        fs::remove_all(folder.Path());
        Open();
        store->SetFilePeriod(test.periodMs);
        store->SetSparse(test.sparse);
        std::vector<CQVBubble> series = MakeSeries();
        test.change(series);
        const LogCapture log(LogLevel::Warning);
        for (size_t i = 0; i < series.size(); ++i)
        {
            if (i == test.pauseBefore)
            {
                // Some thread of the server sees the pause; the store's own thread wakes before the backlog comes.
                const uint32_t pauses = ThreadPauses::Count();
                std::atomic<int> steps = 0;
                CQVThread watch("watch", [&] { return ++steps < 0; });
                watch.SetIdleTimeout(20);
                ASSERT_TRUE(watch.Start());
                ASSERT_TRUE(WaitUntil([&] { return steps >= 3; })); // asleep, and due soon
                HoldUpThisProcess(1500ms);
                clock.Advance(20min);
                ASSERT_TRUE(ThreadPauses::Count() != pauses || WaitUntil([&] { return ThreadPauses::Count() != pauses; }));
                store->Maintain();
                ASSERT_TRUE(WaitUntil([&] { return log.Contains("held up for "); }));
            }
            store->Write(series[i]);
            store->Maintain();
        }
        store->CloseAndSealCurrentFile();

        const std::set<CQVGUID> firsts = FindFirstBubbles();
        EXPECT_EQ(firsts.size(), test.files);

        CQVBubble bubble;
        std::vector<CQVBubble> read;
        for (auto position = store->Locate(series[0].GetBubbleGUID(), bubble); read.size() < 99 && position.IsValid();)
        {
            read.push_back(bubble);
            if (!store->ReadNext(position, bubble))
                break;
        }
        ASSERT_EQ(read.size(), series.size());
        for (size_t i = 0; i < read.size(); ++i)
        {
            EXPECT_EQ(read[i].GetTimestamp(), static_cast<int64_t>(i));
            if (firsts.contains(read[i].GetBubbleGUID()))
            {
                EXPECT_TRUE(read[i].IsKeyFrame()) << "a file begins at bubble " << i;
            }
            else if (i > 0)
            {
                EXPECT_GT(read[i].GetTime(), read[i - 1].GetTime()) << "bubble " << i;
            }
        }
        EXPECT_EQ(log.Count(" comes "), test.wavering) << log.Text();
        EXPECT_EQ(log.Count("step back"), test.steps) << log.Text();
        EXPECT_EQ(log.Count("s forward, from"), test.jumps) << log.Text();
        EXPECT_EQ(log.Count("held up for "), test.pauseBefore ? 1U : 0U) << log.Text();
    }
}

// Regulation wants the file ended: it ends at the next key frame as long as the stream goes on, at a frame every 2 s too. A
// stream that stops for twice its spacing within a group of pictures ends the file before that group, which begins the next
// file; a file that holds that group alone ends as it is, and the rest of the group, which nothing can decode once the file is
// removed, begins no file.
TEST_F(DataStoreTest, AFileThatIsToEndWaitsForTheKeyFrameOfASlowStream)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const std::vector<CQVBubble> series = MakeSeries({.count = 12, .interval = 2 * kFileTimePerSecond});
    const auto write = [&](size_t from, size_t to, std::optional<size_t> endAfter) {
        for (size_t i = from; i < to; ++i)
        {
            store->Write(series[i]);
            if (i == endAfter)
                store->EndOpenFile();
            for (int second = 0; second < 2; ++second)
            {
                clock.Advance(1s);
                store->Maintain();
            }
        }
    };
    const auto open = [&] {
        fs::remove_all(folder.Path());
        Open();
        store->SetFilePeriod(0);
    };

    open();
    write(0, series.size(), 6);
    store->CloseAndSealCurrentFile();
    EXPECT_EQ(FindFirstBubbles(), (std::set{series[0].GetBubbleGUID(), series[10].GetBubbleGUID()}));
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(series));

    open();
    write(0, 7, 6); // the stream stops 2 s after the request
    clock.Advance(1s);
    store->Maintain();
    EXPECT_EQ(store->GetOpenFileStart(), series[0].GetTime());
    clock.Advance(1s);
    store->Maintain();
    EXPECT_EQ(store->GetOpenFileStart(), series[5].GetTime());
    write(7, 9, std::nullopt); // and goes on within the group
    store->CloseAndSealCurrentFile();
    EXPECT_EQ(FindFirstBubbles(), (std::set{series[0].GetBubbleGUID(), series[5].GetBubbleGUID()}));
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(std::span(series).first(9)));

    open();
    const LogCapture log(LogLevel::Warning);
    write(0, 3, 2);
    clock.Advance(2s);
    store->Maintain();
    EXPECT_FALSE(store->GetOpenFileStart().has_value());
    write(3, 7, std::nullopt);
    store->CloseAndSealCurrentFile();
    EXPECT_EQ(FindFirstBubbles(), (std::set{series[0].GetBubbleGUID(), series[5].GetBubbleGUID()}));
    std::vector<CQVBubble> kept = series;
    kept.erase(kept.begin() + 7, kept.end());
    kept.erase(kept.begin() + 3, kept.begin() + 5);
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(kept));
    EXPECT_EQ(log.Count("2 bubbles that cannot be decoded without the frames before them"), 1U) << log.Text();
}

// A store that stops within a group of pictures and starts again as its input goes on: the next file begins at the next key
// frame, and what it leaves out is said.
TEST_F(DataStoreTest, AStoreStartedAgainWithinAGroupBeginsItsNextFileAtAKeyFrame)
{
    const LogCapture log(LogLevel::Warning);
    Start();
    const auto feed = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            input->Add(bubbles[i]);
        ASSERT_TRUE(WaitUntil([&] {
            const auto recorded = ReadStore(*store);
            return !recorded.empty() && recorded.back().GetTimestamp() == bubbles[to - 1].GetTimestamp();
        }));
    };
    feed(0, 7);
    store->Stop();
    for (size_t i = 7; i < 12; ++i)
        input->Add(bubbles[i]);
    ASSERT_TRUE(store->StartStore(false));
    feed(12, 14);
    store->Stop();
    EXPECT_EQ(FindFirstBubbles(), (std::set{bubbles[0].GetBubbleGUID(), bubbles[10].GetBubbleGUID()}));
    std::vector<CQVBubble> kept(bubbles.begin(), bubbles.begin() + 14);
    kept.erase(kept.begin() + 7, kept.begin() + 10);
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(kept));
    EXPECT_EQ(log.Count("3 bubbles that cannot be decoded without the frames before them"), 1U) << log.Text();
}

// A folder deleted under the store with the batch that followed the key frame: the file that the rest of the batch would begin
// could not be decoded up to the next key frame, and begins there.
TEST_F(DataStoreTest, AFileAfterALostOneBeginsAtAKeyFrame)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const std::string away = folder.Path() + ".away";
    Open();
    const LogCapture log(LogLevel::Warning);
    for (size_t i = 0; i < bubbles.size(); ++i)
    {
        if (i == 12)
        {
            fs::rename(folder.Path(), away);
            fs::create_directory(folder.Path());
            clock.Advance(1s);
        }
        if (i == 11 || i == 12) // the batch that ends with the key frame 10 is written, and 11 waits in the next one
        {
            clock.Advance(300ms); // the age at which a batch is written
            store->Maintain();
        }
        store->Write(bubbles[i]);
        store->Maintain();
    }
    store->CloseAndSealCurrentFile();
    fs::remove_all(away);
    EXPECT_TRUE(store->TakeFileLost());
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(std::span(bubbles).subspan(15)));
    EXPECT_EQ(log.Count("lost data : 3.00 s, from "), 1U) << log.Text();
    EXPECT_EQ(log.Count("4 bubbles that cannot be decoded without the frames before them"), 1U) << log.Text();
}

// A stream silent for five minutes, then the rest of a group of pictures: its file ended without it, and the next one begins at
// the key frame. Pictures that are all key frames, and sound, lose nothing.
TEST_F(DataStoreTest, AFileThatFellSilentEndsItsGroupAndTheNextBeginsAtAKeyFrame)
{
    struct Case
    {
        const char* name;
        int keyInterval;
        bool sound;
        size_t dropped;
    };
    const std::vector<Case> cases{
        {"pictures in groups of five", 5, false, 2},
        {"pictures that are all key frames", 1, false, 0},
        {"sound", 1000, true, 0},
    };
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        fs::remove_all(folder.Path());
        Open();
        store->SetFilePeriod(0);
        std::vector<CQVBubble> series = MakeSeries({.keyInterval = test.keyInterval});
        for (size_t i = 13; i < series.size(); ++i)
            series[i].SetTimes(series[i].GetTime() + 310 * kFileTimePerSecond, series[i].GetTime() + 310 * kFileTimePerSecond);
        if (test.sound)
        {
            for (CQVBubble& bubble : series)
            {
                CQVBuffer bytes;
                ASSERT_TRUE(bubble.GetPayload(bytes));
                bubble.SetPayload(BubbleType::G711MuLaw, std::move(bytes));
            }
        }
        const LogCapture log(LogLevel::Warning);
        for (size_t i = 0; i < series.size(); ++i)
        {
            if (i == 13)
            {
                clock.Advance(301s);
                store->Maintain();
                EXPECT_FALSE(store->GetOpenFileStart().has_value());
            }
            store->Write(series[i]);
            store->Maintain();
        }
        store->CloseAndSealCurrentFile();

        std::vector<CQVBubble> kept = series;
        kept.erase(kept.begin() + 13, kept.begin() + 13 + static_cast<std::ptrdiff_t>(test.dropped));
        EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(kept));
        EXPECT_EQ(FindFirstBubbles(), (std::set{series[0].GetBubbleGUID(), series[13 + test.dropped].GetBubbleGUID()}));
        EXPECT_EQ(log.Count("bubbles that cannot be decoded without the frames before them"), test.dropped != 0 ? 1U : 0U)
            << log.Text();
    }
}

TYPED_TEST(StoreTest, DamagedFilesNeverCrashAReader)
{
    this->Open();
    this->Record(this->bubbles);
    std::map<std::string, std::string> files;
    for (const std::string& path : FindBelow(this->folder.Path(), ""))
    {
        if (fs::is_regular_file(path) && fs::file_size(path) > 0) // the empty draft of the next catalogue has nothing to damage
            files[path] = ReadFile(path);
    }

    std::minstd_rand random;
    for (int round = 0; round < 40; ++round)
    {
        for (auto [path, bytes] : files)
        {
            for (int hit = 0; hit < 3; ++hit)
                bytes[random() % (hit == 0 && round % 4 == 0 ? 108 : bytes.size())] = static_cast<char>(random());
            WriteFile(path, bytes);
        }
        this->Open(round % 2 == 0);
        EXPECT_LE(ReadStore(*this->store).size(), 30U);
        CQVBubbleDistributor target;
        this->store->PushAt(At(round), -1, target);
    }
}

TYPED_TEST(StoreTest, ReadersFollowTheWriterWhileOldFilesGo)
{
    this->Start();
    this->store->SetFilePeriod(50'000);
    this->bubbles = MakeSeries({.count = 1500, .payloadSize = 9000});
    std::atomic<int64_t> reached{-1};
    std::jthread upkeep([&](const std::stop_token& stop) {
        while (!stop.stop_requested() && CQVThread::Sleep(1))
        {
            this->store->RemoveBefore(At(static_cast<double>(reached)), false);
            this->store->CloseIdleReadFiles();
            this->store->DeleteRemovedFiles();
            this->store->SaveCatalogue(false);
        }
    });
    const std::jthread camera([&] {
        for (const CQVBubble& bubble : this->bubbles)
            this->input->Add(bubble);
    });

    CQVBubble bubble;
    TStorePosition position;
    ASSERT_TRUE(WaitUntil([&] { return (position = this->store->ReadAt(0, 1, bubble)).IsValid(); }));
    while (bubble.GetTimestamp() == ++reached && reached < 1499)
        ASSERT_TRUE(WaitUntil([&] { return this->store->ReadNext(position, bubble); }));
    EXPECT_EQ(reached, 1499);
    EXPECT_TRUE(WaitUntil([&] { return this->store->GetRange().value_or(TStoreRange{.oldest = At(1499)}).oldest > At(1400); }));
}

TEST_F(DataStoreTest, AnIndependentReaderGetsTheClipBack)
{
    Open();
    store->SetFilePeriod(300);
    const auto clip = ClipBubbles({.frames = 35});
    Record(clip);
    EXPECT_EQ(CountFiles(), 4U);
    const RunResult result = RunProgram(PythonPeer("store_reader.py", {folder.Path()}));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(result.output == JoinPayloads(clip));
    EXPECT_EQ(DecodeWithFfmpeg(result.output, 32, 24, "h264").size(), 35U);
}

// The recording threads are shared by the stores of one volume.
TEST_F(DataStoreTest, NamesTheVolumeOfItsFolder)
{
    const platform::TestDisk disk(platform::NativeString(folder.Path()), platform::DiskSpace{1 << 30, 1 << 30});
    Open();
    EXPECT_EQ(store->GetVolume(), folder.Path() + "/");
}

TEST_F(DataStoreTest, FindsKeyFramesAndPushesGroupsAcrossFiles)
{
    Open();
    Record(std::span(bubbles).first(7)); // the group that begins at 5 lies in two files
    Record(std::span(bubbles).subspan(7));

    CQVBubble bubble;
    for (const auto& [seconds, direction, number] :
         {std::tuple{8.5, -1, 5}, {5, -1, 0}, {5, 1, 10}, {5, 0, 5}, {26, 1, -1}, {-1, -1, -1}})
        EXPECT_EQ(store->SearchReference(At(seconds), direction, bubble).IsValid() ? bubble.GetTimestamp() : -1, number)
            << seconds;
    const auto guid = [&](int number) { return bubbles[number].GetBubbleGUID(); };
    EXPECT_TRUE(store->ReadNextAfter(guid(5), bubble) && bubble.GetTimestamp() == 10);
    EXPECT_TRUE(store->ReadPreviousBefore(guid(10), bubble) && bubble.GetTimestamp() == 5);
    EXPECT_FALSE(store->ReadNextAfter(guid(25), bubble));

    CQVBubbleDistributor target(0, 0);
    const auto pushed = [&](bool answer) {
        std::vector<int64_t> numbers;
        for (const CQVBubble& member : ReadAll(target))
            numbers.push_back(member.GetTimestamp());
        target.Clear();
        EXPECT_EQ(answer, !numbers.empty());
        return numbers;
    };
    EXPECT_THAT(pushed(store->PushByGUID(guid(8), target)), ElementsAre(5, 6, 7, 8));
    EXPECT_THAT(pushed(store->PushNextAfter(guid(9), target)), ElementsAre(10));
    EXPECT_THAT(pushed(store->PushPreviousBefore(guid(7), target)), ElementsAre(5, 6));
    EXPECT_THAT(pushed(store->PushPreviousBefore(guid(0), target)), ElementsAre());
    EXPECT_THAT(pushed(store->PushAt(At(99), 1, target).IsValid()), ElementsAre());
    TStorePosition position = store->PushAt(At(6.5), 1, target);
    EXPECT_THAT(pushed(position.IsValid()), ElementsAre(5, 6, 7));
    EXPECT_TRUE(store->ReadNext(position, bubble) && bubble.GetTimestamp() == 8);
}

TEST_F(DataStoreTest, TheIndexIsRebuiltFromTheData)
{
    for (const int indexSize : {56 + 104 + 30, 56, 3, -1})
    {
        fs::remove_all(folder.Path());
        Open();
        Record(std::span(bubbles).first(4));
        Unseal();
        const std::string index = FindBelow(folder.Path(), "IDX_").at(0);
        if (indexSize < 0)
            fs::remove(index);
        else
            fs::resize_file(index, indexSize);
        Open(true);
        EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(std::span(bubbles).first(4))) << indexSize;
        EXPECT_EQ(RunProgram(PythonPeer("store_reader.py", {folder.Path()})).errors, "");
    }
}

// A catalogue record that its files contradict, an index that is missing, cut short or refused, and a data file whose head
// is damaged cost nothing: the file is read again, its index made anew from its data, its head written anew, and the catalogue
// written again, with a warning. With the catalogue or without it, the data file ends as it was, bit for bit.
TEST_F(DataStoreTest, WhatTheCatalogueAnIndexOrAHeadGetsWrongIsReadAgainFromTheData)
{
    // The second of three files. The catalogue's records begin at 60 and take 152 bytes, the payload 32 bytes in.
    const auto at = [](size_t field) { return 60 + 152 + 32 + field; };
    const auto edit = [](const std::string& path, const std::function<void(std::string&)>& change) {
        std::string bytes = ReadFile(path);
        change(bytes);
        WriteFile(path, bytes);
    };
    using Damage = std::function<void(const std::string& db, const std::string& index, const std::string& data)>;
    const auto head = [&](std::function<void(std::string&)> change) -> Damage {
        return [&edit, change](auto&, auto&, auto& data) { edit(data, change); };
    };
    enum class Needs
    {
        Nothing,
        Catalogue // to find out a head that reads and names another GUID, or to know the GUID without the index
    };
    const std::tuple<const char*, Damage, Needs> cases[] = {
        {"times reversed",
         [&](auto& db, auto&, auto&) { edit(db, [&](auto& b) { std::swap_ranges(&b[at(24)], &b[at(32)], &b[at(32)]); }); },
         Needs::Catalogue},
        {"file GUID", [&](auto& db, auto&, auto&) { edit(db, [&](auto& b) { b[at(8)] ^= 1; }); }, Needs::Catalogue},
        {"first bubble", [&](auto& db, auto&, auto&) { edit(db, [&](auto& b) { b[at(40)] ^= 1; }); }, Needs::Catalogue},
        {"size", [&](auto& db, auto&, auto&) { edit(db, [&](auto& b) { b[at(80)] ^= 1; }); }, Needs::Catalogue},
        {"index deleted", [](auto&, auto& index, auto&) { fs::remove(index); }, Needs::Nothing},
        {"index empty", [](auto&, auto& index, auto&) { fs::resize_file(index, 0); }, Needs::Nothing},
        {"index garbage", [](auto&, auto& index, auto&) { WriteFile(index, std::string(300, 'x')); }, Needs::Nothing},
        // Its head and 104-byte records: the first whole and 30 bytes of the second, or the first two whole.
        {"index cut within a record", [](auto&, auto& index, auto&) { fs::resize_file(index, 56 + 104 + 30); }, Needs::Nothing},
        {"index cut between two records", [](auto&, auto& index, auto&) { fs::resize_file(index, 56 + 2 * 104); },
         Needs::Nothing},
        {"index a directory", [](auto&, auto& index, auto&) { fs::remove(index), fs::create_directory(index); }, Needs::Nothing},
        {"index a loop of links", [](auto&, auto& index, auto&) { fs::remove(index), fs::create_symlink(index, index); },
         Needs::Nothing},
        {"index unreadable", [](auto&, auto& index, auto&) { fs::permissions(index, fs::perms::none); }, Needs::Nothing},
        {"data head's mark flipped", head([](auto& b) { b[0] ^= 0xff; }), Needs::Nothing},
        {"data head's mode flipped", head([](auto& b) { b[28] ^= 1; }), Needs::Nothing},
        {"data head's user area size flipped", head([](auto& b) { b[52] ^= 1; }), Needs::Nothing},
        {"data head zeroed", head([](auto& b) { b.replace(0, 56, 56, '\0'); }), Needs::Nothing},
        {"data head and summary zeroed", head([](auto& b) { b.replace(0, 108, 108, '\0'); }), Needs::Nothing},
        {"data head's GUID zeroed", head([](auto& b) { b.replace(8, 16, 16, '\0'); }), Needs::Nothing},
        {"data head's GUID flipped", head([](auto& b) { b[16] ^= 0x40; }), Needs::Catalogue},
        {"data head's mark flipped and index a directory",
         [&](auto&, auto& index, auto& data) {
             fs::remove(index), fs::create_directory(index), edit(data, [](auto& b) { b[0] ^= 0xff; });
         },
         Needs::Catalogue},
        {"data head's GUID and index both damaged",
         [&](auto&, auto& index, auto& data) { fs::remove(index), edit(data, [](auto& b) { b[8] ^= 1; }); }, Needs::Catalogue},
    };
    for (const auto& [name, damage, needs] : cases)
    {
        for (const bool withCatalogue : {true, false})
        {
            if (std::string_view(name) == "index unreadable" && geteuid() == 0)
                continue; // rights do not stop root
            if (!withCatalogue && needs == Needs::Catalogue)
                continue;
            SCOPED_TRACE(std::string(name) + (withCatalogue ? "" : ", without the catalogue"));
            fs::remove_all(folder.Path());
            Open();
            Record(bubbles);
            const std::string db = (fs::path(folder.Path()) / "index" / ".db").string();
            uint32_t number = 0;
            std::memcpy(&number, ReadFile(db).data() + at(0), sizeof number);
            const std::string index = (fs::path(db).parent_path() / ("IDX_" + FormatUInt32(number))).string();
            const std::string data = (fs::path(folder.Path()) / "data" / ("DAT_" + FormatUInt32(number))).string();
            const std::string intact = ReadFile(data);
            damage(db, index, data);
            const std::string damaged = ReadFile(data);
            size_t from = 0;
            size_t to = 56;
            while (from < to && intact[from] == damaged[from])
                ++from;
            while (to > from && intact[to - 1] == damaged[to - 1])
                --to;
            {
                const LogCapture log(LogLevel::Warning);
                Open(!withCatalogue);
                EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(bubbles));
                EXPECT_EQ(NumberAt(At(15.5), -1), 15);
                EXPECT_EQ(NumberAt(At(14.5), 1), 15);
                CQVBubbleDistributor target;
                EXPECT_TRUE(store->PushAt(At(17), -1, target).IsValid());
                EXPECT_EQ(ReadAll(target).front().GetTimestamp(), 15);
                const std::string disagrees = "disagrees with 1 of its files (the first is " + FormatUInt32(number) + ")";
                EXPECT_TRUE(!withCatalogue || log.Contains(disagrees)) << log.Text();
                const std::string mended =
                    Format("damaged bytes from %zu to %zu of '%s' : its head is written anew", from, to, data.c_str());
                EXPECT_TRUE(from == to || log.Contains(mended)) << log.Text();
                if (std::string_view(name) == "index deleted")
                {
                    EXPECT_EQ(log.Count("index '" + index + "' is missing : it is made anew from its data"), 1U) << log.Text();
                    EXPECT_FALSE(log.Contains("failed : 2")) << log.Text();
                }
            }
            EXPECT_TRUE(ReadFile(data) == intact);
            const LogCapture log(LogLevel::Warning);
            Open();
            EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(bubbles));
            EXPECT_EQ(log.Text(), "");
        }
    }
}

// A pipe in the place of one of the store's files, as after a mistaken command: the start reads the others and holds no thread
// waiting for a writer. A pipe in the place of the catalogue is read as a damaged catalogue and replaced, one in the place of an
// index as an index that the system refuses, which is made anew. One in the place of a data file holds nothing to keep: it is set
// aside, and the loss of that file's recording is said once, as when the file is simply gone. The second series follows the
// first, so that a reading from the start crosses every file that is left, whichever is struck. A link in the place of a data
// file is not followed, and is said as a link. If the start still waits after a while, the pipe is opened here so that the test
// ends.
TEST_F(DataStoreTest, APipeInThePlaceOfAFileOfTheStoreHoldsNoStart)
{
    const fs::path root = folder.Path();
    const TempDir elsewhere;
    // The first by name: the order of a folder's entries is the file system's own.
    const auto first = [&](const char* subfolder, std::string_view prefix) {
        fs::path found;
        for (const auto& entry : fs::directory_iterator(root / subfolder))
        {
            if (entry.path().filename().string().starts_with(prefix) && (found.empty() || entry.path() < found))
                found = entry.path();
        }
        return found;
    };
    const auto countAside = [&](const fs::path& victim) {
        size_t aside = 0;
        for (const auto& entry : fs::directory_iterator(victim.parent_path()))
            aside += entry.path().filename().string().starts_with(victim.filename().string() + ".rejected-") ? 1 : 0;
        return aside;
    };
    struct TCase
    {
        const char* name;
        std::function<fs::path()> victim;
        bool pipe;         // else the file is only removed
        size_t lost;       // bubbles
        bool link = false; // a link to a copy of the file takes its place
    };
    const std::vector<TCase> cases{
        {"the catalogue", [&] { return root / "index" / ".db"; }, true, 0},
        {"an index", [&] { return first("index", "IDX_"); }, true, 0},
        {"a data file", [&] { return first("data", "DAT_"); }, true, 10},
        {"a data file removed", [&] { return first("data", "DAT_"); }, false, 10},
        {"a data file linked", [&] { return first("data", "DAT_"); }, false, 10, true},
    };
    const std::vector<CQVBubble> later = MakeSeries({.start = At(30)});
    for (const TCase& each : cases)
    {
        SCOPED_TRACE(each.name);
        fs::remove_all(root);
        Open();
        Record(bubbles);
        Record(later);
        const fs::path victim = each.victim();
        ASSERT_FALSE(victim.empty());

        const fs::path copy = fs::path(elsewhere.Path()) / victim.filename();
        if (each.link)
            fs::copy_file(victim, copy, fs::copy_options::overwrite_existing);
        fs::remove(victim);
        ASSERT_EQ(!each.pipe || mkfifo(victim.c_str(), 0600) == 0, true);
        if (each.link)
            fs::create_symlink(copy, victim);
        const bool ofData = victim.parent_path().filename() == "data";
        {
            const LogCapture log(LogLevel::Warning);
            auto opening = std::async(std::launch::async, [&] { Open(); });
            if (opening.wait_for(10s) == std::future_status::timeout)
            {
                ADD_FAILURE() << "the start waits for the pipe";
                std::ignore = platform::File().Open(platform::NativeString(victim.string()), {.access = platform::Access::Write});
            }
            opening.get();
            EXPECT_EQ(BytesOf(ReadStore(*store)).size(), bubbles.size() + later.size() - each.lost);
            EXPECT_EQ(log.Count("are not in '" + victim.parent_path().string() + "/', 1 of them (the first is " +
                                victim.filename().string() + ") : they are left out"),
                      ofData && !each.link ? 1U : 0U)
                << log.Text();
            EXPECT_EQ(log.Count("'" + victim.string() + "' is a symbolic link, not followed : it is left out"),
                      each.link ? 1U : 0U)
                << log.Text();
            EXPECT_EQ(log.Count("is in the way of the files of its store : kept as '"), ofData && each.pipe ? 1U : 0U)
                << log.Text();
        }
        EXPECT_EQ(countAside(victim), each.pipe && victim.filename() != ".db" ? 1U : 0U);
        const LogCapture log(LogLevel::Warning);
        Open();
        EXPECT_EQ(BytesOf(ReadStore(*store)).size(), bubbles.size() + later.size() - each.lost);
        EXPECT_EQ(log.Text(), "");
    }
}

// Whatever stands in the place of the catalogue's draft, and a directory in that of the catalogue, is set aside, once, and the
// catalogue is written as always.
TEST_F(DataStoreTest, AnEntryInTheWayOfTheCatalogueIsSetAside)
{
    const fs::path indexFolder = fs::path(folder.Path()) / "index";
    const auto makeDirectory = [](const fs::path& path) { fs::create_directories(path / "inside"); };
    const std::array<std::pair<const char*, std::function<void(const fs::path&)>>, 3> entries{{
        {".db.tmp", makeDirectory},
        {".db.tmp", [&](const fs::path& draft) { fs::create_symlink(folder.Path("elsewhere"), draft); }},
        {".db", makeDirectory},
    }};
    for (const auto& [name, makeEntry] : entries)
    {
        SCOPED_TRACE(name);
        fs::remove_all(folder.Path());
        Open();
        fs::remove(indexFolder / name);
        makeEntry(indexFolder / name);
        {
            const LogCapture log(LogLevel::Warning);
            Record(bubbles);
            Record(bubbles);
            EXPECT_EQ(log.Count("is in the way of the catalogue : kept as '"), 1U) << log.Text();
            EXPECT_FALSE(log.Contains("could not write its catalogue")) << log.Text();
        }
        size_t aside = 0;
        for (const auto& entry : fs::directory_iterator(indexFolder))
            aside += entry.path().filename().string().starts_with(std::string(name) + ".rejected-") ? 1 : 0;
        EXPECT_EQ(aside, 1U);
        EXPECT_TRUE(fs::is_regular_file(indexFolder / name));
        EXPECT_FALSE(fs::exists(folder.Path("elsewhere")));
        const LogCapture log;
        Open();
        EXPECT_FALSE(log.Contains("building database")) << log.Text();
        EXPECT_EQ(BytesOf(ReadStore(*store)).size(), 2 * bubbles.size());
    }
}

// Without the catalogue and the index, a damaged head takes the GUID of the file's first bubble. As in a server, whose camera
// makes each bubble just before the store writes it, that GUID follows the file before and precedes the next: the file keeps its
// place.
TEST_F(DataStoreTest, AHeadMadeAnewFromItsFirstBubbleKeepsItsPlace)
{
    Open();
    for (int number = 0; number < 30; ++number)
    {
        bubbles[number] = NumberedBubble(number, number % 5 == 0, 100);
        bubbles[number].SetTimes(At(number), At(number));
        store->Write(bubbles[number]);
        store->Maintain();
    }
    store->CloseAndSealCurrentFile();
    const std::string data = store->ListFiles().at(3).path;
    fs::remove(store->ListFiles().at(2).path);
    std::string bytes = ReadFile(data);
    bytes.replace(0, 56, 56, '\0');
    WriteFile(data, bytes);

    const LogCapture log(LogLevel::Warning);
    Open(true);
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(bubbles));
    EXPECT_EQ(NumberAt(At(9.5), 1), 10);
    EXPECT_EQ(store->ListFiles().at(3).guid, bubbles[10].GetBubbleGUID());
    EXPECT_TRUE(log.Contains("of '" + data + "' : its head is written anew")) << log.Text();
}

// On a disk that takes no write, a head that must be written anew is left for the next start, and one that reads and that nothing
// contradicts (the catalogue's GUID, damaged, agrees less with the file than the head's) is kept as it is.
TEST_F(DataStoreTest, AHeadThatCannotBeWrittenAnewWaitsForTheNextStart)
{
    if (!InOwnNetwork("mount -t tmpfs -o size=2m tmpfs " + folder.Path()))
        return;
    const auto remount = [&](unsigned long readOnly) {
        ASSERT_EQ(mount(nullptr, folder.Path().c_str(), nullptr, MS_REMOUNT | readOnly, nullptr), 0) << errno;
    };
    struct Case
    {
        const char* name;
        size_t at; // in the data file, or in the catalogue for the second record's file GUID
        size_t length;
        bool leftInPlace;
    };
    const Case cases[] = {
        {"mark flipped", 0, 1, true},
        {"GUID flipped", 16, 1, true},
        {"GUID zeroed", 8, 16, true},
        {"catalogue's GUID flipped", 60 + 152 + 32 + 8, 1, false},
    };
    for (const auto& [name, at, length, leftInPlace] : cases)
    {
        SCOPED_TRACE(name);
        store.reset();
        fs::remove_all(fs::path(folder.Path()) / "index");
        fs::remove_all(fs::path(folder.Path()) / "data");
        Open();
        Record(bubbles);
        const std::string data = store->ListFiles().at(3).path;
        std::string bytes = ReadFile(data);
        const std::string db = (fs::path(folder.Path()) / "index" / ".db").string();
        std::string catalogue = ReadFile(db);
        std::string& damaged = std::string_view(name).starts_with("catalogue") ? catalogue : bytes;
        ASSERT_GE(damaged.size(), at + length);
        for (size_t offset = at; offset < at + length; ++offset)
            damaged[offset] = length == 1 ? static_cast<char>(damaged[offset] ^ 0x40) : '\0';
        WriteFile(data, bytes);
        WriteFile(db, catalogue);
        remount(MS_RDONLY);
        {
            const LogCapture log(LogLevel::Warning);
            Open();
            EXPECT_EQ(ReadStore(*store).size(), leftInPlace ? 20U : 30U) << log.Text();
            EXPECT_EQ(log.Contains("unreadable file " + fs::path(data).filename().string() + " left in place"), leftInPlace)
                << log.Text();
            EXPECT_TRUE(ReadFile(data) == bytes);
        }
        store.reset();
        remount(0);
        Open();
        EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(bubbles));
    }
    store.reset();
    umount2(folder.Path().c_str(), MNT_DETACH);
}

// A file whose head is damaged and whose index must be made anew, on a disk too full for the index, is left as it is for the next
// start: nothing goes to make room for it.
TEST_F(DataStoreTest, ADamagedFileThatAFullDiskCannotMendWaitsForTheNextStart)
{
    if (!InOwnNetwork("mount -t tmpfs -o size=2m tmpfs " + folder.Path()))
        return;
    Open();
    Record(bubbles);
    const std::string data = store->ListFiles().at(3).path;
    const std::string index = store->ListFiles().at(2).path;
    WriteFile(data, ReadFile(data).replace(0, 56, 56, '\0'));
    fs::remove(index);
    const std::string filler = (fs::path(folder.Path()) / "filler").string();
    {
        std::FILE* file = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0)
        {
        }
        std::fclose(file);
    }
    {
        const LogCapture log(LogLevel::Warning);
        Open();
        EXPECT_EQ(ReadStore(*store).size(), 20U);
        EXPECT_TRUE(log.Contains(" : its head is written anew, unreadable file " + fs::path(data).filename().string() +
                                 " left in place : 28"))
            << log.Text();
        EXPECT_EQ(CountFiles(), 3U);
    }
    store.reset();
    fs::remove(filler);
    const LogCapture log(LogLevel::Warning);
    Open();
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(bubbles));
    EXPECT_TRUE(log.Contains("recovered file " + fs::path(data).filename().string())) << log.Text();
    store.reset();
    umount2(folder.Path().c_str(), MNT_DETACH);
}

// A damage that runs on from the head into the first record costs that record alone, which the log and the journal say once,
// also where the index is made anew.
TEST_F(DataStoreTest, ADamagedHeadThatRunsIntoTheRecordsCostsThoseAlone)
{
    const std::tuple<const char*, bool, bool> cases[] = {
        {"with the catalogue", true, true},
        {"without the catalogue", false, true},
        {"without the index", true, false},
    };
    for (const auto& [name, withCatalogue, withIndex] : cases)
    {
        SCOPED_TRACE(name);
        fs::remove_all(folder.Path());
        Open();
        Record(bubbles);
        const TStoreFileInfo damaged = store->ListFiles().at(3);
        std::string bytes = ReadFile(damaged.path);
        bytes.replace(0, 150, 150, '\0');
        WriteFile(damaged.path, bytes);
        if (!withIndex)
            fs::remove(store->ListFiles().at(2).path);

        const TestApp app;
        const LogCapture log(LogLevel::Warning);
        Open(!withCatalogue);
        std::vector<CQVBubble> left = bubbles;
        left.erase(left.begin() + 10);
        EXPECT_TRUE(BytesOf(ReadStore(*store)) == BytesOf(left));
        EXPECT_EQ(store->ListFiles().at(3).guid, damaged.guid);
        EXPECT_EQ(NumberAt(At(10), 1), 11);
        EXPECT_EQ(NumberAt(At(10), -1), 9);
        EXPECT_TRUE(log.Contains("of '" + damaged.path + "' : its head is written anew, and from 108 to ")) << log.Text();
        EXPECT_FALSE(log.Contains("damaged bytes from 108")) << log.Text();
        const auto journal = app.GetJournal();
        ASSERT_EQ(journal.size(), 1U);
        EXPECT_EQ(journal[0].category, "STORAGE");
        EXPECT_THAT(journal[0].comment, testing::HasSubstr(damaged.path));
    }
}

// A file left by a crash, whose index is gone and whose data holds a damaged record, keeps every whole record on either side.
TEST_F(DataStoreTest, AnIndexMadeAnewPassesOverADamagedRecord)
{
    Open();
    Record(std::span(bubbles).first(8));
    const std::string data = Unseal();
    const std::string index = FindBelow(folder.Path(), "IDX_").at(0);
    uint64_t at = 0; // of bubble 3
    std::memcpy(&at, ReadFile(index).data() + 56 + 3 * 104 + 32 + 32, sizeof at);
    fs::remove(index);
    std::string bytes = ReadFile(data);
    bytes.replace(at + 32 + 68, 4, "\xff\xff\xff\xff"); // the bubble's length
    WriteFile(data, bytes);

    const LogCapture log(LogLevel::Warning);
    Open(true);
    std::vector<CQVBubble> left(bubbles.begin(), bubbles.begin() + 8);
    left.erase(left.begin() + 3);
    EXPECT_TRUE(BytesOf(ReadStore(*store)) == BytesOf(left));
    EXPECT_TRUE(log.Contains("damaged bytes from " + std::to_string(at) + " to ")) << log.Text();
    EXPECT_EQ(fs::file_size(data), bytes.size());
}

TEST_F(DataStoreTest, ReadingCrossesAFileThatWasDeleted)
{
    Open();
    Record(bubbles);
    fs::remove(store->ListFiles().at(3).path);
    bubbles.erase(bubbles.begin() + 10, bubbles.begin() + 20);
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(bubbles));
    EXPECT_EQ(NumberAt(At(15), 1), 20);
}

// A record that cannot be read is passed over by every read and costs no other: reading on, a search either way, and a search
// for a key frame, which answers the nearest one that can be read. The second file holds bubbles 10 to 19, keys at 10 and 15.
TEST_F(DataStoreTest, ReadsGoOnPastADamagedRecord)
{
    const auto patch = [](const std::string& path, uint64_t at, std::string_view bytes) {
        std::string content = ReadFile(path);
        content.replace(at, bytes.size(), bytes);
        WriteFile(path, content);
    };
    const std::pair<const char*, std::function<void(const std::string&, uint64_t)>> cases[] = {
        {"truncated", [](auto& data, uint64_t at) { fs::resize_file(data, at + 40); }},
        {"huge length", [&](auto& data, uint64_t at) { patch(data, at + 8, "\xff\xff\xff\x7f"); }},
        {"bubble length", [&](auto& data, uint64_t at) { patch(data, at + 32 + 68, "\xff\xff\xff\xff"); }},
    };
    for (const auto& [name, damage] : cases)
    {
        SCOPED_TRACE(name);
        fs::remove_all(folder.Path());
        Open();
        Record(bubbles);
        const TStoreFileInfo dataFile = store->ListFiles().at(3);
        const std::string index = store->ListFiles().at(2).path;
        uint64_t at = 0; // of bubble 13, from its index record
        std::memcpy(&at, ReadFile(index).data() + 56 + 3 * 104 + 32 + 32, sizeof at);
        damage(dataFile.path, at);
        const bool truncated = std::string_view(name) == "truncated";
        std::vector<CQVBubble> left = bubbles;
        left.erase(left.begin() + 13, left.begin() + (truncated ? 20 : 14));

        for (const bool reopened : {false, true})
        {
            const LogCapture log(LogLevel::Warning);
            if (reopened)
                Open();
            EXPECT_TRUE(BytesOf(ReadStore(*store)) == BytesOf(left)) << reopened;
            EXPECT_EQ(NumberAt(At(13), -1), 12);
            EXPECT_EQ(NumberAt(At(13), 1), truncated ? 20 : 14);
            CQVBubble bubble;
            EXPECT_EQ(store->SearchReference(At(13), 1, bubble).IsValid() ? bubble.GetTimestamp() : -1, truncated ? 20 : 15);
            CQVBubbleDistributor target;
            EXPECT_TRUE(store->PushAt(At(17), -1, target).IsValid());
            CQVRingCursor cursor;
            EXPECT_TRUE(target.ReadNext(bubble, cursor));
            EXPECT_EQ(bubble.GetTimestamp(), truncated ? 10 : 15);
            // A cut file is mended at a start, as a crash's file is.
            EXPECT_TRUE(log.Contains(truncated && reopened ? "recovered file" : "damaged record in '" + dataFile.path + "'"))
                << log.Text();
        }
    }
}

// A sealed file that was cut to no whole record, or whose head is damaged too, has nothing left to keep: it goes, with a warning,
// and its neighbours stay whole.
TEST_F(DataStoreTest, ADataFileWithNoWholeRecordGoes)
{
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"cut after its first frame", [](auto& data) { fs::resize_file(data, 108 + 40); }},
        {"cut inside its head", [](auto& data) { fs::resize_file(data, 40); }},
        {"head damaged and records garbage",
         [](auto& data) { WriteFile(data, std::string(fs::file_size(data), 'x').replace(0, 8, ReadFile(data), 0, 8)); }},
    };
    for (const auto& [name, damage] : cases)
    {
        SCOPED_TRACE(name);
        fs::remove_all(folder.Path());
        Open();
        Record(bubbles);
        const std::string data = store->ListFiles().at(3).path;
        damage(data);
        const LogCapture log(LogLevel::Warning);
        Open();
        std::vector<CQVBubble> left = bubbles;
        left.erase(left.begin() + 10, left.begin() + 20);
        EXPECT_TRUE(BytesOf(ReadStore(*store)) == BytesOf(left));
        EXPECT_EQ(CountFiles(), 2U);
        EXPECT_TRUE(log.Contains("corrupted file " + fs::path(data).filename().string())) << log.Text();
    }
}

// Regulation may take the file that a playback is in between two of its reads: the playback goes on in the file after it.
TEST_F(DataStoreTest, ReadingOnOutlivesTheRemovalOfItsFile)
{
    Open();
    Record(bubbles);
    CQVBubble bubble;
    TStorePosition position = store->ReadAt(At(8.5), 1, bubble);
    ASSERT_EQ(bubble.GetTimestamp(), 9);
    EXPECT_TRUE(store->RemoveBefore(At(9.5), false));
    store->DeleteRemovedFiles();
    ASSERT_EQ(CountFiles(), 2U);
    EXPECT_TRUE(store->ReadNext(position, bubble));
    EXPECT_EQ(bubble.GetTimestamp(), 10);
}

// Stands for a client that is in the middle of a read.
StoreWalker WalkOf(const CQVBubbleFilterStore& store)
{
    struct Reader : CQVBubbleFilterStore
    {
        static StoreWalker WalkOf(const CQVBubbleFilterStore& store) { return (store.*&Reader::Walk)(); }
    };
    return Reader::WalkOf(store);
}

TEST_F(DataStoreTest, AFileOutlivesItsRemovalWhileAReaderHoldsIt)
{
    Open();
    Record(bubbles);
    EXPECT_FALSE(store->RemoveToSize(store->GetRange()->size + 1));
    {
        StoreWalker walker = WalkOf(*store);
        ASSERT_TRUE(walker.SeekTime(At(8), 1));
        EXPECT_TRUE(store->RemoveBefore(At(20), false));
        store->DeleteRemovedFiles();
        EXPECT_EQ(CountFiles(), 2U);
        CQVBubble bubble;
        EXPECT_TRUE(walker.ReadBubble(bubble) && bubble.GetTimestamp() == 9);
    }
    store->DeleteRemovedFiles();
    EXPECT_EQ(CountFiles(), 1U);
    EXPECT_EQ(store->GetRange()->oldest, At(20));
}

// Regulation ends the file that a live playback reads at its end, and the file gives its last group back to the next file. A
// reader that stood on a bubble of that group, or had read it, goes on at the same bubble in the next file once the writer has
// placed it again, with nothing said, missed or read twice; a damaged record of the file that was cut is still said.
TEST_F(DataStoreTest, AReaderAtTheEndOfAFileThatIsCutGoesOnInTheNextFile)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const auto tick = [&] {
        clock.Advance(1s);
        store->Maintain();
    };
    const auto write = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
        {
            store->Write(bubbles[i]);
            tick();
        }
    };
    const auto number = [](const CQVBubble& bubble) { return bubble.GetTimestamp(); };
    Open();
    store->SetFilePeriod(0);
    write(0, 8); // the group of 5 goes on up to 7
    const LogCapture log(LogLevel::Warning);
    CQVBubble bubble;
    TStorePosition read = store->ReadAt(At(5.5), 1, bubble); // had read 6
    ASSERT_EQ(number(bubble), 6);
    const TStorePosition atSix = read;
    StoreWalker walker = WalkOf(*store);
    ASSERT_TRUE(walker.SeekTime(At(6.5), 1)); // stands on 7, not read yet
    const CQVGUID cutFile = walker.GetPosition().fileGUID;

    store->EndOpenFile();
    tick();
    ASSERT_EQ(store->GetOpenFileStart(), bubbles[5].GetTime()); // cut before 5, which waits for the next write
    EXPECT_FALSE(walker.ReadOn(1, bubble));
    TStorePosition stale = read;
    EXPECT_FALSE(store->ReadNext(stale, bubble));
    EXPECT_TRUE(store->ReadPrevious(stale = read, bubble) && number(bubble) == 4);

    tick(); // the next file holds 5 to 7
    ASSERT_TRUE(walker.ReadOn(1, bubble));
    EXPECT_EQ(number(bubble), 7);
    EXPECT_NE(walker.GetPosition().fileGUID, cutFile);
    ASSERT_TRUE(store->ReadNext(read, bubble));
    EXPECT_EQ(number(bubble), 7);
    EXPECT_FALSE(store->ReadNext(read, bubble));
    write(8, 9);
    EXPECT_TRUE(store->ReadNext(read, bubble) && number(bubble) == 8);
    TStorePosition back = store->ReadAt(At(5.5), 1, bubble);
    EXPECT_TRUE(store->ReadPrevious(back, bubble) && number(bubble) == 5);
    EXPECT_TRUE(store->ReadPrevious(back, bubble) && number(bubble) == 4);
    EXPECT_EQ(log.Count("damaged record"), 0U) << log.Text();

    const std::string cutIndex = store->ListFiles().at(2).path; // newest first
    const std::string cutData = store->ListFiles().at(3).path;
    uint64_t at = 0; // of bubble 2, from its index record
    std::memcpy(&at, ReadFile(cutIndex).data() + 56 + 2 * 104 + 32 + 32, sizeof at);
    WriteFile(cutData, ReadFile(cutData).replace(at + 8, 4, "\xff\xff\xff\x7f"));
    std::vector<CQVBubble> left(bubbles.begin(), bubbles.begin() + 9);
    left.erase(left.begin() + 2);
    EXPECT_TRUE(BytesOf(ReadStore(*store)) == BytesOf(left));
    EXPECT_EQ(log.Count("damaged record in '" + cutData + "'"), 1U) << log.Text();

    // Once the file that was cut is gone, a reader that had stood in its cut goes on at the same place.
    EXPECT_TRUE(store->RemoveBefore(At(4.5), false));
    store->DeleteRemovedFiles();
    ASSERT_EQ(CountFiles(), 1U);
    EXPECT_TRUE(store->ReadNext(read = atSix, bubble) && number(bubble) == 7);
    EXPECT_TRUE(store->ReadPrevious(read = atSix, bubble) && number(bubble) == 5);
}

TEST_F(DataStoreTest, TimeWritesBatchesAndClosesFiles)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const auto countDescriptors = [] { return std::ranges::distance(fs::directory_iterator("/proc/self/fd")); };
    Open();
    const auto descriptors = countDescriptors();
    store->Write(bubbles[0]);
    clock.Advance(600ms);
    store->Write(bubbles[1]);
    store->Maintain();
    EXPECT_EQ(ReadStore(*store).size(), 2U);
    EXPECT_FALSE(store->GetRange());

    clock.Advance(301s);
    store->Maintain();
    EXPECT_EQ(store->GetRange()->newest, At(1));
    EXPECT_EQ(ReadStore(*store).size(), 2U);
    EXPECT_EQ(countDescriptors(), descriptors + 2);
    clock.Advance(3s);
    store->CloseIdleReadFiles();
    EXPECT_EQ(countDescriptors(), descriptors);
}

// A camera's recording switch hands a quarter of a second over at once, and what a kill can lose is that and no more.
TEST_F(DataStoreTest, AStoreOfBatchesWritesEachAsSoonAsItHasReadIt)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    for (const bool batches : {false, true})
    {
        SCOPED_TRACE(batches ? "batches" : "bubble by bubble");
        Open();
        const size_t before = ReadStore(*store).size();
        if (batches)
            store->SetFeed(CQVBubbleFilterStore::Feed::EachBatch);
        input = MakeInput({1, 1});
        store->SetInput(0, input);
        input->Add(std::span(bubbles).first(3));
        while (store->ThreadStep())
        {
        }
        EXPECT_FALSE(store->ThreadStep());
        EXPECT_EQ(ReadStore(*store).size() - before, batches ? 3U : 0U);
        store->CloseAndSealCurrentFile();
    }
}

// A camera's recording switch writes each batch into its store on the switch's thread: the batch can be read as soon as the step
// that let it out returns, while the store's own thread sleeps, until the file falls idle. A store that was stopped reads what
// came meanwhile when it starts.
TEST_F(DataStoreTest, AStoreWrittenByItsSwitchHasEachBatchOnceTheSwitchsStepReturns)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVBubbleFilterSwitch recordSwitch;
    const auto written = WrittenBy(recordSwitch, folder.Path());

    input->Add(std::span(bubbles).first(5)); // a whole group, so that the next file begins where the input goes on
    EXPECT_TRUE(recordSwitch.ThreadStep());
    ASSERT_TRUE(written->StartStore(false));
    ASSERT_TRUE(WaitUntil([&] { return written->IsBuilt() && ReadStore(*written).size() == 5; }));
    written->Stop();

    ASSERT_TRUE(written->StartStore(false));
    ASSERT_TRUE(WaitUntil([&] { return written->IsBuilt(); }));
    for (size_t count = 6; count <= bubbles.size(); ++count)
    {
        input->Add(bubbles[count - 1]);
        EXPECT_TRUE(recordSwitch.ThreadStep());
        EXPECT_EQ(ReadStore(*written).size(), count);
    }
    clock.Advance(301s);
    EXPECT_TRUE(WaitUntil([&] { return written->GetRange()->newest == bubbles.back().GetTime(); })) << "closed once idle";
    written->Stop();
    EXPECT_EQ(BytesOf(ReadStore(*written)), BytesOf(bubbles));
}

// One step of the switch lets out a batch larger than its output can hold, as a camera's backlog that comes at once after the
// server was held up: the store that the switch writes keeps all of it.
TEST_F(DataStoreTest, AStoreWrittenByItsSwitchKeepsABatchLargerThanTheSwitchsOutput)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    input = std::make_shared<CQVBubbleDistributor>(0, 0, 64);
    input->SetStreamGUID({1, 1});
    bubbles = MakeSeries({.count = 30, .keyInterval = 4, .payloadSize = 1'000'000}); // the output keeps 10 MB
    CQVBubbleFilterSwitch recordSwitch;
    const auto written = WrittenBy(recordSwitch, folder.Path());
    ASSERT_TRUE(written->StartStore(false));
    ASSERT_TRUE(WaitUntil([&] { return written->IsBuilt(); }));

    const LogCapture log(LogLevel::Warning);
    input->Add(std::span(bubbles));
    EXPECT_TRUE(recordSwitch.ThreadStep());
    EXPECT_FALSE(written->TakeDataLost());
    EXPECT_TRUE(BytesOf(ReadStore(*written)) == BytesOf(bubbles)) << ReadStore(*written).size();
    written->Stop();
    EXPECT_FALSE(log.Contains("lost")) << log.Text();
}

// An analysis's records gather for as long as a store would keep them waiting to be written, and are then written at once.
TEST_F(IndexStoreTest, GatheredRecordsAreWrittenOnceGathered)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen); // so no flush comes due
    Start();
    store->SetFeed(CQVBubbleFilterStore::Feed::GatheredRecords);
    input->Add(std::span(bubbles).first(3));
    EXPECT_TRUE(WaitUntil([&] { return ReadStore(*store).size() == 3; }));
    store->Stop();
}

// A switch's store whose first file cannot be made, as on a disk that is full from the start, tries again by itself: the switch
// brings nothing more while the store stalls.
TEST_F(DataStoreTest, AStoreWrittenByItsSwitchTriesAgainWhenItsFirstFileCannotBeMade)
{
    const std::string place = folder.Path("place");
    CQVBubbleFilterSwitch recordSwitch;
    const auto written = WrittenBy(recordSwitch, place, false);
    ASSERT_TRUE(written->StartStore(false));
    ASSERT_TRUE(WaitUntil([&] { return written->IsBuilt(); }));

    std::filesystem::remove_all(place);
    WriteFile(place, "no folder");
    input->Add(std::span(bubbles).first(3));
    EXPECT_TRUE(recordSwitch.ThreadStep());
    EXPECT_TRUE(written->IsFailing());
    std::filesystem::remove(place);
    std::filesystem::create_directory(place);
    EXPECT_TRUE(WaitUntil([&] { return ReadStore(*written).size() == 3; }));
    written->Stop();
}

// A switch's store looks at its file's path on the switch's thread, before the first batch that comes a second or more after the
// last look: that batch goes into a new file in the folder that took the place of the old one, and the store's own thread need
// not wake for the look.
TEST_F(DataStoreTest, AStoreWrittenByItsSwitchLooksAtItsFolderBeforeItWritesABatch)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVBubbleFilterSwitch recordSwitch;
    const auto written = WrittenBy(recordSwitch, folder.Path());
    ASSERT_TRUE(written->StartStore(false));
    ASSERT_TRUE(WaitUntil([&] { return written->IsBuilt(); }));

    input->Add(std::span(bubbles).first(5));
    EXPECT_TRUE(recordSwitch.ThreadStep());
    EXPECT_EQ(ReadStore(*written).size(), 5u);
    const std::string away = folder.Path() + ".away";
    fs::rename(folder.Path(), away);
    fs::create_directory(folder.Path());
    clock.Advance(1s);
    input->Add(std::span(bubbles).subspan(5, 5));
    EXPECT_TRUE(recordSwitch.ThreadStep());
    EXPECT_TRUE(written->TakeFileLost());
    EXPECT_EQ(BytesOf(ReadStore(*written)), BytesOf(std::span(bubbles).subspan(5, 5)));
    written->Stop();
    EXPECT_EQ(FindBelow(folder.Path(), "DAT_").size(), 1u);
    fs::remove_all(away);
}

// What the switch first lets out after the store's start is stored from its oldest key frame, though the switch was configured
// (and its output cleared) after the store had first looked at it: the first event with its whole pre-window, whether every
// bubble is a key frame (sound) or only some are (pictures), and a first continuous batch that holds several groups of pictures,
// as a switch whose thread was starved at the start lets out.
TEST_F(DataStoreTest, WhatTheSwitchFirstLetsOutIsStoredFromItsOldestKeyFrame)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const struct
    {
        const char* name;
        SwitchMode mode;
        int keyInterval;
        int64_t firstStored;
    } cases[] = {{"sound event", SwitchMode::Event, 1, 27},    // from the block that holds the time 3 s before the event
                 {"pictures event", SwitchMode::Event, 4, 24}, // from the key frame before that frame
                 {"pictures, continuous", SwitchMode::Continuous, 4, 0}};
    for (const auto& [name, mode, keyInterval, firstStored] : cases)
    {
        SCOPED_TRACE(name);
        const TempDir place;
        input = MakeInput({1, 1});
        bubbles = MakeSeries({.count = 40, .keyInterval = keyInterval, .interval = 256 * kFileTimePerMillisecond});
        CQVBubbleFilterSwitch recordSwitch;
        const auto written = WrittenBy(recordSwitch, place.Path(), false);
        ASSERT_TRUE(written->StartStore(false));
        ASSERT_TRUE(WaitUntil([&] { return written->IsBuilt(); }));
        recordSwitch.Configure(mode, 3000, 3000);

        if (mode == SwitchMode::Event)
        {
            for (const CQVBubble& bubble : bubbles)
            {
                input->Add(bubble);
                recordSwitch.ThreadStep();
            }
            recordSwitch.Trigger(bubbles.back().GetTime(), true, 1, 1);
        }
        else
        {
            input->Add(std::span(bubbles));
        }
        recordSwitch.ThreadStep();
        written->Stop();

        std::vector<int64_t> stored;
        for (const CQVBubble& bubble : ReadStore(*written))
            stored.push_back(bubble.GetTimestamp());
        std::vector<int64_t> expected(static_cast<size_t>(40 - firstStored));
        std::iota(expected.begin(), expected.end(), firstStored);
        EXPECT_EQ(stored, expected);
    }
}

// A camera that reconnects clears its ring, and what the recording switch had not taken yet goes with it: the store says how
// much it lost.
TEST_F(DataStoreTest, WhatACameraThatReconnectedDroppedBeforeItsSwitchTookItIsSaid)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const LogCapture log(LogLevel::Warning);
    CQVBubbleFilterSwitch recordSwitch;
    const auto written = WrittenBy(recordSwitch, folder.Path());
    ASSERT_TRUE(written->StartStore(false));
    ASSERT_TRUE(WaitUntil([&] { return written->IsBuilt(); }));

    input->Add(std::span(bubbles).first(5));
    EXPECT_TRUE(recordSwitch.ThreadStep());
    input->Add(std::span(bubbles).subspan(5, 5));
    input->Clear();
    input->Add(std::span(bubbles).subspan(10, 5));
    EXPECT_TRUE(recordSwitch.ThreadStep());
    written->Stop();
    EXPECT_TRUE(written->TakeDataLost());
    std::vector<CQVBubble> kept(bubbles.begin(), bubbles.begin() + 5);
    kept.insert(kept.end(), bubbles.begin() + 10, bubbles.begin() + 15);
    EXPECT_EQ(BytesOf(ReadStore(*written)), BytesOf(kept));
    EXPECT_TRUE(log.Contains("lost data : 6.00 s, from ")) << log.Text();
}

TEST_F(DataStoreTest, AStoreThatIsOvertakenSaysSo)
{
    Open();
    input->SetMaxCount(4);
    store->SetInput(0, input);
    input->Add(bubbles[0]);
    EXPECT_TRUE(store->ThreadStep());
    EXPECT_FALSE(store->TakeDataLost());
    for (const CQVBubble& bubble : std::span(bubbles).subspan(1, 11))
        input->Add(bubble);
    while (store->ThreadStep())
    {
    }
    EXPECT_TRUE(store->TakeDataLost());
    store->CloseAndSealCurrentFile();
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(std::vector{bubbles[0], bubbles[10], bubbles[11]}));
}

// The disk stays full for longer than the input, bounded by its size as a recording switch's is, can hold: once it has room the
// store goes on at the oldest key frame left, not at the newest, and says once what it lost.
TEST_F(DataStoreTest, AnOutageLongerThanTheInputLosesOnlyWhatTheInputCouldNotHold)
{
    if (!InOwnNetwork("mount -t tmpfs -o size=2m tmpfs " + folder.Path()))
        return;
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const LogCapture log(LogLevel::Warning);
    input = std::make_shared<CQVBubbleDistributor>(0, 2000, 1); // about ten of these bubbles
    input->SetStreamGUID({1, 1});
    bubbles = MakeSeries({.count = 40, .keyInterval = 4, .payloadSize = 100'000});
    Open();
    store->SetInput(0, input);
    const auto step = [&] {
        while (store->ThreadStep())
        {
        }
    };
    input->Add(bubbles[0]);
    step();
    clock.Advance(1s);
    step();
    const std::string ballast = folder.Path() + "/ballast";
    {
        std::FILE* file = std::fopen(ballast.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<char> block(4096);
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0)
        {
        }
        std::fclose(file);
    }
    for (const CQVBubble& bubble : std::span(bubbles).subspan(1))
    {
        input->Add(bubble);
        step();
    }
    CQVRingCursor newcomer;
    CQVBubble oldestHeld;
    ASSERT_TRUE(input->ReadNext(oldestHeld, newcomer));
    const int64_t resumed = (oldestHeld.GetTimestamp() + 3) / 4 * 4;
    ASSERT_LT(resumed, 36) << "the input holds more than one key frame";

    fs::remove(ballast);
    clock.Advance(1s);
    step();
    step();
    store->CloseAndSealCurrentFile();
    std::vector<int64_t> numbers;
    for (const CQVBubble& bubble : ReadStore(*store))
        numbers.push_back(bubble.GetTimestamp());
    const auto gap = std::ranges::adjacent_find(numbers, [](int64_t a, int64_t b) { return b != a + 1; });
    ASSERT_NE(gap, numbers.end());
    const int64_t lastBefore = *gap;
    std::vector<int64_t> expected(static_cast<size_t>(lastBefore + 1));
    std::iota(expected.begin(), expected.end(), 0);
    for (int64_t number = resumed; number < 40; ++number)
        expected.push_back(number);
    EXPECT_EQ(numbers, expected);
    EXPECT_TRUE(store->TakeDataLost());
    const std::string line = Format("store of stream '1-1' lost data : %.2f s", static_cast<double>(resumed - lastBefore));
    EXPECT_TRUE(log.Contains(line)) << line;
    store.reset();
    umount2(folder.Path().c_str(), MNT_DETACH);
}

// Hundreds of cameras that stop at once while every store writes: the audit log's store is late by far more than the 25 lines
// of its input.
TEST_F(IndexStoreTest, TheAuditLogsStoreIsLateByABurstAndLosesNoLine)
{
    AuditLines log;
    ASSERT_TRUE(log.Start());
    Open();
    store->SetInput(0, log.GetOutput(0));
    log.AuditLog(AuditEvent::SystemStarted, {});
    EXPECT_TRUE(store->ThreadStep());
    for (int camera = 0; camera < 512; ++camera)
        log.AuditLog(AuditEvent::StreamStopped, {});
    while (store->ThreadStep())
    {
    }
    EXPECT_FALSE(store->TakeDataLost());
    store->CloseAndSealCurrentFile();
    EXPECT_EQ(ReadStore(*store).size(), 513U);
    log.Stop();
}

// A camera in constant motion whose index store waits far longer than the detection's output keeps its records: the store
// finds every record when it steps again, and once the output's size is reached the records lost are said to be.
TEST_F(IndexStoreTest, AMotionIndexStoreThatIsLateKeepsEveryRecordUpToItsInputsSize)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVBubbleFilterAnalyseDetection motion;
    const auto images = std::make_shared<CQVBubbleImageBuffer>();
    motion.SetStream({4, 2});
    motion.SetDecodedInput(images);
    motion.Prepare();
    const DistributorPtr records = motion.GetOutput(CQVBubbleFilterAnalyseBasic::kRecordOutput);

    size_t pictures = 0;
    size_t published = 0;
    size_t recordBytes = 0;
    CQVRingCursor counter;
    CQVBitmap picture;
    picture.Create(160, 90);
    const auto moveFor = [&](std::chrono::seconds duration) {
        for (auto elapsed = 0ms; elapsed < duration; elapsed += 200ms)
        {
            picture.Fill(pictures++ % 2 ? 0x000000 : 0xFFFFFF);
            CQVBubbleBitmap bubble;
            bubble.Stamp({4, 2});
            bubble.SetImage(picture);
            images->Add(bubble);
            motion.ThreadStep();
            for (CQVBubble record; records->ReadNext(record, counter); ++published)
                recordBytes = record.GetSerializedSize();
            clock.Advance(200ms);
        }
    };
    const auto catchUp = [&] {
        while (store->ThreadStep())
        {
        }
        store->CloseAndSealCurrentFile();
        return ReadStore(*store).size();
    };

    Open();
    store->SetInput(0, records);
    EXPECT_FALSE(store->ThreadStep());
    moveFor(20s);
    ASSERT_GT(published, 90U);
    EXPECT_EQ(catchUp(), published);
    EXPECT_FALSE(store->TakeDataLost());

    // A store that never steps again must not make the server grow for ever.
    const LogCapture log(LogLevel::Warning);
    moveFor(100s);
    EXPECT_LE(records->GetCount() * recordBytes, (size_t{kRecordedRingMegabytes} << 20) + recordBytes); // and the newest
    EXPECT_LT(catchUp(), published);
    EXPECT_TRUE(store->TakeDataLost());
    EXPECT_TRUE(log.Contains("store of stream '" + records->GetStreamGUID().ToString() + "' lost data"));
}

TEST_F(IndexStoreTest, AnotherSizeBeginsAFileAndEveryBubbleStandsAlone)
{
    Open();
    bubbles.resize(5);
    bubbles[2].SetPayload(BubbleType::IO, AsBytes("other size"));
    Record(bubbles);
    EXPECT_EQ(CountFiles(), 3U);
    EXPECT_EQ(BytesOf(ReadStore(*store)), BytesOf(bubbles));

    CQVBubble bubble;
    EXPECT_TRUE(store->SearchReference(At(1), 1, bubble).IsValid() && bubble.GetTimestamp() == 2);
    EXPECT_TRUE(store->ReadPreviousBefore(bubbles[3].GetBubbleGUID(), bubble) && bubble.GetTimestamp() == 2);
    CQVBubbleDistributor target;
    EXPECT_TRUE(store->PushNextAfter(bubbles[2].GetBubbleGUID(), target));
    EXPECT_EQ(BytesOf(ReadAll(target)), BytesOf(std::vector{bubbles[3]}));
}

} // namespace
