/*
 * Records made-up bubbles into real stores in a temporary folder, exports them as video, text or
 * images, and examines the result on disk. The usual path is Record, a start call, Await until the
 * export no longer runs, then reading back through CQVExportation or through xmllint, Python and
 * ffprobe. Restart stops and starts the export manager on the same folder, which shows what it
 * recovers from the files alone. The stores must run before the exports start and until they have
 * stopped. Later tests cover rights, failed writes, interruptions and damaged or hostile
 * descriptions.
 */
#include "Bubble/Typed/QVBubbleAudio.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Export/QVBubbleExportManager.h"
#include "Export/QVExportation.h"
#include "Site/QVUserRights.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/Text/Text.h"
#include "Video/Graphics/GraphicsRuntime.h"
#include "Video/QVJpeg.h"
#include "support/LogCapture.h"
#include "support/Stores/Stores.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace
{

using namespace test;
using testing::MatchesRegex;
namespace fs = std::filesystem;

constexpr CQVGUID kCamera{7, 1};
constexpr CQVGUID kDoor{7, 2};
constexpr CQVGUID kTill{7, 3};
constexpr CQVGUID kMicrophone{7, 4};
// Holds XML markup and path separators, so it tests two things at once: descriptions must give it
// back unchanged, while in a path the characters < > " and / each become a blank, which yields "a
// b &amp; c  .. d".
constexpr std::string_view kHostileName = "a<b>&amp;\"c\"/../d";
constexpr uint64_t kEnd = kClipStart + kFileTimePerDay;

class ExportTest : public testing::Test
{
protected:
    ExportTest()
    {
        root.SetRoot(true);
        stores.SetPaths(folder.Path(), "");
        stores.SetFreeSpaceMin(0);
        Add(CollectorKind::Video, kCamera, "Entrée <1>");
        Add(CollectorKind::Point, kDoor, "Door \"A\"");
        Add(CollectorKind::Till, kTill, "Till");
        Add(CollectorKind::AudioIn, kMicrophone, "Micro");
        EXPECT_TRUE(stores.Start());
        Restart();
    }

    ~ExportTest() override
    {
        // The exports go first: one that is still running may be reading from the stores.
        exports.Stop();
        stores.Stop();
    }

    // Registers one GUID on both sides: the store manager keeps the recording, the export manager
    // knows the kind and the name that go into descriptions and text rows.
    void Add(CollectorKind kind, CQVGUID guid, const std::string& name)
    {
        stores.AddDataStore(MakeInput(guid), folder.Path(), "video");
        exports.AddCollector({kind, guid, {}, name, {}, nullptr});
    }

    // The constructor calls this before any Start, so Stop must also work on a manager that was
    // never started.
    void Restart()
    {
        exports.Stop();
        EXPECT_TRUE(exports.Start(place, stores));
    }

    // Closing and sealing the file at the end puts the whole recording on disk before an export
    // reads it. The stream must have gone through Add, since the store that is found is used
    // unchecked.
    void Record(CQVGUID stream, const std::vector<CQVBubble>& bubbles)
    {
        const StorePtr store = stores.FindStore(stream);
        for (const CQVBubble& bubble : bubbles)
            store->Write(bubble);
        store->CloseAndSealCurrentFile();
    }

    // Throws instead of reading past the end: value() when the start was refused, at() when the
    // GUID is not listed, because the index then equals the size.
    RT_EXPORT_STATE StateOf(std::optional<CQVGUID> guid) const
    {
        const auto states = exports.ListExports(root);
        const auto found = std::ranges::find(states, guid.value(), &RT_EXPORT_STATE::guid);
        return states.at(found - states.begin());
    }

    // Fetches the state anew after the wait, so that status, size and progress are the final ones.
    // When the wait runs out, the test is marked as failed and the state returned may still say
    // Running.
    RT_EXPORT_STATE Await(std::optional<CQVGUID> guid) const
    {
        EXPECT_TRUE(WaitUntil([&] { return StateOf(guid).status != ExportStatus::Running; }));
        return StateOf(guid);
    }

    // Starts an export of the camera alone, over a span from one tick before kClipStart to a day
    // after it.
    std::optional<CQVGUID> Start(bool video, std::string_view where, std::string_view name = "x")
    {
        return video ? exports.StartVideoExport(where, name, kClipStart - 1, kEnd, camera)
                     : exports.StartTextExport(where, name, kClipStart - 1, kEnd, camera);
    }

    // A JPEG with the seal and description of an image export, or a plain one.
    static std::string MakeImage(bool sealed)
    {
        CQVBitmap picture;
        CQVJpeg jpeg;
        EXPECT_TRUE(picture.Create(64, 48) && picture.Fill(kColorWhite));
        // The source 7-1 is kCamera written as text.
        const std::string description = "<export>\r\n  <guid>1-1</guid>\r\n  <src>7-1</src>\r\n</export>\r\n";
        EXPECT_TRUE(sealed ? CQVJpeg::EncodeMarked(picture, jpeg, 90, description) : jpeg.Encode(picture, 90));
        return std::string(AsText(jpeg.GetBytes()));
    }

    TempDir folder;
    // Uses `folder`, which must therefore stay declared above it: members are initialised in the
    // order of their declaration.
    std::string place = folder.Path("export");
    std::vector<TExportStream> camera{{kCamera, {}}};
    CQVUserRights root;
    CQVBubbleStoreManager stores;
    // Declared after `stores`, so it is destroyed before them.
    CQVBubbleExportManager exports;
};

TEST_F(ExportTest, AVideoExportHoldsItsSpanAndSurvivesARestart)
{
    const auto bubbles = MakeSeries({.count = 100});
    Record(kCamera, bubbles);
    exports.SetPlayer(AsBytes("program"));
    // Besides the camera, this asks for a stream with nothing recorded, one that no collector has,
    // and the camera a second time. The unknown one is still described, with empty type and name,
    // and the repeated one adds no second data file.
    const std::vector<TExportStream> streams{{kCamera, {5, 6}}, {kDoor, {}}, {{9, 9}, {}}, {kCamera, {}}};
    // The end lies one tick before frame 72. That frame is thus the first one not before the end
    // and closes the copy, which makes 73 frames, 0 to 72.
    const auto guid = exports.StartVideoExport(place, kHostileName, bubbles[2].GetTime(), bubbles[72].GetTime() - 1, streams);
    const RT_EXPORT_STATE state = Await(guid);
    EXPECT_EQ(state.status, ExportStatus::Finished);
    EXPECT_EQ(state.progress, 100);
    EXPECT_EQ(state.path, place + "/a b &amp; c  .. d/");
    EXPECT_EQ(ReadFile(state.path + "player.exe"), "program");
    // XPath turns //name into the text of its first match, the camera's. The expected literal is
    // split after \xA9 because a hex escape takes in every hex digit that follows, and the "e" is
    // one.
    EXPECT_EQ(RunProgram({"xmllint", "--xpath", "concat(/exportation/@name, //name)", state.path + "description.xml"}).output,
              std::string(kHostileName) + "Entr\xC3\xA9"
                                          "e <1>\n");

    CQVExportation loaded;
    ASSERT_TRUE(loaded.Load(state.path));
    EXPECT_EQ(loaded.GetDescription().streams.at(0), (TExportation::TStream{kCamera, "video", "Entrée <1>", {5, 6}}));
    EXPECT_EQ(loaded.GetDescription().streams.at(2), (TExportation::TStream{{9, 9}, "", "", {}}));
    // From the key frame before the beginning, 0, to the first frame at the end or after it.
    EXPECT_EQ(BytesOf(ReadStore(*loaded.FindStream(kCamera))), BytesOf(std::span(bubbles).subspan(0, 73)));

    // From here on, name, status, files and size must come from what is on disk.
    Restart();
    EXPECT_EQ(StateOf(guid).name, kHostileName);
    EXPECT_EQ(StateOf(guid).status, ExportStatus::Finished);
    const auto files = exports.ListExportFiles(*guid).value();
    ASSERT_EQ(files.size(), 3U);
    EXPECT_EQ(files[0].name, "description.xml");
    // Names in the list are relative to the export and use backslashes, whatever the separator on
    // disk; in the pattern each one is doubled.
    EXPECT_THAT(files[2].name, MatchesRegex(R"(video\\7-1\\data\\DAT_[0-9]+)"));
    int64_t size = 0;
    for (const RT_FILE_ITEM& file : files)
    {
        EXPECT_EQ(std::ssize(ReadFile(exports.GetExportFile(file.guid)->path)), file.size);
        size += file.size;
    }
    // The sum of the listed files must equal the size reported when the export ended as well as
    // the one found after the restart.
    EXPECT_EQ(state.size, size);
    EXPECT_EQ(StateOf(guid).size, size);
}

// The description is UTF-8 of Windows-1252 texts, and one that took them for ISO-8859-1 ("€" as U+0080) still reads as meant.
TEST_F(ExportTest, ADescriptionKeepsWindows1252Names)
{
    // The left text is what goes in and must come back, the right one the bytes expected in the
    // file. The split literals keep "e" and "a" out of the hex escape before them.
    const std::pair<std::string_view, std::string_view> kNames[] = {{"Entrée", "Entr\xC3\xA9"
                                                                               "e"},
                                                                    {"5 € l'œuf…", "5 \xE2\x82\xAC l'\xC5\x93uf\xE2\x80\xA6"},
                                                                    {"Šalon", "\xC5\xA0"
                                                                              "alon"}};
    for (const auto& [name, utf8] : kNames)
    {
        const std::string path = folder.MakeDirectory("named");
        CQVExportation written;
        written.Create(path, {.guid = {1, 1}, .name = std::string(name), .streams = {{kCamera, "video", std::string(name), {}}}});
        ASSERT_EQ(written.Close(), 0);
        // The name is checked both as an attribute and as an element's text, since both are
        // written from it.
        EXPECT_EQ(RunProgram({"xmllint", "--xpath", "concat(/exportation/@name, '|', //name)", path + "/description.xml"}).output,
                  std::string(utf8) + "|" + std::string(utf8) + "\n");
        CQVExportation loaded;
        ASSERT_TRUE(loaded.Load(path));
        EXPECT_EQ(loaded.GetDescription().name, name);
        EXPECT_EQ(loaded.GetDescription().streams.at(0).name, name);
    }

    const std::string old = folder.MakeDirectory("old");
    // C2 80, C2 9C and C2 85 are U+0080, U+009C and U+0085, the bytes that Windows-1252 uses for
    // the euro sign, the ligature and the ellipsis. The letter é is U+00E9 in both character sets
    // and needs no repair.
    WriteFile(old + "/description.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<exportation guid=\"1-1\" name=\"5 \xC2\x80 "
              "l'\xC2\x9Cuf\xC2\x85 \xC3\xA9t\xC3\xA9\"></exportation>\r\n");
    CQVExportation loaded;
    ASSERT_TRUE(loaded.Load(old));
    EXPECT_EQ(loaded.GetDescription().name, "5 € l'œuf… été");
}

// An export that begins on a key frame begins with it; one that begins after a pause of the recording begins with the first key
// frame after its beginning, and brings nothing of before the pause.
TEST_F(ExportTest, AVideoExportBeginsWithTheKeyFrameThatItsFirstPictureNeeds)
{
    auto bubbles = MakeSeries({.count = 40});
    for (size_t index = 20; index < bubbles.size(); ++index) // a pause of a minute after frame 19
        bubbles[index].SetTimes(bubbles[index].GetTime() + 60 * kFileTimePerSecond, bubbles[index].GetLocalTime());
    Record(kCamera, bubbles);
    // `first` is the index of the frame that must open the copy. Beginning on key frame 5 gives 5;
    // one tick after frame 7 goes back to 5; a second before frame 20 falls into the pause and
    // goes forward to 20, although earlier key frames exist.
    const struct
    {
        uint64_t begin;
        size_t first;
    } cases[]{{bubbles[5].GetTime(), 5}, {bubbles[7].GetTime() + 1, 5}, {bubbles[20].GetTime() - kFileTimePerSecond, 20}};
    for (const auto& [begin, first] : cases)
    {
        const auto guid = exports.StartVideoExport(place, "span", begin, bubbles[39].GetTime(), camera);
        ASSERT_EQ(Await(guid).status, ExportStatus::Finished);
        CQVExportation loaded;
        ASSERT_TRUE(loaded.Load(StateOf(guid).path));
        const auto pictures = ReadStore(*loaded.FindStream(kCamera));
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures.front().GetTime(), bubbles[first].GetTime()) << first;
    }
}

// Frames that arrived together are kept just after one another, and the export copies them with the times that the store kept:
// they rise, and the span is found by them.
TEST_F(ExportTest, AVideoExportCopiesTheTimesThatTheStoreKept)
{
    auto bubbles = MakeSeries({.count = 40});
    std::vector<CQVBubble> stored = bubbles;
    // Frames 11 to 13 are recorded with the time of frame 10. The store keeps them 1, 2 and 3
    // ticks after it, and `stored` holds these expected times.
    for (size_t index = 11; index < 14; ++index)
    {
        bubbles[index].SetTimes(bubbles[10].GetTime(), bubbles[10].GetLocalTime());
        stored[index].SetTimes(bubbles[10].GetTime() + (index - 10), bubbles[10].GetLocalTime() + (index - 10));
    }
    Record(kCamera, bubbles);

    // Begins on the kept time of frame 12, two ticks after frame 10; by its recorded time the
    // frame would lie before the span.
    const auto guid = exports.StartVideoExport(place, "kept", stored[12].GetTime(), stored[30].GetTime() - 1, camera);
    ASSERT_EQ(Await(guid).status, ExportStatus::Finished);
    CQVExportation loaded;
    ASSERT_TRUE(loaded.Load(StateOf(guid).path));
    const auto pictures = ReadStore(*loaded.FindStream(kCamera));
    // From the key frame that frame 12 needs, 10, to frame 30, the first at the end or after it.
    EXPECT_EQ(BytesOf(pictures), BytesOf(std::span(stored).subspan(10, 21)));
    // Searches for a neighbour pair whose first time is not smaller than the second; finding none
    // means that the times rise strictly.
    EXPECT_TRUE(std::ranges::adjacent_find(pictures, std::ranges::greater_equal{}, &CQVBubble::GetTime) == pictures.end());
}

// Sound comes in blocks that arrive with their last sample, a quarter of a second long, and ends at the end of the span.
TEST_F(ExportTest, AVideoExportsSoundEndsAtItsEnd)
{
    const auto frames = MakeSeries({.count = 50, .interval = kFileTimePerSecond / 25});
    Record(kCamera, frames);
    constexpr size_t kBlockSamples = 2048; // 256 ms at 8000 Hz
    // 2048 samples at 8000 Hz last 256 ms, or 2,560,000 ticks of 100 ns.
    constexpr uint64_t kBlockTime = kBlockSamples * kFileTimePerSecond / 8000;
    std::vector<CQVBubble> blocks;
    // A block bears the time of its last sample, so the first one, which covers the sound from
    // kClipStart on, arrives one block later. The blocks go on to almost three seconds, well past
    // the end of the export.
    for (uint64_t arrival = kClipStart + kBlockTime; arrival < kClipStart + 3 * kFileTimePerSecond; arrival += kBlockTime)
    {
        CQVBubbleAudio block;
        block.Stamp(kMicrophone, static_cast<int64_t>(arrival));
        // Mu-law mono takes one byte per sample, so the buffer's length in bytes is also its
        // number of samples.
        block.SetAudio(BubbleType::G711MuLaw, {8000, 8, 1}, CQVBuffer(kBlockSamples));
        block.SetTimes(arrival, arrival);
        blocks.push_back(block);
    }
    Record(kMicrophone, blocks);

    const uint64_t end = frames[30].GetTime() - 1; // the copy ends with frame 30, the first at the end or after it
    const std::vector<TExportStream> streams{{kCamera, {}}, {kMicrophone, {}}};
    const auto guid = exports.StartVideoExport(place, "sound", frames[0].GetTime(), end, streams);
    const RT_EXPORT_STATE state = Await(guid);
    ASSERT_EQ(state.status, ExportStatus::Finished);
    CQVExportation loaded;
    ASSERT_TRUE(loaded.Load(state.path));
    const auto pictures = ReadStore(*loaded.FindStream(kCamera));
    const auto sound = ReadStore(*loaded.FindStream(kMicrophone));
    ASSERT_FALSE(pictures.empty());
    ASSERT_FALSE(sound.empty());
    const uint64_t lastFrame = pictures.back().GetTime();
    EXPECT_EQ(lastFrame, frames[30].GetTime());
    // Blocks 0 to 3 end by the end; block 4 runs past it and is cut at it; those after it are left out.
    ASSERT_EQ(sound.size(), 5U);
    const CQVBubbleAudio cut(sound.back());
    // The shortened block bears the end as its time, in keeping with the rule that a block is
    // stamped with its last sample.
    EXPECT_EQ(cut.GetTime(), end);
    const size_t samples = cut.GetSamples().value().size();
    EXPECT_EQ(samples % 8, 0U);
    // Only the part of block 4 before the end remains, rounded down to a multiple of eight
    // samples. With frame 0 at kClipStart, the end is one tick short of 1200 ms and block 4 begins
    // at 1024 ms: 1,759,999 ticks give 1407 samples, rounded down to 1400.
    EXPECT_EQ(samples, (end - (blocks[4].GetTime() - kBlockTime)) * 8000 / kFileTimePerSecond / 8 * 8);
}

TEST_F(ExportTest, ATextExportIsCsv)
{
    CQVBubbleIO door;
    CQVBubbleTicket ticket;
    CQVBubbleLog log;
    CQVBubblePlate plate;
    const auto stamp = [](CQVBubble& bubble) {
        bubble.Stamp({});
        bubble.SetTimes(kClipStart, kClipStart);
    };
    stamp(door);
    // Copied after the stamp, so that it has the same times as `door`; its empty state must show
    // up as X in the export.
    CQVBubbleIO undefined(door);
    undefined.SetIO({});
    // Too large for 32 bits, so a value narrowed on its way to the text would show.
    door.SetIO({TBubbleIO::Kind::Analog, true, -5'000'000'000});
    Record(kDoor, {undefined, door});
    // Goes through pointers because a list of bubbles would hold copies, and the stamps would be
    // lost.
    for (CQVBubble* bubble : std::initializer_list<CQVBubble*>{&ticket, &log, &plate})
        stamp(*bubble);
    ticket.SetText("1 \"tea\";\n2");
    log.SetLog(1, "login");
    plate.SetPlate("AB-123", 90, {});
    Record(kTill, {ticket, log, plate});

    const std::vector<TExportStream> both{{kDoor, {}}, {kTill, {}}};
    const auto guid = exports.StartTextExport(place, kHostileName, kClipStart - 1, kEnd, both);
    // A real CSV reader checks the quoting: the ticket's semicolon and line break must stay inside
    // one field. Lines that begin with # hold the description and are skipped.
    const char* script = "import csv, sys\n"
                         "for r in csv.reader(open(sys.argv[1], newline=''), delimiter=';'):\n"
                         "    if r[0][0] != '#': print(r[0], r[1], ascii(r[2]), sep='|')";
    // Rows of both streams are merged by time. All were recorded with one time, but each store
    // keeps its own a tick apart, so door and till alternate until the door has no more. Double
    // quotes in names and texts come out as single ones.
    EXPECT_EQ(RunProgram({"/usr/bin/python3", "-c", script, Await(guid).path}).output,
              "Door 'A'|18/06/2022 04:26:40|'X'\n"
              "Till|18/06/2022 04:26:40|\"1 'tea';\\n2\"\n"
              "Door 'A'|18/06/2022 04:26:40|'-5000000000'\n"
              "Till|18/06/2022 04:26:40|'login'\n"
              "Till|18/06/2022 04:26:40|'AB-123'\n");

    const RT_EXPORT_STATE single =
        Await(exports.StartTextExport(place, kHostileName, kClipStart - 1, kEnd, std::span(both).first(1)));
    // The name is already taken by the first export, hence the suffix _2. With a single stream the
    // rows have no name column and begin with the time.
    EXPECT_THAT(single.path, testing::EndsWith("d_2.csv"));
    EXPECT_THAT(ReadFile(single.path), testing::HasSubstr("#</exportation>\r\n18/06/2022 04:26:40;\"X\"\r\n"));
    Restart();
    EXPECT_EQ(StateOf(guid).name, kHostileName);
    EXPECT_EQ(StateOf(single.guid).size, std::ssize(ReadFile(single.path)));
}

TEST_F(ExportTest, AnImageIsCaptionedSealedAndNeverOverwritten)
{
    const GraphicsRuntime graphics;
    CQVBitmap picture;
    ASSERT_TRUE(picture.Create(320, 240) && picture.Fill(kColorWhite));
    CQVBubbleBitmap bubble;
    bubble.Stamp(kCamera);
    bubble.SetTimes(kClipStart, kClipStart);
    bubble.SetImage(picture);

    CQVJpeg jpeg;
    std::string path;
    // This name tries to close its element and add a source of its own. Its markup turns into
    // blanks, those in front are dropped, and the file name gets the time of the picture.
    const auto first = exports.StartImageExport("</name><src>1-1", bubble, &jpeg, &path);
    const auto second = exports.StartImageExport("</name><src>1-1", bubble);
    EXPECT_EQ(StateOf(second).name, "name  src 1-1_2022_06_18_04h26m40s_000ms_2");
    EXPECT_TRUE(ReadFile(path) == AsText(jpeg.GetBytes()));
    // The picture was 240 rows high; the caption adds 16.
    EXPECT_EQ(Probe(ReadFile(path), "stream=width,height"), "320,256\n");
    {
        // With files limited to 100 bytes the image cannot be written. The start must fail and
        // leave nothing behind, which the count of two files below confirms; the block ends the
        // limit before anything else is written.
        const FileSizeLimit limit(100);
        EXPECT_FALSE(exports.StartImageExport("full", bubble));
    }
    EXPECT_FALSE(exports.StartImageExport("no picture", NumberedBubble(1)));
    EXPECT_EQ(FindBelow(place, "").size(), 2U);
    EXPECT_EQ(exports.ListExports(root).size(), 2U);

    std::string bytes = ReadFile(path);
    // One changed bit breaks the seal, so after the restart the first image is no longer lent out,
    // while the second one still is.
    bytes[bytes.size() - 10] ^= 1;
    WriteFile(path, bytes);
    Restart();
    EXPECT_FALSE(exports.GetExportFile(*first));
    CQVUserRights user;
    user.SetRight(kCamera, Right::Exportation, true);
    EXPECT_TRUE(exports.CanAccessFile(user, *second));

    // By name, as a client that was given the file's name asks: known only right in the folder.
    const std::string name = fs::path(StateOf(second).path).filename().string();
    CQVUserRights viewer;
    viewer.SetRight(kCamera, Right::LiveRead, true);
    // There are three answers: true, false for a known file that the user may not have, and no
    // value for a name that is not an export's. A name with a path in front counts as unknown,
    // even when it ends in a real one.
    EXPECT_EQ(exports.CanAccessFileNamed(user, name), true);
    EXPECT_EQ(exports.CanAccessFileNamed(viewer, name), false);
    EXPECT_EQ(exports.CanAccessFileNamed(root, name), true);
    EXPECT_EQ(exports.CanAccessFileNamed(user, "other.jpg"), std::nullopt);
    EXPECT_EQ(exports.CanAccessFileNamed(user, "../" + name), std::nullopt);
}

TEST_F(ExportTest, RightsAndDownloadsProtectAnExport)
{
    const std::vector<TExportStream> both{{kCamera, {}}, {kDoor, {}}};
    // The name ".." must not lead out of the export folder.
    const CQVGUID guid = Await(exports.StartVideoExport(place, "..", 1, 2, both)).guid;
    const RT_EXPORT_STATE other = Await(Start(false, place));
    CQVUserRights user;
    user.SetRight(kCamera, Right::Exportation, true);
    // Consultation on the door is not enough: an export of both streams needs the Exportation
    // right on each. The user therefore sees only the text export, which holds the camera alone.
    user.SetRight(kDoor, Right::Consultation, true);
    EXPECT_EQ(exports.ListExports(user).size(), 1U);
    EXPECT_FALSE(exports.CanAccessExport(user, guid));

    // A release without a use must not count below zero. At -1, the next AddFileUse would only
    // bring the count back to 0, and the removal that must be refused would go through.
    exports.ReleaseFileUse(guid);
    exports.AddFileUse(guid);
    EXPECT_FALSE(exports.RemoveExport(guid));
    exports.ReleaseFileUse(guid);
    EXPECT_TRUE(exports.RemoveExport(guid));
    EXPECT_FALSE(exports.RemoveExport(guid));
    EXPECT_EQ(FindBelow(place, ""), std::vector{other.path});
}

// A span with nothing recorded in it, before, between or after the recordings, ends with a status that tells the client so,
// and holds no frame from outside it.
TEST_F(ExportTest, AVideoExportOfASpanWithNothingRecordedSaysSo)
{
    const auto bubbles = MakeSeries({.count = 10});
    Record(kCamera, bubbles);
    const auto later = MakeSeries({.count = 10, .start = bubbles.back().GetTime() + 60 * kFileTimePerSecond});
    Record(kCamera, later);
    const uint64_t second = kFileTimePerSecond;
    // The spans lie before the first recording, inside the minute between the two, after the last
    // one, and, for contrast, from one recorded frame to the next.
    const std::tuple<uint64_t, uint64_t, ExportStatus> cases[] = {
        {kClipStart - 10 * second, kClipStart - 5 * second, ExportStatus::NothingRecorded},
        {bubbles.back().GetTime() + 10 * second, later.front().GetTime() - 10 * second, ExportStatus::NothingRecorded},
        {later.back().GetTime() + second, later.back().GetTime() + 5 * second, ExportStatus::NothingRecorded},
        {bubbles[3].GetTime(), bubbles[4].GetTime(), ExportStatus::Finished},
    };
    for (const auto& [begin, end, status] : cases)
    {
        const RT_EXPORT_STATE state = Await(exports.StartVideoExport(place, "span", begin, end, camera));
        EXPECT_EQ(state.status, status) << begin - kClipStart << " " << end - kClipStart;
        EXPECT_EQ(state.progress, 100);
        // An export that found nothing still counts as complete: it has its description, and its
        // stream can be opened and read as an empty one.
        EXPECT_TRUE(fs::exists(state.path + "description.xml"));
        CQVExportation loaded;
        ASSERT_TRUE(loaded.Load(state.path));
        const auto frames = ReadStore(*loaded.FindStream(kCamera));
        EXPECT_EQ(frames.empty(), status == ExportStatus::NothingRecorded) << frames.size();
    }
}

TEST_F(ExportTest, FailuresAndInterruptionsAreNeverCalledFinished)
{
    Record(kCamera, MakeSeries({.count = 20'000, .payloadSize = 1})); // its copy takes more than six seconds
    // A plain file in place of a folder: nothing can be created below it, so the export must end
    // with WriteFault.
    WriteFile(folder.Path("file"), "");
    for (const bool video : {true, false})
    {
        SCOPED_TRACE(video);
        EXPECT_EQ(Await(Start(video, folder.Path("file/below"))).status, ExportStatus::WriteFault);
        std::optional<CQVGUID> failed;
        {
            // The export writes in the background, so the wait belongs inside this block;
            // otherwise the limit could be gone before the copy reaches it.
            const FileSizeLimit limit(2000);
            failed = Start(video, place);
            EXPECT_EQ(Await(failed).status, ExportStatus::WriteFault);
        }
        const auto interrupted = Start(video, place);
        Restart();
        // The failed export also counts as Interrupted after the restart: on disk, both are merely
        // unfinished.
        for (const auto& guid : {failed, interrupted})
        {
            EXPECT_EQ(StateOf(guid).status, ExportStatus::Interrupted);
            EXPECT_TRUE(exports.RemoveExport(*guid));
        }
        // An export that may still be running can be removed as well, and nothing of it may remain
        // in the folder.
        EXPECT_TRUE(exports.RemoveExport(Start(video, place).value()));
        EXPECT_TRUE(fs::is_empty(place));
    }
}

TEST_F(ExportTest, RefusesBadRequestsAndHostileDescriptions)
{
    EXPECT_FALSE(exports.StartVideoExport(place, "x", 5, 5, camera));
    EXPECT_FALSE(exports.StartVideoExport(place, "", 1, 2, camera));
    EXPECT_FALSE(exports.StartTextExport("", "x", 1, 2, camera));
    EXPECT_FALSE(exports.StartTextExport(place, "x", 1, 2, {}));
    // One more than the 128 streams that an export may have; the descriptions below test the same
    // limit on reading.
    EXPECT_FALSE(exports.StartTextExport(place, "x", 1, 2, std::vector<TExportStream>(129)));
    EXPECT_TRUE(fs::is_empty(place));

    const std::vector<std::string> disks{"/media/usb/"};
    for (const std::string& accepted : {place, std::string("/media/usb"), std::string("/media/usb/\\export")})
        EXPECT_TRUE(exports.AcceptsClientFolder(accepted, disks)) << accepted;
    // The third path shares its first letters with the disk but is a neighbour of it, so comparing
    // prefixes alone would let it in.
    for (const std::string& refused : {place + "/..", std::string("/media/usb/../x"), std::string("/media/usb2"), std::string()})
        EXPECT_FALSE(exports.AcceptsClientFolder(refused, disks)) << refused;

    // Writes a description by hand into a folder of its own below `place`, where the next Restart
    // comes across it.
    const auto describe = [&](const std::string& name, const std::string& type, int count) {
        std::string xml = "<exportation guid=\"1-1\">";
        for (int i = 0; i < count; ++i)
            xml += "<stream guid=\"1-2\" type=\"" + type + "\"></stream>";
        WriteFile(folder.MakeDirectory("export/" + name) + "/description.xml", xml + "</exportation>");
    };
    describe("sound", "video", 128);
    describe("long", "video", 129);
    // The type serves as a folder name within an export; this one would climb out of it.
    describe("up", "../../escaped", 1);
    WriteFile(place + "/foreign.csv", "a;b\r\n");
    WriteFile(place + "/foreign.jpg", MakeImage(false));
    Restart();
    // Only "sound" is listed: "long" has a stream too many, "up" a type that leaves the folder,
    // and the two foreign files carry no export's description.
    EXPECT_EQ(exports.ListExports(root).size(), 1U);
    EXPECT_FALSE(fs::exists(folder.Path("escaped")));

    // One whose description is damaged (empty, cut, no export's XML, unreadable, a seal that no longer holds) is listed as
    // damaged under the name that it has on disk, with one warning and no file to lend out, so that it can be seen and removed;
    // one that is refused, or a file that never was an export, goes on unlisted.
    const std::string sealed = MakeImage(true);
    std::string flipped = sealed;
    flipped[flipped.size() - 10] ^= 1;
    const struct
    {
        std::string path;
        std::optional<std::string> bytes; // a FIFO when there are none
    } damagedCases[] = {
        {"cut/description.xml", "\x1f\x8b binary"},
        {"cut/description.xml", ""},
        {"cut/description.xml", "<exportation guid=\"1-1\"><stream guid=\"7-1\" type=\"video\">"},
        {"cut/description.xml", std::nullopt},
        {"cut.csv", ""},
        {"cut.csv", "#<exportation guid=\"1-1\" name=\"x\" begin=\"1\" end=\"2\">\r\n#<stream guid=\"7-2\" type=\"io\">\r\n"},
        {"cut.csv", "#\x1f\x8b binary\r\n1;2\r\n"},
        {"cut.csv", std::nullopt},
        {"cut.jpg", ""},
        {"cut.jpg", flipped},
        {"cut.jpg", sealed.substr(0, sealed.size() / 2)},
        {"cut.jpg", std::nullopt},
    };
    for (const auto& [path, bytes] : damagedCases)
    {
        SCOPED_TRACE(path + " " + (bytes ? std::to_string(bytes->size()) + " bytes" : "FIFO"));
        // For a path without a slash, find gives npos and substr returns the whole, so name equals
        // path exactly when the export is a single file.
        const std::string name = path.substr(0, path.find('/'));
        const std::string full = folder.Path("export/" + path);
        if (name != path)
            folder.MakeDirectory("export/" + name);
        if (bytes)
            WriteFile(full, *bytes);
        else
            ASSERT_EQ(mkfifo(full.c_str(), 0600), 0);
        // The marker of an export that was still running. A damaged description outweighs it, as
        // the status must be WriteFault and not Interrupted, and removing the export must take the
        // marker along.
        const std::string marker = place + "/." + name + ".running";
        if (!name.ends_with(".jpg"))
            WriteFile(marker, "");

        // Must exist before Restart, which is when the warning is written.
        const test::LogCapture log(LogLevel::Warning);
        Restart();
        const auto states = exports.ListExports(root);
        ASSERT_EQ(states.size(), 2U);
        // The other entry is "sound"; the order of the two is not relied on.
        const RT_EXPORT_STATE& cut = states.at(states[0].name == name ? 0 : 1);
        EXPECT_EQ(cut.name, name);
        EXPECT_EQ(cut.status, ExportStatus::WriteFault);
        EXPECT_EQ(cut.path, place + "/" + name + (name == path ? "" : "/"));
        EXPECT_EQ(exports.ListExportFiles(cut.guid).value().size(), 0U);
        EXPECT_TRUE(log.Contains("export '" + place + "/" + name + "' has a damaged description")) << log.Text();
        EXPECT_EQ(log.Count(place + "/" + name), 1U) << log.Text();
        // The removal also clears the way for the next case, which uses the same name again.
        EXPECT_TRUE(exports.RemoveExport(cut.guid));
        EXPECT_FALSE(fs::exists(fs::symlink_status(place + "/" + name)));
        EXPECT_FALSE(fs::exists(marker));
    }

    // A description that names no stream leaves nothing for a user's rights to check: only an administrator sees it.
    describe("none", "video", 0);
    Restart();
    CQVUserRights user;
    // 1-2 is the stream that describe() writes, so this user sees "sound" but not "none".
    user.SetRight(CQVGUID{1, 2}, Right::Exportation, true);
    EXPECT_EQ(exports.ListExports(root).size(), 2U);
    EXPECT_EQ(exports.ListExports(user).size(), 1U);
}

} // namespace
