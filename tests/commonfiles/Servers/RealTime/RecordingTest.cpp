#include "RealTimeRig.h"

#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/Typed/QVBubbleOSD.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Servers/RealTime/Commands/RecordSearch.h"
#include "Servers/RealTime/Fluxes/FileFlux.h"
#include "Ticket/QVTicketCaisse.h"
#include "Video/Graphics/GraphicsRuntime.h"
#include "Video/QVBitmap.h"
#include "Video/QVJpeg.h"
#include "platform/Clock.h"

#include <thread>

using testing::ElementsAre;
using testing::Pair;

namespace
{

using Recordings = RealTime;

CQVBubble Ticket(int milliseconds, std::string_view text)
{
    return MakeBubble<CQVBubbleTicket>(milliseconds, [&](auto& bubble) { bubble.SetText(text); });
}

CQVBubble Plate(int milliseconds, std::string_view text)
{
    return MakeBubble<CQVBubblePlate>(milliseconds, [&](auto& bubble) { bubble.SetPlate(text, 100, {}); });
}

// A record of the motion index, all of one grey.
int MillisecondsOf(uint64_t time)
{
    return static_cast<int>(FileTimeToMilliseconds(time - At(0)));
}

std::vector<int> TimesOf(const Reply& reply)
{
    std::vector<int> times;
    for (const CQVBubble& bubble : reply.Series())
        times.push_back(MillisecondsOf(bubble.GetTime()));
    return times;
}

std::vector<std::pair<int, int64_t>> PointsOf(const Reply& graph)
{
    ByteReader reader(graph.data);
    reader.Skip(2 * sizeof(uint64_t));
    std::vector<std::pair<int, int64_t>> points(reader.U32());
    for (auto& point : points)
        point = {MillisecondsOf(reader.U64()), reader.I64()};
    return points;
}

TEST_F(Recordings, NavigationGivesABubbleWithThoseThatLeadToIt)
{
    const std::vector<CQVBubble> bubbles = test::MakeSeries({.count = 12});
    const CQVGUID guid = Record(bubbles);
    const auto ann = LogIn();
    const Reply atDate = ann->Call(GetDate, guid, At(7500), 0);
    ASSERT_THAT(TimesOf(atDate), ElementsAre(5000, 6000, 7000));
    EXPECT_FALSE(atDate.Series()[1].IsFlag(realtime::kPresentBit));
    EXPECT_TRUE(atDate.Series()[2].IsFlag(realtime::kPresentBit));
    EXPECT_THAT(TimesOf(ann->Call(GetDate, guid, At(4500), 0, 1)), ElementsAre(5000));
    EXPECT_THAT(TimesOf(ann->Call(GetReference, guid, At(6500), 1, 0)), ElementsAre(10000));
    EXPECT_THAT(TimesOf(ann->Call(GetNext, guid, bubbles[5].GetBubbleGUID(), 0)), ElementsAre(5000, 6000));
    EXPECT_THAT(TimesOf(ann->Call(GetPrev, guid, bubbles[2].GetBubbleGUID(), 0)), ElementsAre(0, 1000));
    EXPECT_EQ(ann->Call(GetDate, guid, At(0), 0).status, Status::NothingThere);
    EXPECT_EQ(ann->Call(GetDate, guid, At(7500)).status, Status::NoImage);
    EXPECT_EQ(app.CountAudits(AuditEvent::UserReadData), 5U);
}

TEST_F(Recordings, SynchronisedPlaybackSendsEachBubbleOnceAndCrossesGaps)
{
    constexpr int kHourMs = 3'600'000;
    const std::vector main{Ticket(0, "a"), Ticket(300, "b"), Ticket(kHourMs, "c"), Ticket(kHourMs + 50, "d")};
    const CQVGUID guid = Record(main);
    const CQVGUID shorter = Record({Ticket(100, "x"), Ticket(200, "y")});
    const CQVGUID empty = Record({});
    const auto ann = LogIn();
    const auto begun = std::chrono::steady_clock::now();
    const auto data = Attach(*ann, ann->Call(StartRecordedStreamSync, guid, 2, empty, shorter, main[0].GetBubbleGUID()));
    std::map<int32_t, std::string> texts;
    for (int count = 0; count < 6; ++count)
    {
        const std::string text = CQVBubbleTicket(data->Receive()).GetText().value_or("?");
        texts[data->channel - Client::kChannel] += text;
    }
    EXPECT_THAT(texts, ElementsAre(Pair(0, "abcd"), Pair(2, "xy")));
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(340));
    EXPECT_EQ(app.CountAudits(AuditEvent::UserStartStream), 2U);
}

TEST_F(Recordings, SearchesAndGraphsOfTextsAndPoints)
{
    CQVTicketCaisse till;
    const auto state = [](int milliseconds, TBubbleIO io) {
        return MakeBubble<CQVBubbleIO>(milliseconds, [&](auto& bubble) { bubble.SetIO(io); });
    };
    using enum TBubbleIO::Kind;
    CQVInputLogic point;
    const CQVGUID tickets =
        Record({Ticket(10, "CAFÉ"), Ticket(20, "thé"), Ticket(30, "café")}, Register(CollectorKind::Till, &till));
    const CQVGUID plates = Record({Plate(10, "AB123"), Plate(20, "ab456")}, Register(CollectorKind::PlateReader, &till));
    const CQVGUID states =
        Record({state(10, {Logic, true, 9}), state(20, {}), state(30, {Analog, true, -5}), state(40, {Analog})},
               Register(CollectorKind::Point, &point));
    const auto ann = LogIn();
    for (const auto command : {GetDateWithString, GetReferenceWithMask})
    {
        EXPECT_THAT(TimesOf(ann->Call(command, tickets, At(10), 1, "CAFÉ")), ElementsAre(30));
        EXPECT_THAT(TimesOf(ann->Call(command, tickets, At(30), -1, "café")), ElementsAre(10));
        EXPECT_EQ(ann->Call(command, tickets, At(0), 1, "milk").status, Status::NothingThere);
    }
    EXPECT_EQ(ann->Call(GetReferenceWithMask, tickets, At(15), 0, "milk").status, Status::NothingThere);

    const auto graph = [&](CQVGUID guid, int end, std::string_view text) {
        return PointsOf(ann->Call(GetGraphEvents, guid, At(0), At(end), 0, text));
    };
    EXPECT_THAT(graph(tickets, 99, "café"), ElementsAre(Pair(10, 1), Pair(30, 1)));
    EXPECT_THAT(graph(tickets, 25, ""), ElementsAre(Pair(10, 1), Pair(20, 1)));
    EXPECT_THAT(graph(plates, 99, "ab"), ElementsAre(Pair(20, 1)));
    EXPECT_THAT(graph(states, 99, ""), ElementsAre(Pair(10, 1), Pair(20, 255), Pair(30, -5), Pair(40, 0xFFFFFFFF)));
}

TEST_F(Recordings, MotionIsMeasuredWithinRunsOnly)
{
    const CQVGUID camera = Record(test::MakeSeries({.keyInterval = 1}));
    CQVBubbleFilterAnalyseDetection detection;
    detection.SetGUID(CQVObject::NewGUID());
    detection.SetStream(camera);
    Record({Thumbnail(1500, true, 0), Thumbnail(2500, false, 10), Thumbnail(5500, true, 120), Thumbnail(6500, false, 70)},
           Register(CollectorKind::MotionDetection, &detection, detection.GetGUID()));
    const auto ann = LogIn();
    EXPECT_THAT(PointsOf(ann->Call(GetGraphEvents, camera, At(0), At(9000), FullMask())),
                ElementsAre(Pair(2500, 10), Pair(6500, 50)));
    EXPECT_EQ(ann->Call(GetGraphEvents, camera, At(0), At(9000), 0).status, Status::NothingThere);
    EXPECT_THAT(TimesOf(ann->Call(GetNextEvent, camera, At(0), FullMask(), 256 + 10, 0)), ElementsAre(7000));
    EXPECT_THAT(TimesOf(ann->Call(GetPrevEvent, camera, At(9000), FullMask(), 10, 0)), ElementsAre(5000));
    EXPECT_EQ(ann->Call(GetNextEvent, camera, At(0), FullMask(), 50, 0).status, Status::NothingThere);
}

TEST_F(Recordings, ASearchThatRunsOutOfTimeMissesNothingWhenRepeated)
{
    std::vector<CQVBubble> records;
    for (int second = 1; second < 40; ++second)
        records.push_back(Thumbnail(second * 1000, false, second <= 20 ? 'a' : 'z'));
    const StorePtr store = stores.FindStore(Record(records));
    server.Stop();
    stores.Stop();
    CQVMask mask;
    mask.Reset(true);

    platform::TestClock clock;
    const std::jthread racingClock([&](const std::stop_token& stop) {
        while (!stop.stop_requested())
            clock.Advance(std::chrono::seconds(3));
    });
    const auto expectMatch = [](int matchMs, uint64_t from, const auto& search) {
        int interruptions = 0;
        EXPECT_TRUE(test::WaitUntil([&] {
            realtime::TSearchResult result = search(from);
            for (; result.status == Status::OutOfTime; ++interruptions)
                result = search(result.resumeDate);
            EXPECT_EQ(result.bubble.GetTime(), At(matchMs));
            return interruptions > 20;
        }));
    };
    expectMatch(21'000, At(0), [&](uint64_t date) { return realtime::FindText(*store, date, 1, "zzz"); });
    expectMatch(20'000, At(99'000), [&](uint64_t date) { return realtime::FindText(*store, date, -1, "aaa"); });
    expectMatch(21'000, At(0), [&](uint64_t date) { return realtime::FindActivity(*store, date, 1, mask, 5); });
    expectMatch(20'000, At(99'000), [&](uint64_t date) { return realtime::FindActivity(*store, date, -1, mask, 5); });
}

TEST_F(Recordings, AFileOfExactlyOnePieceEndsWithAnEmptyOne)
{
    constexpr size_t kPiece = 2 << 20;
    test::WriteFile(folder.Path("a"), std::string(kPiece, 'x'));
    realtime::FileFlux flux("ann", exports, {{}, "a", kPiece, folder.Path("a")});
    std::vector<size_t> lengths;
    while (flux.SendStep([&](int32_t, const CQVBubble& piece) { lengths.push_back(piece.GetLength()); }))
        continue;
    EXPECT_THAT(lengths, ElementsAre(17, 8 + kPiece, 8, 4));
}

TEST_F(Recordings, AnExportedImageShowsItsLayers)
{
    const GraphicsRuntime graphics;
    const std::vector<CQVBubble> clip = test::ClipBubbles({.source = "color=c=0x404040"}, At(1000));
    const CQVGUID camera = Record(clip, Register(CollectorKind::Video, nullptr));
    const CQVGUID tickets = Record({Ticket(10, "WWWWWWWW\n")});
    const CQVGUID plates = Record({Plate(10, "AB123")});
    CQVGraphPrimitive line;
    line.SetLine(0.2F, -0.5F, 0.8F, -0.5F, "ffffffff", "Solid", 4);
    line.SetFrame({-1, -1, 1, 1});
    const CQVGUID drawings = Record({MakeBubble<CQVBubbleOSD>(10, [&](auto& bubble) { bubble.SetPrimitives({&line, 1}); })});
    const CQVGUID forbidden = Record({Plate(10, "AB123")});
    users.FindByName("ann")->SetRight(forbidden, Right::Exportation, false);
    const auto ann = LogIn();

    // Which corners have something bright in them: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
    const auto brightCorners = [&](CollectorKind kind, CQVGUID source, int32_t size, int32_t format) {
        const CQVBuffer style = Pack("Arial", size, format);
        const Reply reply = ann->Call(ExportImage, camera, clip[13].GetBubbleGUID(), 1, static_cast<int32_t>(kind), source,
                                      static_cast<int32_t>(style.GetSize()), style);
        CQVJpeg jpeg;
        CQVBitmap image;
        if (!jpeg.Load(reply.data.GetSpan(sizeof(uint32_t))) || !jpeg.Decode(image))
            return -1;
        int corners = 0;
        for (int y = 0; y < 232; ++y)
            for (int x = 0; x < 320; ++x)
                corners |= (image.GetRow(y)[x * 3] > 200) << (x / 160 + y / 120 * 2);
        return corners;
    };
    EXPECT_EQ(brightCorners(CollectorKind::Till, tickets, 0, 0), 1);
    EXPECT_EQ(brightCorners(CollectorKind::Till, tickets, 18, 8), 4);
    EXPECT_EQ(brightCorners(CollectorKind::PlateReader, plates, 0, 10), 8);
    EXPECT_EQ(brightCorners(CollectorKind::PlateReader, plates, -1, 5), 15);
    EXPECT_EQ(brightCorners(CollectorKind::EventAnalytics, drawings, 0, 0), 2);
    EXPECT_EQ(brightCorners(CollectorKind::PlateReader, forbidden, 0, 0), 0);
    EXPECT_EQ(ann->Call(ExportImage, tickets, test::ReadStore(*stores.FindStore(tickets))[0].GetBubbleGUID()).status,
              Status::NoImage);
    EXPECT_EQ(app.CountAudits(AuditEvent::UserExportImage), 6U);
}

} // namespace
