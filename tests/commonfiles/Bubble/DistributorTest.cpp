#include "Bubble/QVBubbleFilter.h"
#include "support/Bubbles/Bubbles.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

using Numbers = std::vector<int64_t>;

Numbers ReadAllSynchronized(const CQVBubbleDistributor& ring, CQVRingCursor& cursor)
{
    Numbers numbers;
    for (CQVBubble bubble; ring.ReadNextSynchronized(bubble, cursor);)
        numbers.push_back(bubble.GetTimestamp());
    return numbers;
}

class Distributor : public testing::Test
{
protected:
    // One bubble a letter, numbered on from the last; 'K' is a key frame.
    void Add(std::string_view frames, size_t payloadSize = 4)
    {
        for (const char frame : frames)
            m_ring.Add(test::NumberedBubble(m_added++, frame == 'K', payloadSize));
    }

    Numbers Read(bool synchronized = false)
    {
        Numbers numbers;
        for (CQVBubble bubble; synchronized ? m_ring.ReadNextSynchronized(bubble, m_cursor) : m_ring.ReadNext(bubble, m_cursor);)
            numbers.push_back(bubble.GetTimestamp());
        return numbers;
    }

    Numbers ReadSynchronized() { return Read(true); }

    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    CQVBubbleDistributor m_ring{3, 0};
    CQVRingCursor m_cursor;
    int64_t m_added = 0;
};

TEST_F(Distributor, AnOvertakenReaderLandsOnTheOldestAndKnowsIt)
{
    CQVBubble last;
    EXPECT_FALSE(m_ring.ReadLast(last));
    EXPECT_FALSE(m_ring.HasNext(m_cursor));
    Add("KKKK");
    EXPECT_EQ(Read(), (Numbers{1, 2, 3}));
    EXPECT_FALSE(m_cursor.TakeOvertaken()) << "a late start loses nothing";

    Add("KKKK");
    EXPECT_TRUE(m_ring.HasNext(m_cursor));
    EXPECT_EQ(Read(), (Numbers{5, 6, 7}));
    EXPECT_TRUE(m_cursor.TakeOvertaken());
    EXPECT_FALSE(m_cursor.TakeOvertaken());
    EXPECT_FALSE(m_ring.HasNext(m_cursor));
    ASSERT_TRUE(m_ring.ReadLast(last));
    EXPECT_EQ(last.GetTimestamp(), 7);
}

// A reader that takes all that waits in one call sees the same bubbles, losses and holds as one that reads them one by one.
TEST_F(Distributor, ReadingAllAtOnceGivesWhatReadingOneByOneWould)
{
    CQVRingCursor batchCursor;
    const auto readAll = [&] {
        std::vector<CQVBubble> bubbles;
        const size_t read = m_ring.ReadAll(bubbles, batchCursor);
        EXPECT_EQ(read, bubbles.size());
        Numbers numbers;
        for (const CQVBubble& bubble : bubbles)
            numbers.push_back(bubble.GetTimestamp());
        return numbers;
    };
    Add("KKKK");
    EXPECT_EQ(readAll(), (Numbers{1, 2, 3}));
    EXPECT_EQ(readAll(), Numbers{});
    EXPECT_FALSE(batchCursor.TakeOvertaken());
    Add("KKKK");
    EXPECT_EQ(readAll(), (Numbers{5, 6, 7}));
    EXPECT_TRUE(batchCursor.TakeOvertaken());

    m_ring.Clear();
    m_ring.SetMaxCount(100);
    m_ring.SetMaxAge(1000);
    for (const bool keepsAll : {false, true})
    {
        batchCursor.SetKeepsAll(keepsAll);
        const int64_t first = m_added;
        Add("K");
        EXPECT_EQ(readAll(), Numbers{first});
        Add("KK");
        m_clock.Advance(5s);
        Add("K");
        EXPECT_EQ(readAll(), keepsAll ? (Numbers{first + 1, first + 2, first + 3}) : (Numbers{first + 2, first + 3}));
        EXPECT_EQ(batchCursor.TakeOvertaken(), !keepsAll);
    }
}

TEST_F(Distributor, ABatchTakenOverObeysTheLimitsAsAddsOneByOneWould)
{
    m_ring.SetMaxCount(0);
    m_ring.SetMaxSize(1);
    std::vector<CQVBubble> batch;
    for (int64_t number = 0; number < 4; ++number)
        batch.push_back(test::NumberedBubble(number, true, 600'000));
    m_ring.Add(std::move(batch));
    EXPECT_TRUE(batch.empty()); // NOLINT(bugprone-use-after-move): the ring leaves it empty, with its room
    EXPECT_EQ(Read(), (Numbers{2, 3}));
    m_ring.Clear();
    m_added = 4;
    Add("KK", 600'000);
    EXPECT_EQ(Read(), (Numbers{4, 5})) << "the sizes kept beside the elements left with them";
}

TEST_F(Distributor, ASynchronizedReaderRestartsOnlyOnKeyFrames)
{
    Add("KKp");
    EXPECT_EQ(ReadSynchronized(), (Numbers{1, 2}));
    Add("ppK");
    EXPECT_EQ(ReadSynchronized(), (Numbers{3, 4, 5})) << "its own last bubble is gone, but not the next one";
    EXPECT_FALSE(m_cursor.TakeOvertaken());

    Add("Kppp");
    EXPECT_EQ(ReadSynchronized(), Numbers{});
    EXPECT_TRUE(m_cursor.TakeOvertaken());
    Add("pKK");
    EXPECT_EQ(ReadSynchronized(), (Numbers{11, 12})) << "it was waiting for the first of them";

    m_ring.Clear();
    Add("pKp");
    EXPECT_EQ(ReadSynchronized(), (Numbers{14, 15}));
    EXPECT_FALSE(m_cursor.TakeOvertaken());

    m_cursor = m_ring.GetEndCursor();
    Add("KK");
    EXPECT_EQ(ReadSynchronized(), (Numbers{16, 17}));
}

// A recording whose disk was full for longer than its input holds goes on at the oldest key frame that is left, and a viewer at
// the newest; a reader that comes in starts at the newest in both cases.
TEST_F(Distributor, AnOvertakenReaderThatKeepsAllGoesOnAtTheOldestKeyFrameLeft)
{
    for (const bool keepsAll : {false, true})
    {
        SCOPED_TRACE(keepsAll ? "keeps all" : "plain");
        CQVBubbleDistributor ring(0, 0, 1); // six of these bubbles
        CQVRingCursor cursor;
        CQVRingCursor newcomer;
        cursor.SetKeepsAll(keepsAll);
        newcomer.SetKeepsAll(keepsAll);
        const auto read = [&ring](CQVRingCursor& reader) { return ReadAllSynchronized(ring, reader); };
        std::string_view frames = "KppppppppppKppKp";
        for (size_t number = 0; number < frames.size(); ++number)
        {
            ring.Add(test::NumberedBubble(static_cast<int64_t>(number), frames[number] == 'K', 200'000));
            if (number == 0)
            {
                ASSERT_EQ(read(cursor), Numbers{0});
            }
        }
        ASSERT_EQ(ring.GetCount(), 6);
        EXPECT_EQ(read(cursor), keepsAll ? (Numbers{11, 12, 13, 14, 15}) : (Numbers{14, 15}));
        EXPECT_TRUE(cursor.TakeOvertaken());
        EXPECT_EQ(read(newcomer), (Numbers{14, 15}));
        EXPECT_FALSE(newcomer.TakeOvertaken());
    }
}

// A recording comes into a ring that holds only what is to be kept: it begins at the oldest key frame, also after a clear, and
// keeps that policy through a reset and a copy.
TEST_F(Distributor, AReaderThatStartsAtTheOldestComesInAtTheOldestKeyFrame)
{
    CQVBubbleDistributor ring;
    CQVRingCursor recording;
    recording.SetKeepsAll(true);
    recording.SetStartsAtOldest(true);
    const auto read = [&ring](CQVRingCursor& reader) { return ReadAllSynchronized(ring, reader); };
    const auto add = [&ring](std::string_view frames, int64_t first) {
        for (size_t index = 0; index < frames.size(); ++index)
            ring.Add(test::NumberedBubble(first + static_cast<int64_t>(index), frames[index] == 'K'));
    };
    add("pKpKp", 0);
    EXPECT_EQ(read(recording), (Numbers{1, 2, 3, 4}));
    ring.Clear();
    add("KKK", 5);
    EXPECT_EQ(read(recording), (Numbers{5, 6, 7}));
    recording.Reset();
    CQVRingCursor copy = recording;
    EXPECT_EQ(read(copy), (Numbers{5, 6, 7}));
}

// A ring is cleared when its producer starts again, a camera that reconnects: a recording that had not read all of it yet has
// lost the rest, and must be able to say so. A reader that had read everything, or one that does not keep all, lost nothing.
TEST_F(Distributor, AClearOvertakesAReaderThatKeepsAllAndHadNotReadEverything)
{
    CQVRingCursor behind;
    CQVRingCursor done;
    CQVRingCursor plain;
    behind.SetKeepsAll(true);
    done.SetKeepsAll(true);
    const auto read = [this](CQVRingCursor& cursor, size_t most) {
        Numbers numbers;
        for (CQVBubble bubble; numbers.size() < most && m_ring.ReadNextSynchronized(bubble, cursor);)
            numbers.push_back(bubble.GetTimestamp());
        return numbers;
    };
    Add("Kp");
    ASSERT_EQ(read(behind, 1), Numbers{0});
    ASSERT_EQ(read(done, 2), (Numbers{0, 1}));
    ASSERT_EQ(read(plain, 1), Numbers{0});
    m_ring.Clear();
    Add("Kp");
    for (CQVRingCursor* cursor : {&behind, &done, &plain})
        EXPECT_EQ(read(*cursor, 2), (Numbers{2, 3}));
    EXPECT_TRUE(behind.TakeOvertaken());
    EXPECT_FALSE(done.TakeOvertaken());
    EXPECT_FALSE(plain.TakeOvertaken());

    m_ring.Clear(); // with nothing left unread
    Add("K");
    EXPECT_EQ(read(behind, 1), Numbers{4});
    EXPECT_FALSE(behind.TakeOvertaken());
}

// A camera clears its ring as it connects again, and its thread may come back from the clear long before its recording's does. A
// reader that keeps all and had read everything holds the ring from the first bubble that follows, through any number of
// clears, whether it reads on from the oldest or from the oldest key frame. Past the count it is overtaken, as without a clear.
TEST_F(Distributor, AReaderThatKeepsAllAndHadReadEverythingHoldsTheRingThroughAClear)
{
    CQVBubbleDistributor ring(1000, 1000);
    CQVRingCursor recording;
    CQVRingCursor store;
    recording.SetKeepsAll(true);
    store.SetKeepsAll(true);
    store.SetStartsAtOldest(true);
    CQVBubble bubble;
    ring.Add(test::NumberedBubble(0));
    ASSERT_TRUE(ring.ReadNext(bubble, recording));
    ASSERT_EQ(ReadAllSynchronized(ring, store), Numbers{0});
    ring.Clear();
    ring.Clear();
    ring.Add(test::NumberedBubble(1, false));
    ring.Add(test::NumberedBubble(2));
    m_clock.Advance(5s);
    ring.Add(test::NumberedBubble(3, false));
    ring.Add(test::NumberedBubble(4, false));

    Numbers recorded;
    while (ring.ReadNext(bubble, recording))
        recorded.push_back(bubble.GetTimestamp());
    EXPECT_EQ(recorded, (Numbers{1, 2, 3, 4}));
    EXPECT_EQ(ReadAllSynchronized(ring, store), (Numbers{2, 3, 4}));
    EXPECT_FALSE(recording.TakeOvertaken());
    EXPECT_FALSE(store.TakeOvertaken());
    m_clock.Advance(5s);
    ring.Add(test::NumberedBubble(5, false));
    EXPECT_EQ(ring.GetCount(), 2) << "once they have read it all, nothing is held";

    m_cursor.SetKeepsAll(true);
    Add("K");
    ASSERT_EQ(ReadSynchronized(), Numbers{0});
    m_ring.Clear();
    Add("KKKK");
    EXPECT_EQ(ReadSynchronized(), (Numbers{2, 3, 4}));
    EXPECT_TRUE(m_cursor.TakeOvertaken());
}

TEST_F(Distributor, ACursorMeansNothingToAnotherRing)
{
    CQVBubbleDistributor other;
    other.Add(test::NumberedBubble(0));
    CQVBubble bubble;
    ASSERT_TRUE(other.ReadNext(bubble, m_cursor));
    Add("ppK");
    EXPECT_EQ(ReadSynchronized(), Numbers{2});
}

TEST_F(Distributor, AgeAndSizeLimitsKeepOneOldBubble)
{
    m_ring.SetMaxCount(0);
    m_ring.SetMaxAge(1000);
    Add("KK");
    m_clock.Advance(1000ms);
    Add("K");
    EXPECT_EQ(m_ring.GetCount(), 3);
    m_clock.Advance(1500ms);
    Add("K");
    EXPECT_EQ(Read(), (Numbers{2, 3}));

    m_ring.Clear();
    m_ring.SetMaxSize(1);
    Add("KKKK", 600'000);
    EXPECT_EQ(Read(), (Numbers{6, 7}));
}

TEST_F(Distributor, AFullRingAppliesItsLimitsOnceATurn)
{
    m_ring.SetMaxAge(1000);
    Add("KKKK");
    m_clock.Advance(5s);
    Add("K");
    m_clock.Advance(5s);
    Add("K");
    EXPECT_EQ(m_ring.GetCount(), 3);
    Add("K");
    EXPECT_EQ(Read(), (Numbers{5, 6}));

    m_ring.SetMaxSize(1);
    Add("KKKK", 600'000);
    EXPECT_EQ(m_ring.GetCount(), 3);
    Add("K");
    EXPECT_EQ(Read(), (Numbers{10, 11}));
}

// The hold-up that a starved recording thread meets: the reader was two behind when its thread stopped, and the producer's
// thread comes back first. Any reader keeps the ring for all while one that keeps all holds it.
TEST_F(Distributor, AReaderThatKeepsAllHoldsBackTheAgeLimit)
{
    for (const bool keepsAll : {false, true})
    {
        SCOPED_TRACE(keepsAll ? "keeps all" : "plain");
        CQVBubbleDistributor ring(1000, 1000);
        CQVRingCursor starved;
        CQVRingCursor live;
        starved.SetKeepsAll(keepsAll);
        CQVBubble bubble;
        for (int64_t number = 0; number < 3; ++number)
            ring.Add(test::NumberedBubble(number));
        ASSERT_TRUE(ring.ReadNext(bubble, starved));
        m_clock.Advance(5s);
        for (int64_t number = 3; number < 6; ++number)
            ring.Add(test::NumberedBubble(number));

        const Numbers expected = keepsAll ? Numbers{1, 2, 3, 4, 5} : Numbers{3, 4, 5};
        for (CQVRingCursor* cursor : {&starved, &live})
        {
            Numbers read;
            while (ring.ReadNext(bubble, *cursor))
                read.push_back(bubble.GetTimestamp());
            EXPECT_EQ(read, expected);
        }
        EXPECT_EQ(starved.TakeOvertaken(), !keepsAll);

        m_clock.Advance(5s);
        ring.Add(test::NumberedBubble(6));
        EXPECT_EQ(ring.GetCount(), 2) << "a reader that has caught up holds nothing";
    }
}

// The oldest of several holds counts, whether its reader came in behind another one or the reader behind it lets go.
TEST_F(Distributor, TheOldestOfSeveralHoldsCounts)
{
    m_ring.SetMaxSize(1);
    CQVRingCursor ahead;
    CQVRingCursor behind;
    ahead.SetKeepsAll(true);
    behind.SetKeepsAll(true);
    const auto read = [this](CQVRingCursor& cursor, size_t most = SIZE_MAX) {
        Numbers numbers;
        for (CQVBubble bubble; numbers.size() < most && m_ring.ReadNext(bubble, cursor);)
            numbers.push_back(bubble.GetTimestamp());
        return numbers;
    };
    Add("KKK");
    EXPECT_EQ(read(ahead), (Numbers{0, 1, 2}));
    Add("KKK");
    EXPECT_EQ(read(ahead), (Numbers{3, 4, 5}));
    Add("K");
    EXPECT_EQ(m_ring.GetCount(), 3) << "the count applies to what was read";

    EXPECT_EQ(read(behind, 1), Numbers{4});
    Add("KK");
    EXPECT_EQ(read(behind), (Numbers{5, 6, 7, 8}));
    EXPECT_FALSE(behind.TakeOvertaken());

    behind.LetGo();
    Add("K");
    EXPECT_EQ(m_ring.GetCount(), 4) << "the reader ahead still holds from 6 on";
    ahead.LetGo();
    Add("K");
    EXPECT_EQ(m_ring.GetCount(), 3);
}

TEST_F(Distributor, AHoldEndsAtTheCountAndSizeLimitsAndWithItsCursor)
{
    m_ring.SetMaxAge(1000);
    m_cursor.SetKeepsAll(true);
    Add("K");
    EXPECT_EQ(Read(), Numbers{0});
    m_clock.Advance(5s);
    Add("KKKK");
    EXPECT_EQ(Read(), (Numbers{2, 3, 4}));
    EXPECT_TRUE(m_cursor.TakeOvertaken()) << "the count still bounds the ring";

    m_ring.SetMaxCount(0);
    m_ring.SetMaxSize(1);
    Add("KK", 300'000);
    m_clock.Advance(5s);
    Add("KKK", 300'000);
    EXPECT_EQ(Read(), (Numbers{6, 7, 8, 9}));
    EXPECT_TRUE(m_cursor.TakeOvertaken()) << "and so does the size";

    Add("KK");
    CQVBubble bubble;
    ASSERT_TRUE(m_ring.ReadNext(bubble, m_cursor));
    const CQVRingCursor copy = m_cursor;
    m_cursor.LetGo();
    m_clock.Advance(5s);
    Add("KK");
    EXPECT_EQ(Read(), (Numbers{12, 13}));
    EXPECT_TRUE(m_cursor.TakeOvertaken()) << "neither a copy nor a cursor that let go holds the ring";

    CQVBubbleDistributor unbounded(0, 1000);
    CQVRingCursor keeper;
    keeper.SetKeepsAll(true);
    unbounded.Add(test::NumberedBubble(0));
    ASSERT_TRUE(unbounded.ReadNext(bubble, keeper));
    unbounded.Add(test::NumberedBubble(1));
    unbounded.Add(test::NumberedBubble(2));
    m_clock.Advance(5s);
    unbounded.Add(test::NumberedBubble(3));
    EXPECT_EQ(unbounded.GetCount(), 2) << "a ring bounded by age alone ignores holds";
}

// A log's ring keeps 25 lines, and its store may wait for the disk while a burst comes.
TEST_F(Distributor, InARingWithASizeLimitAHoldKeepsPastTheCount)
{
    m_ring.SetMaxSize(1);
    m_cursor.SetKeepsAll(true);
    CQVRingCursor plain;
    Add("K");
    EXPECT_EQ(Read(), Numbers{0});
    Add("KKKKK");
    EXPECT_EQ(Read(), (Numbers{1, 2, 3, 4, 5}));
    EXPECT_FALSE(m_cursor.TakeOvertaken());
    Add("K");
    EXPECT_EQ(m_ring.GetCount(), 3) << "once read, the count applies again";
    CQVBubble bubble;
    ASSERT_TRUE(m_ring.ReadNext(bubble, plain));
    EXPECT_EQ(bubble.GetTimestamp(), 4);

    EXPECT_EQ(Read(), Numbers{6});
    Add("KKKKK", 300'000);
    EXPECT_EQ(Read(), (Numbers{8, 9, 10, 11}));
    EXPECT_TRUE(m_cursor.TakeOvertaken()) << "the size still bounds the ring";
}

TEST_F(Distributor, ALossUpstreamReachesTheReadersThatWereThere)
{
    Add("K");
    EXPECT_EQ(Read(), Numbers{0});
    m_ring.NoteLossUpstream();
    Add("K");
    EXPECT_EQ(Read(), Numbers{1});
    EXPECT_TRUE(m_cursor.TakeOvertaken());
    CQVRingCursor late;
    CQVBubble bubble;
    EXPECT_TRUE(m_ring.ReadNext(bubble, late));
    EXPECT_FALSE(late.TakeOvertaken());
}

TEST_F(Distributor, ASuspendedRingIgnoresAddsAndClears)
{
    Add("K");
    m_ring.SetSuspended(true);
    Add("K");
    m_ring.Clear();
    m_ring.SetSuspended(false);
    Add("K");
    EXPECT_EQ(Read(), (Numbers{0, 2}));
}

// A ring that keeps its past, as a camera's sound does for a re-stream that begins at an instant which came well before its
// newest block: every reader but one that goes back sees what a ring without it would show, and one that goes back reads on
// through the past, however far behind the newest element it stays, until it is older than the age and the past together; then
// it is a reader like any other.
TEST_F(Distributor, ThePastIsWithinReachOfAReaderThatGoesBackAndOfNoOther)
{
    CQVBubbleDistributor plain(1000, 1000);
    CQVBubbleDistributor keeping(1000, 1000);
    keeping.SetMaxPast(2000);
    CQVRingCursor behind[2], fallsBehind[2];
    const auto addNumbers = [&](int64_t from, int64_t to) { // one every 100 ms
        for (int64_t number = from; number < to; ++number, m_clock.Advance(100ms))
            for (CQVBubbleDistributor* ring : {&plain, &keeping})
                ring->Add(test::NumberedBubble(number, number % 10 == 0));
    };
    const auto read = [](const CQVBubbleDistributor& ring, CQVRingCursor& cursor, bool synchronized = false) {
        Numbers numbers;
        for (CQVBubble bubble; synchronized ? ring.ReadNextSynchronized(bubble, cursor) : ring.ReadNext(bubble, cursor);)
            numbers.push_back(bubble.GetTimestamp());
        return numbers;
    };
    const auto goBackTo = [&read](const CQVBubbleDistributor& ring, int64_t number) {
        CQVRingCursor cursor;
        ring.MoveBackTo(cursor, [number](const CQVBubble& bubble) { return bubble.GetTimestamp() <= number; });
        std::pair<Numbers, bool> seen{read(ring, cursor), false};
        seen.second = cursor.TakeOvertaken();
        return seen;
    };
    const auto range = [](int64_t from, int64_t to) {
        Numbers numbers;
        for (int64_t number = from; number < to; ++number)
            numbers.push_back(number);
        return numbers;
    };

    addNumbers(0, 1);
    for (size_t at = 0; at < 2; ++at)
        ASSERT_EQ(read(at == 0 ? plain : keeping, behind[at]), Numbers{0});
    addNumbers(1, 40); // the last at 3.9 s
    EXPECT_EQ(keeping.GetCount(), plain.GetCount());
    for (size_t at = 0; at < 2; ++at)
    {
        const CQVBubbleDistributor& ring = at == 0 ? plain : keeping;
        SCOPED_TRACE(at == 0 ? "without a past" : "with a past");
        CQVRingCursor newcomer, synchronized;
        EXPECT_EQ(read(ring, newcomer), range(29, 40)) << "a new reader begins at the oldest within the age";
        EXPECT_EQ(read(ring, synchronized, true), range(30, 40)) << "and a synchronized one at the newest key frame";
        EXPECT_EQ(read(ring, behind[at]), range(29, 40));
        EXPECT_TRUE(behind[at].TakeOvertaken());
        for (const bool pastToo : {false, true})
        {
            Numbers newest;
            ring.VisitNewest(
                100,
                [&newest](const CQVBubble& bubble, int64_t) {
                    newest.push_back(bubble.GetTimestamp());
                    return true;
                },
                pastToo);
            std::ranges::reverse(newest);
            EXPECT_EQ(newest, pastToo && at == 1 ? range(9, 40) : range(29, 40)) << pastToo;
        }
    }

    // Within the age, both rings give the same; beyond it, only the past has what came from 3 s before the newest on.
    EXPECT_EQ(goBackTo(plain, 33), goBackTo(keeping, 33));
    EXPECT_EQ(goBackTo(plain, 15), std::pair(range(29, 40), false));
    EXPECT_EQ(goBackTo(keeping, 15), std::pair(range(15, 40), false));
    EXPECT_EQ(goBackTo(keeping, 3), std::pair(range(9, 40), false)) << "before all: the oldest of the past";

    // One that went back and caught up reads on from the past when it falls behind again; one that the past dropped lands within
    // the age, and is a reader like any other from there.
    CQVRingCursor caughtUp, leftBehind;
    keeping.MoveBackTo(caughtUp, [](const CQVBubble& bubble) { return bubble.GetTimestamp() <= 20; });
    keeping.MoveBackTo(leftBehind, [](const CQVBubble& bubble) { return bubble.GetTimestamp() <= 20; });
    EXPECT_EQ(read(keeping, caughtUp), range(20, 40));
    addNumbers(40, 45);
    CQVBubble bubble;
    ASSERT_TRUE(keeping.ReadNext(bubble, leftBehind));
    EXPECT_EQ(bubble.GetTimestamp(), 20) << "still in the past";
    addNumbers(45, 70);
    EXPECT_EQ(read(keeping, leftBehind), range(59, 70));
    EXPECT_TRUE(leftBehind.TakeOvertaken());
    EXPECT_EQ(read(keeping, caughtUp), range(40, 70));
    EXPECT_FALSE(caughtUp.TakeOvertaken());
    addNumbers(70, 85);
    EXPECT_EQ(read(keeping, leftBehind), range(74, 85));
    EXPECT_TRUE(leftBehind.TakeOvertaken());

    keeping.Clear();
    addNumbers(85, 86);
    EXPECT_EQ(goBackTo(keeping, 0), std::pair(Numbers{85}, false)) << "a clear leaves no past";
}

// The past is bounded by the ring's count and size as much again, whatever its age allows. A ring checks its size before it adds,
// and its past after.
TEST_F(Distributor, ThePastKeepsNoMoreThanTheRingsCountAndSize)
{
    const auto oldestWithinReach = [](const CQVBubbleDistributor& ring) {
        CQVRingCursor cursor;
        ring.MoveBackTo(cursor, [](const CQVBubble&) { return false; });
        CQVBubble bubble;
        return ring.ReadNext(bubble, cursor) ? bubble.GetTimestamp() : -1;
    };
    CQVBubbleDistributor counted(5, 0);
    CQVBubbleDistributor sized(0, 0, 1); // five of these bubbles, and a sixth that is added
    for (CQVBubbleDistributor* ring : {&counted, &sized})
    {
        ring->SetMaxPast(60'000);
        for (int64_t number = 0; number < 20; ++number)
            ring->Add(test::NumberedBubble(number, true, 200'000));
    }
    EXPECT_EQ(counted.GetCount(), 5);
    EXPECT_EQ(oldestWithinReach(counted), 10);
    EXPECT_EQ(sized.GetCount(), 6);
    EXPECT_EQ(oldestWithinReach(sized), 9);
}

TEST(DistributorThreads, ReadersOfAnySpeedSeeWholeBubblesAndResumeOnKeyFrames)
{
    constexpr int64_t kLast = 20'000;
    constexpr int64_t kKeyInterval = 5;
    CQVBubbleDistributor ring(25, 0);
    const auto reader = [&](int yields, bool keepsAll) {
        CQVRingCursor cursor;
        cursor.SetKeepsAll(keepsAll); // the count still overtakes it
        CQVBubble bubble;
        for (int64_t expected = -1; expected <= kLast;)
        {
            ASSERT_TRUE(ring.WaitForNext(cursor, 60'000));
            if (!ring.ReadNextSynchronized(bubble, cursor))
                continue;
            const int64_t number = bubble.GetTimestamp();
            const bool overtaken = cursor.TakeOvertaken();
            ASSERT_TRUE(number == expected || (number > expected && bubble.IsKeyFrame() && (overtaken || expected < 0)));
            ASSERT_EQ(bubble.GetPayload()[0], static_cast<uint8_t>(number));
            expected = number + 1;
            for (int turn = 0; turn < yields; ++turn)
                std::this_thread::yield();
        }
    };
    std::jthread fast(reader, 0, false);
    std::jthread slow(reader, 20, true);
    std::jthread late;
    for (int64_t number = 0; number <= kLast; ++number)
    {
        ring.Add(test::NumberedBubble(number, number % kKeyInterval == 0));
        if (number == kLast / 2)
            late = std::jthread(reader, 0, false);
    }
}

class RelayFilter : public CQVBubbleFilter
{
public:
    RelayFilter() : m_output(AddOutput(0, 0))
    {
        AddInput();
        GetThread().SetIdleTimeout(platform::kWaitForever); // only a real wake-up makes it step
    }

    bool ThreadStep() override
    {
        CQVBubble bubble;
        const DistributorPtr input = GetInput(0);
        if (!input || !input->ReadNext(bubble, m_cursor))
            return false;
        m_output.Add(bubble);
        return true;
    }

    int exits = 0;

private:
    void ThreadExit() override { ++exits; }

    CQVBubbleDistributor& m_output;
    CQVRingCursor m_cursor;
};

TEST(BubbleFilter, SleepsOnWhicheverInputItHasAndRestartsEmpty)
{
    RelayFilter filter;
    filter.Stop();
    filter.SetInput(1, std::make_shared<CQVBubbleDistributor>());
    EXPECT_FALSE(filter.GetInput(0) || filter.GetOutput(-1) || filter.GetOutput(1));
    ASSERT_TRUE(filter.Start());

    const DistributorPtr output = filter.GetOutput(0);
    for (int count = 1; count <= 20; ++count)
    {
        if (count % 5 == 1)
            filter.SetInput(0, std::make_shared<CQVBubbleDistributor>());
        filter.GetInput(0)->Add(test::NumberedBubble(count));
        ASSERT_TRUE(test::WaitUntil([&] { return output->GetCount() == count; }));
    }
    EXPECT_TRUE(filter.Start());
    EXPECT_EQ(output->GetCount(), 20);

    filter.Stop();
    EXPECT_EQ(filter.exits, 1);
    EXPECT_TRUE(filter.Start());
    EXPECT_EQ(output->GetCount(), 0);
    filter.Stop();
}

// Says whether its own Stop ran, and whether the filter was still started when its destructor began.
class StopWitness final : public RelayFilter
{
public:
    explicit StopWitness(std::vector<std::string>& events) : m_events(events) {}
    ~StopWitness() override { m_events.emplace_back(IsStarted() ? "destroyed while started" : "destroyed"); }

    void Stop() override
    {
        m_events.emplace_back("stop");
        RelayFilter::Stop();
    }

private:
    std::vector<std::string>& m_events;
};

TEST(BubbleFilter, IsStoppedByItsOwnStopBeforeItsDestructorsRunWhenItsLastOwnerLetsGo)
{
    std::vector<std::string> events;
    const std::vector<std::string> expected{"stop", "destroyed"};
    auto owned = std::make_unique<StopWitness>(events);
    ASSERT_TRUE(owned->Start());
    owned.reset();
    EXPECT_EQ(events, expected);

    events.clear();
    std::shared_ptr<CQVBubbleFilter> shared = std::make_unique<StopWitness>(events);
    ASSERT_TRUE(shared->Start());
    std::shared_ptr<CQVBubbleFilter> last = shared;
    shared.reset();
    EXPECT_TRUE(events.empty());
    last.reset();
    EXPECT_EQ(events, expected);
}

TEST(BubbleFilterDeathTest, ADebugBuildEndsTheProcessOnAStartedFilterThatItsOwnerDestroys)
{
#ifdef NDEBUG
    GTEST_SKIP() << "a release build does not check";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            RelayFilter filter;
            filter.Start();
        },
        "filter 'CQVBubbleFilter' destroyed while started: delete or its owner stops it first");
#endif
}

} // namespace
