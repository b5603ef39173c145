#include "Bubble/Typed/QVBubbleAudio.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "Network/Protocols/RTP/Server/QVRTSPServer.h"
#include "Periphs/Audio/QVAudioBasic.h"
#include "Servers/RealTime/Rtsp/QVRTSPBubbleWrapper.h"
#include "Servers/RealTime/Rtsp/SdpBuilder.h"
#include "Site/QVUserRights.h"
#include "System/Encoding.h"
#include "System/QVTime.h"
#include "support/Bitmaps.h"
#include "support/Bubbles/Bubbles.h"
#include "support/Places.h"

#include <gmock/gmock.h>

namespace
{

template <class Video>
CQVBubble Configured(std::string_view hexConfig)
{
    Video bubble;
    bubble.SetFrame(HexDecode(hexConfig), HexDecode("0000016588"));
    return bubble;
}

CQVBubble Audio(BubbleType type, int32_t rate, int32_t bits)
{
    CQVBubbleAudio bubble;
    bubble.SetAudio(type, {rate, bits, 1}, AsBytes("abcd"));
    return bubble;
}

// The user "ann", password "secret", who may view the camera.
CQVUserRights& AddViewer(CQVListUserRights& users, CQVGUID camera)
{
    CQVUserRights& ann = *users.AddNew();
    ann.SetName("ann");
    ann.SetPassword("secret");
    ann.SetRight(camera, Right::LiveRead, true);
    return ann;
}

TEST(SdpBuilder, DescribesWhatRtpCarries)
{
    const std::string h264 =
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1; profile-level-id=";
    const std::string mpeg4 = "m=video 0 RTP/AVP 97\r\na=rtpmap:97 MP4V-ES/30000\r\na=fmtp:97 profile-level-id=";
    const std::pair<CQVBubble, std::string> cases[] = {
        {Configured<CQVBubbleH264>("0000016742001F00000168CE"), h264 + "42001f; sprop-parameter-sets=Z0IAHw==,aM4=\r\n"},
        {Configured<CQVBubbleH264>("000000016742001F0000000168CE"), h264 + "42001f; sprop-parameter-sets=Z0IAHwA=,aM4=\r\n"},
        {Configured<CQVBubbleH264>(""), h264 + "; sprop-parameter-sets=,\r\n"},
        {Configured<CQVBubbleMPEG4>("000001B0F5"), mpeg4 + "f5;config=000001b0f5\r\n"},
        {Configured<CQVBubbleMPEG4>("000001B0"), mpeg4 + ";config=000001b0\r\n"},
        {test::JpegBubble(64, 48), "m=video 0 RTP/AVP 26\r\na=x-dimensions: 64,48\r\n"},
        {Audio(BubbleType::G711MuLaw, 8000, 8), "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"},
        {Audio(BubbleType::G726, 8000, 4), "m=audio 0 RTP/AVP 89\r\na=rtpmap:89 G726-32/8000\r\n"},
        {Audio(BubbleType::G726, 8000, 7), ""},
        {CQVBubble(), ""}};
    for (const auto& [bubble, text] : cases)
        EXPECT_EQ(BuildSDP(bubble).value_or(TMediaDescription()).text, text);
}

TEST(RtspAdapter, ServesEachMediumThatTheUserMayView)
{
    const CQVGUID device{1, 1};
    const CQVGUID cameraGUID{2, 2};
    const CQVGUID microphoneGUID{3, 3};
    RT_VIDEO_COLLECTOR_ACCESS camera;
    camera.Attach(nullptr, std::make_shared<CQVBubbleDistributor>(), nullptr);
    camera.GetDistributor()->Add(Configured<CQVBubbleH264>("0000016742001F00000168CE"));
    CQVAudioBasic microphone;
    microphone.GetDistributor()->Add(Audio(BubbleType::Wave, 16000, 16));
    CQVListUserRights users;
    CQVUserRights& ann = AddViewer(users, cameraGUID);
    CQVRTSPBubbleWrapper adapter;
    adapter.SetUserList(&users);
    adapter.AddCollector({CollectorKind::Video, cameraGUID, device, "", {}, &camera});
    adapter.AddCollector({CollectorKind::AudioIn, microphoneGUID, device, "", {}, &microphone});

    const std::string url = "rtsp://host/stream?guid=2-2";
    EXPECT_TRUE(adapter.AcceptsURL(url + "&trackID=1"));
    for (const char* wrong : {"http://host/stream?guid=2-2", "rtsp://host/a/stream?guid=2-2", "rtsp://host/stream?guid=9-9"})
        EXPECT_FALSE(adapter.AcceptsURL(wrong)) << wrong;
    EXPECT_FALSE(adapter.Authenticate(url, "ann", "wrong"));
    EXPECT_FALSE(adapter.GetPasswordForDigest(url, "bob"));
    // The password is the account's; what it may view is asked apart.
    const std::string other = "rtsp://host/stream?guid=3-3";
    EXPECT_TRUE(adapter.Authenticate(other, "ann", "secret"));
    EXPECT_EQ(adapter.GetPasswordForDigest(other, "ann"), "secret");
    EXPECT_TRUE(adapter.MayView(url, "ann"));
    EXPECT_FALSE(adapter.MayView(other, "ann"));
    EXPECT_FALSE(adapter.MayView(url, "bob"));
    EXPECT_EQ(adapter.OpenSessions(url, "ann", "secret").size(), 1U);
    EXPECT_EQ(adapter.OpenSessions(url + "&connection=remote", "ann", "secret").size(), 0U);

    ann.SetRight(microphoneGUID, Right::LiveRead, true);
    const std::vector<uint32_t> ids = adapter.OpenSessions(url, "ann", "secret");
    ASSERT_EQ(ids.size(), 2U);
    ByteSpan frame;
    uint32_t timestamp = 0;
    ASSERT_TRUE(adapter.ReadFrame(ids[0], frame, timestamp));
    EXPECT_EQ(HexEncode(frame), "0000016588");
    ASSERT_TRUE(adapter.ReadFrame(ids[1], frame, timestamp));
    EXPECT_EQ(AsText(frame), "badc");
    EXPECT_FALSE(adapter.ReadFrame(ids[1], frame, timestamp));
    adapter.CloseSession(ids[0]);
    EXPECT_EQ(adapter.GetSessionText(ids[0]), "");
}

// A re-stream of MxPEG begins at a frame that sends every macroblock, never at one that needs the frames before it.
TEST(RtspAdapter, AnMxPEGReStreamBeginsWithAWholePicture)
{
    const std::string whole = test::MakeJpeg(64, 48);
    const std::string row = test::MakeJpeg(64, 16, "mandelbrot");
    // The second row of macroblocks alone, under the frame header of the whole picture.
    const std::string partial = "\xFF\xD8" + whole.substr(whole.find("\xFF\xC0"), 19) + std::string("\xFF\xFE\x00\x10MXM", 7) +
                                std::string(9, '\0') + std::string{'\x0F', '\0'} + row.substr(row.find("\xFF\xDA"));
    const CQVGUID guid{2, 2};
    RT_VIDEO_COLLECTOR_ACCESS camera;
    camera.Attach(nullptr, std::make_shared<CQVBubbleDistributor>(0, 0), nullptr);
    const auto addPictures = [&] {
        for (const std::string& frame : {whole, partial, partial, partial})
        {
            CQVBubbleMXPEG bubble;
            bubble.Stamp(guid);
            bubble.SetFrame(AsBytes(frame));
            camera.GetDistributor()->Add(bubble);
        }
    };
    addPictures();
    CQVListUserRights users;
    AddViewer(users, guid);
    CQVRTSPBubbleWrapper adapter;
    adapter.SetUserList(&users);
    adapter.AddCollector({CollectorKind::Video, guid, {}, "", {}, &camera});

    const std::vector<uint32_t> ids = adapter.OpenSessions("rtsp://host/stream?guid=2-2", "ann", "secret");
    ASSERT_EQ(ids.size(), 1U);
    std::vector<std::string> frames;
    ByteSpan frame;
    uint32_t timestamp = 0;
    // A whole picture that others have followed already would leave the client behind by them all along: it waits for the next.
    EXPECT_FALSE(adapter.ReadFrame(ids[0], frame, timestamp));
    addPictures();
    while (adapter.ReadFrame(ids[0], frame, timestamp))
        frames.emplace_back(AsText(frame));
    ASSERT_EQ(frames.size(), 4U);
    EXPECT_TRUE(test::PackedPixels(test::DecodeJpeg(frames[0])) == test::PackedPixels(test::DecodeJpeg(whole)));
    adapter.CloseSession(ids[0]);
}

// The sound has paused when no block came within the length of the newest one, and a little more, after it came, whenever the
// camera took it: a camera may send its sound a second or more after it took it. A client that comes while the sound flows
// begins with the newest block at once, and one that comes in a pause begins with the next block that comes.
TEST(RtspAdapter, TellsAPauseOfTheSoundByTheArrivalOfItsBlocks)
{
    using namespace std::chrono_literals;
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const CQVGUID microphoneGUID{3, 3};
    CQVAudioBasic microphone;
    char mark = 'a';
    const auto block = [&](std::chrono::milliseconds late) {
        CQVBubbleAudio bubble;
        bubble.SetAudio(BubbleType::G711MuLaw, {8000, 8, 1}, AsBytes(std::string(160, ++mark))); // 20 ms
        bubble.SetTimes(GetCurrentFileTime() - late.count() * kFileTimePerMillisecond, 0);
        microphone.GetDistributor()->Add(bubble);
    };
    CQVListUserRights users;
    CQVUserRights& ann = *users.AddNew();
    ann.SetName("ann");
    ann.SetPassword("secret");
    ann.SetRight(microphoneGUID, Right::LiveRead, true);
    CQVRTSPBubbleWrapper adapter;
    adapter.SetUserList(&users);
    adapter.AddCollector({CollectorKind::AudioIn, microphoneGUID, {}, "", {}, &microphone});
    const auto open = [&] {
        const std::vector<uint32_t> ids = adapter.OpenSessions("rtsp://host/stream?guid=3-3", "ann", "secret");
        EXPECT_EQ(ids.size(), 1U);
        return ids.empty() ? 0 : ids[0];
    };
    const auto read = [&](uint32_t id) {
        ByteSpan frame;
        uint32_t timestamp = 0;
        return adapter.ReadFrame(id, frame, timestamp) ? std::string(AsText(frame).substr(0, 1)) : std::string();
    };

    for (const std::chrono::milliseconds late : {0ms, 300ms, 600ms, 1500ms, 2000ms})
    {
        SCOPED_TRACE(late.count());
        block(late);
        clock.Advance(20ms);
        block(late);
        const uint32_t flowing = open();
        EXPECT_FALSE(adapter.IsPaused(flowing));
        EXPECT_EQ(read(flowing), std::string(1, mark)); // the newest, not the one before it
        clock.Advance(120ms);
        EXPECT_FALSE(adapter.IsPaused(flowing));
        clock.Advance(1ms);
        EXPECT_TRUE(adapter.IsPaused(flowing));

        const uint32_t inPause = open();
        EXPECT_TRUE(adapter.IsPaused(inPause));
        EXPECT_EQ(read(inPause), "");
        clock.Advance(2s);
        block(late);
        EXPECT_FALSE(adapter.IsPaused(inPause));
        EXPECT_EQ(read(inPause), std::string(1, mark));
        EXPECT_EQ(read(flowing), std::string(1, mark)); // mid-session, the sound goes on with the block that ends the pause
        adapter.CloseSession(flowing);
        adapter.CloseSession(inPause);
        clock.Advance(2s);
    }

    // A link that brings the sound in bursts delivers a block up to the burst's length after the end of the one before: between
    // two bursts the sound has not paused, and once no block came for longer than that it has. A real pause is no burst.
    for (int burst = 0; burst < 3; ++burst)
    {
        clock.Advance(200ms);
        for (int index = 0; index < 10; ++index)
            block(0ms);
    }
    const uint32_t between = open();
    clock.Advance(250ms);
    EXPECT_FALSE(adapter.IsPaused(between));
    EXPECT_EQ(read(between), std::string(1, mark));
    clock.Advance(50ms); // the block's 20 ms, 100 ms, and the 180 ms that the blocks have come after the end of the one before
    EXPECT_FALSE(adapter.IsPaused(between));
    clock.Advance(1ms);
    EXPECT_TRUE(adapter.IsPaused(between));
    adapter.CloseSession(between);
}

// A link that holds the sound for 1.2 s and then sends it at once, as the camera took it: four blocks of 260 ms come with each
// burst, and the block that the burst left unfinished (160 ms) 200 ms later. Its sound follows on from the block before, so the
// second until the next burst is the way that the sound comes, however long: a session that begins there waits for it, as one
// that comes in a true pause does not. The gap lies beyond the last second that live readers see, in the ring's past.
TEST(RtspAdapter, SoundHeldOnTheWayHasNotPausedBetweenItsBursts)
{
    using namespace std::chrono_literals;
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const CQVGUID microphoneGUID{3, 3};
    CQVAudioBasic microphone;
    CQVListUserRights users;
    AddViewer(users, microphoneGUID);
    CQVRTSPBubbleWrapper adapter;
    adapter.SetUserList(&users);
    adapter.AddCollector({CollectorKind::AudioIn, microphoneGUID, {}, "", {}, &microphone});
    uint64_t taken = GetCurrentFileTime();
    const auto block = [&](std::chrono::milliseconds length) {
        taken += length.count() * kFileTimePerMillisecond;
        CQVBubbleAudio bubble;
        bubble.SetAudio(BubbleType::G711MuLaw, {8000, 8, 1}, AsBytes(std::string(length.count() * 8, 'x')));
        bubble.SetTimes(taken, 0); // at its last sample
        microphone.GetDistributor()->Add(bubble);
    };
    for (int burst = 0; burst < 4; ++burst)
    {
        clock.Advance(1000ms);
        for (int index = 0; index < 4; ++index)
            block(260ms);
        clock.Advance(200ms);
        block(160ms);
    }
    const std::vector<uint32_t> ids = adapter.OpenSessions("rtsp://host/stream?guid=3-3", "ann", "secret");
    ASSERT_EQ(ids.size(), 1U);
    clock.Advance(990ms); // until just before the next burst
    EXPECT_FALSE(adapter.IsPaused(ids[0]));

    // Once no block came for longer than its bursts lie apart, the sound has paused.
    clock.Advance(110ms); // the newest block's 160 ms, 100 ms and the 840 ms that it came after the end of the one before
    EXPECT_FALSE(adapter.IsPaused(ids[0]));
    clock.Advance(1ms);
    EXPECT_TRUE(adapter.IsPaused(ids[0]));
    adapter.CloseSession(ids[0]);
}

// Sound stamped later than it came, as the media clock holds every track after pictures that moved back: the block that spans
// the first picture's instant came before the newest one, where a new reader begins, and a session goes back to it. The camera's
// ring keeps that past for as long as the clock may hold the tracks, well beyond the second that live readers see, and the
// session reads on as far behind the newest block as it began.
TEST(RtspAdapter, ASessionOfSoundGoesBackToTheBlockThatSpansAnInstant)
{
    using namespace std::chrono_literals;
    const struct
    {
        int64_t heldMs;
        size_t blocks; // of 200 ms each, one after the other
    } holds[]{{800, 5}, {4800, 25}};
    for (const auto& [heldMs, count] : holds)
    {
        SCOPED_TRACE(heldMs);
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        const CQVGUID microphoneGUID{3, 3};
        CQVAudioBasic microphone;
        std::vector<uint64_t> starts;
        std::string marks; // one letter a block
        const auto addBlocks = [&](size_t added) {
            for (size_t at = 0; at < added; ++at)
            {
                const char mark = static_cast<char>('A' + marks.size());
                marks += mark;
                CQVBubbleAudio bubble;
                bubble.SetAudio(BubbleType::G711MuLaw, {8000, 8, 1}, AsBytes(std::string(1600, mark)));
                const uint64_t end = GetCurrentFileTime() + heldMs * kFileTimePerMillisecond;
                bubble.SetTimes(end, 0);
                starts.push_back(end - 200 * kFileTimePerMillisecond);
                microphone.GetDistributor()->Add(bubble);
                clock.Advance(200ms);
            }
        };
        addBlocks(count);
        CQVListUserRights users;
        AddViewer(users, microphoneGUID);
        CQVRTSPBubbleWrapper adapter;
        adapter.SetUserList(&users);
        adapter.AddCollector({CollectorKind::AudioIn, microphoneGUID, {}, "", {}, &microphone});
        const std::vector<uint32_t> ids = adapter.OpenSessions("rtsp://host/stream?guid=3-3", "ann", "secret");
        ASSERT_EQ(ids.size(), 1U);
        const auto readAll = [&] {
            std::string read;
            std::vector<uint32_t> timestamps;
            ByteSpan frame;
            for (uint32_t timestamp = 0; adapter.ReadFrame(ids[0], frame, timestamp);)
            {
                if (read.empty())
                {
                    EXPECT_EQ(adapter.GetFrameClock(ids[0]), starts.at(AsText(frame)[0] - 'A'));
                }
                read += AsText(frame)[0];
                timestamps.push_back(timestamp);
            }
            for (size_t at = 1; at < timestamps.size(); ++at) // within the rounding of the times to samples
            {
                EXPECT_NEAR(static_cast<double>(timestamps[at] - timestamps[at - 1]), 1600, 1) << read;
            }
            return read;
        };
        EXPECT_EQ(readAll(), marks.substr(count - 1));

        const std::pair<uint64_t, size_t> cases[]{
            {starts[1] + 50 * kFileTimePerMillisecond, 1},                  // within the second block
            {starts[count - 2], count - 2},                                 // at the start of the one before the newest
            {starts[0] - kFileTimePerMillisecond, 0},                       // before all: the oldest
            {starts[count - 1] + 900 * kFileTimePerMillisecond, count - 1}, // after all: the newest
        };
        for (const auto& [instant, from] : cases)
        {
            EXPECT_TRUE(adapter.ReadFromInstant(ids[0], instant));
            EXPECT_EQ(readAll(), marks.substr(from));
        }
        // Read as much after they came as the first, the next blocks are found a hold later, and none is passed over.
        EXPECT_TRUE(adapter.ReadFromInstant(ids[0], starts[1]));
        EXPECT_EQ(readAll(), marks.substr(1));
        addBlocks(count);
        EXPECT_EQ(readAll(), marks.substr(count));
        adapter.CloseSession(ids[0]);
    }
}

namespace
{

// Blocks of sound as the store has them: back to back within half a sample (as the media clock lays them), of lengths that a
// clock off its rate gives them (lengthened or shortened by whole groups), some lost on the way, and one pause of the sound.
struct SoundBlocks
{
    const char* what;
    BubbleType type;
    int rate;
    int bits;          // a sample
    int64_t blockMs;   // as the camera sends them
    double speed = 1;  // the samples that the store's blocks hold, against their RTP times
    int lossEvery = 0; // one block in so many is lost, from the tenth on
    std::vector<int> lost{};
    int pauseAt = -1; // before that block
    int64_t pauseMs = 2000;
    int ownStepAt = -1; // from that block on, the blocks' own times (their camera's clock) lie that much further on
    int64_t ownStepMs = 0;
};

struct Given
{
    uint32_t timestamp;
    uint64_t samples;
    bool silent;
    std::optional<uint64_t> clock; // the block's own start, where it is one
};

} // namespace

// A re-stream's sound runs sample after sample: each packet's RTP time is where the samples of the one before end, a hole that
// lost blocks left, or a pause shorter than half a second, is given as silence of the track's codec (a player that plays the
// samples in a row, as ffmpeg's does, would otherwise play all that follows early by every hole), and a longer pause of the sound
// stays a pause. Every block keeps its RTP time within a sample of its time, whatever the camera's own clock did: it may step
// back or ahead, in a pause, among lost blocks or while the sound goes on.
TEST(RtspAdapter, ReStreamsTheSoundSampleAfterSampleWithItsHolesFilledWithSilence)
{
    using namespace std::chrono_literals;
    const SoundBlocks patterns[]{
        {"G.711 µ-law, blocks of 20 ms", BubbleType::G711MuLaw, 8000, 8, 20},
        {"G.711 µ-law, blocks of 20 ms, one lost", BubbleType::G711MuLaw, 8000, 8, 20, 1, 0, {40}},
        {"G.711 µ-law, blocks of 20 ms, three lost together", BubbleType::G711MuLaw, 8000, 8, 20, 1, 0, {40, 41, 42}},
        {"G.711 µ-law, blocks of 20 ms, 1 % lost", BubbleType::G711MuLaw, 8000, 8, 20, 1, 100},
        {"G.711 µ-law, a clock 0.5 % slow, 1 % lost", BubbleType::G711MuLaw, 8000, 8, 20, 1.005, 100},
        {"G.711 µ-law, a clock 0.5 % fast, 1 % lost", BubbleType::G711MuLaw, 8000, 8, 20, 0.995, 100},
        {"G.711 A-law, blocks of 32 ms, 1 % lost, a pause", BubbleType::G711ALaw, 8000, 8, 32, 1, 100, {}, 300},
        {"G.711 µ-law, blocks of 260 ms, a clock 0.5 % fast, two lost", BubbleType::G711MuLaw, 8000, 8, 260, 0.995, 0, {20, 31}},
        {"L16 at 16 kHz, blocks of 64 ms, 1 % lost", BubbleType::Wave, 16000, 16, 64, 1, 100},
        {"G.726 at 32 kbit/s, blocks of 20 ms, 1 % lost", BubbleType::G726, 8000, 4, 20, 1, 100},
        {"G.726 at 24 kbit/s, blocks of 64 ms, a clock 0.5 % slow, 1 % lost", BubbleType::G726, 8000, 3, 64, 1.005, 100},
        {"G.726 at 16 kbit/s, blocks of 20 ms, one lost", BubbleType::G726, 8000, 2, 20, 1, 0, {30}},
        {"G.711 µ-law, blocks of 20 ms, a pause of 490 ms", BubbleType::G711MuLaw, 8000, 8, 20, 1, 0, {}, 300, 490},
        {"G.711 µ-law, blocks of 20 ms, a pause of 510 ms", BubbleType::G711MuLaw, 8000, 8, 20, 1, 0, {}, 300, 510},
        {"G.711 µ-law, blocks of 260 ms, a pause in which the camera's clock steps back 1 s",
         BubbleType::G711MuLaw,
         8000,
         8,
         260,
         1,
         0,
         {},
         30,
         2000,
         30,
         -1000},
        {"G.711 µ-law, blocks of 20 ms, a pause in which the camera's clock steps ahead 3 s",
         BubbleType::G711MuLaw,
         8000,
         8,
         20,
         1,
         0,
         {},
         300,
         2000,
         300,
         3000},
        {"G.711 µ-law, blocks of 20 ms, the camera's clock steps back 1 s as the sound goes on",
         BubbleType::G711MuLaw,
         8000,
         8,
         20,
         1,
         0,
         {},
         -1,
         2000,
         300,
         -1000},
        {"G.711 µ-law, blocks of 20 ms, the camera's clock steps back 1 s where two are lost",
         BubbleType::G711MuLaw,
         8000,
         8,
         20,
         1,
         0,
         {299, 300},
         -1,
         2000,
         300,
         -1000},
    };
    for (const SoundBlocks& pattern : patterns)
    {
        SCOPED_TRACE(pattern.what);
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        const CQVGUID microphoneGUID{3, 3};
        CQVAudioBasic microphone;
        CQVListUserRights users;
        AddViewer(users, microphoneGUID);
        CQVRTSPBubbleWrapper adapter;
        adapter.SetUserList(&users);
        adapter.AddCollector({CollectorKind::AudioIn, microphoneGUID, {}, "", {}, &microphone});

        const uint64_t group = pattern.bits == 3 ? 8 : pattern.bits == 2 ? 4 : pattern.bits == 4 ? 2 : 1; // of whole bytes
        const uint64_t blockGroups = static_cast<uint64_t>(pattern.rate * pattern.blockMs / 1000) / group;
        const uint64_t sampleTime = kFileTimePerSecond / static_cast<uint64_t>(pattern.rate);
        const uint64_t origin = GetCurrentFileTime();
        const uint8_t silent =
            CQVRTPEncoder::GetSilentByte(BuildSDP(Audio(pattern.type, pattern.rate, pattern.bits))->payloadType);
        std::map<uint64_t, uint64_t> starts; // of the blocks given, by their samples since the first one's start: their start
        uint64_t at = 0;                     // samples since the first block's start
        uint64_t paused = 0;                 // by the pause, in samples
        const auto addBlock = [&](int index) {
            const auto groups =
                static_cast<uint64_t>(std::llround(static_cast<double>((index + 1) * blockGroups) * pattern.speed) -
                                      std::llround(static_cast<double>(index * blockGroups) * pattern.speed));
            const uint64_t samples = groups * group;
            if (index == pattern.pauseAt)
                paused = static_cast<uint64_t>(pattern.pauseMs * pattern.rate / 1000);
            const uint64_t from = at + paused;
            at += samples;
            const bool lost = std::ranges::count(pattern.lost, index) > 0 ||
                              (pattern.lossEvery > 0 && index >= 10 && index % pattern.lossEvery == 7);
            if (lost)
                return;
            // Its end within half a sample of where its samples end.
            const uint64_t jitter = static_cast<uint64_t>(index * 7919 % 9) * sampleTime / 20; // up to 0.4 sample
            const uint64_t end = origin + (from + samples) * sampleTime + jitter;
            CQVBubbleAudio bubble;
            const int64_t stepped = index >= pattern.ownStepAt && pattern.ownStepAt >= 0 ? pattern.ownStepMs : 0;
            const auto own =
                static_cast<int64_t>(10 * kFileTimePerSecond + from * sampleTime) + stepped * kFileTimePerMillisecond;
            bubble.StampAt(microphoneGUID, own, end); // on its own clock too
            bubble.SetAudio(pattern.type, {pattern.rate, pattern.bits, 1},
                            AsBytes(std::string(samples * static_cast<uint64_t>(pattern.bits) / 8, 'x')));
            microphone.GetDistributor()->Add(bubble);
            starts[from] = end - samples * sampleTime;
        };
        addBlock(0);
        const std::vector<uint32_t> ids = adapter.OpenSessions("rtsp://host/stream?guid=3-3", "ann", "secret");
        ASSERT_EQ(ids.size(), 1U);
        std::vector<Given> given;
        const auto readAll = [&] {
            ByteSpan frame;
            for (uint32_t timestamp = 0; adapter.ReadFrame(ids[0], frame, timestamp);)
            {
                const bool isSilent = !frame.empty() && frame[0] == silent && frame[frame.size() - 1] == silent;
                given.push_back({timestamp, frame.size() * 8 / static_cast<uint64_t>(pattern.bits), isSilent,
                                 isSilent ? std::nullopt : adapter.GetFrameClock(ids[0])});
            }
        };
        readAll();
        const int blocks = static_cast<int>(20'000 / pattern.blockMs);
        for (int index = 1; index < blocks; ++index)
        {
            addBlock(index);
            clock.Advance(std::chrono::milliseconds(pattern.blockMs));
            readAll();
        }
        adapter.CloseSession(ids[0]);

        ASSERT_GT(given.size(), 10U);
        const double ticksPerUnit = static_cast<double>(pattern.rate) / kFileTimePerSecond;
        int silences = 0;
        std::vector<std::string> off;
        for (size_t index = 1; index < given.size(); ++index)
        {
            const Given& before = given[index - 1];
            const Given& each = given[index];
            silences += each.silent ? 1 : 0;
            const uint32_t apart = each.timestamp - (before.timestamp + static_cast<uint32_t>(before.samples));
            const bool acrossThePause =
                pattern.pauseAt >= 0 && !each.silent && each.clock && before.clock &&
                *each.clock - *before.clock > static_cast<uint64_t>(pattern.pauseMs) * kFileTimePerMillisecond;
            if (acrossThePause)
                EXPECT_NEAR(apart, pattern.pauseMs * pattern.rate / 1000, 1) << index;
            else if (apart != 0)
                off.push_back(std::to_string(index) + ": " + std::to_string(static_cast<int32_t>(apart)));
            // Every block within a sample of its own time, and of the group that a hole is filled by.
            if (each.clock)
            {
                const double rtp = static_cast<double>(each.timestamp - given[0].timestamp);
                const double own = static_cast<double>(*each.clock - *given[0].clock) * ticksPerUnit;
                EXPECT_LE(std::abs(rtp - own), 1.0 + static_cast<double>(group) / 2) << index << ": " << rtp << " / " << own;
            }
        }
        EXPECT_TRUE(off.empty()) << off.size() << " packets not where the samples of the one before end, the first "
                                 << (off.empty() ? "" : off.front()) << " ticks";
        // One silence for each run of lost blocks, and one for a pause shorter than half a second.
        int runs = 0;
        for (int index = 1; index < blocks; ++index)
        {
            const auto lostAt = [&](int block) {
                return std::ranges::count(pattern.lost, block) > 0 ||
                       (pattern.lossEvery > 0 && block >= 10 && block % pattern.lossEvery == 7);
            };
            runs += lostAt(index) && !lostAt(index - 1) ? 1 : 0;
        }
        EXPECT_EQ(silences, runs + (pattern.pauseAt >= 0 && pattern.pauseMs < 500 ? 1 : 0));
    }
}

// What ffmpeg makes of a source that publishes these bubbles in a loop, 25 a second.
std::string PlayWithFfmpeg(const std::vector<CQVBubble>& bubbles, const test::Arguments& output)
{
    const CQVGUID guid{2, 2};
    const auto source = std::make_shared<CQVBubbleDistributor>(0, 0);
    RT_VIDEO_COLLECTOR_ACCESS access;
    access.Attach(nullptr, source, nullptr);
    CQVListUserRights users;
    AddViewer(users, guid);
    auto adapter = std::make_unique<CQVRTSPBubbleWrapper>();
    adapter->SetUserList(&users);
    adapter->AddCollector({CollectorKind::Video, guid, {}, "", {}, &access});
    CQVRTSPServer server;
    server.SetWrapper(std::move(adapter));
    const uint16_t port = test::FreePort();
    EXPECT_TRUE(server.Start(port));

    constexpr uint32_t kIntervalMs = 40;
    const uint64_t start = GetCurrentFileTime();
    size_t count = 0;
    CQVThread camera("camera", [&] {
        TBubbleHeader header = bubbles[count % bubbles.size()].GetHeader();
        header.timestamp = static_cast<int64_t>(MillisecondsToFileTime(count * kIntervalMs));
        // Stamped as a stream stamps them, 40 ms apart on the server's clock.
        header.utcTime = header.localTime = start + MillisecondsToFileTime(count * kIntervalMs);
        if (CQVBubble next; next.Assemble(header, CQVBuffer(bubbles[count++ % bubbles.size()].GetPayload())))
            source->Add(next);
        return CQVThread::Sleep(kIntervalMs);
    });
    camera.Start();
    const std::string url = "rtsp://ann:secret@127.0.0.1:" + std::to_string(port) + "/stream?guid=2-2";
    test::Arguments arguments{"-rtsp_transport", "tcp", "-analyzeduration", "1", "-i", url};
    arguments.insert(arguments.end(), output.begin(), output.end());
    std::string played = test::RunFfmpeg(arguments);
    server.Stop();
    return played;
}

TEST(RtspAdapter, FfmpegPlaysMpeg4AndSound)
{
    const std::vector<CQVBubble> clip = test::ClipBubbles({.codec = test::ClipCodec::Mpeg4, .frames = 10});
    const std::string picture = PlayWithFfmpeg(clip, {"-frames", "1", "-pix_fmt", "bgr24", "-f", "rawvideo", "-"});
    EXPECT_GT(test::Psnr(picture, test::DecodeWithFfmpeg(test::JoinPayloads(clip), 320, 240, "m4v").front()), 40);

    for (const auto& [type, bits, format] :
         {std::tuple(BubbleType::Wave, 16, "s16le"), std::tuple(BubbleType::G711ALaw, 8, "alaw")})
    {
        const std::string tone = test::RunFfmpeg({"-f", "lavfi", "-i", "sine=400:r=8000:d=0.04", "-f", format, "-"});
        CQVBubbleAudio block;
        block.SetAudio(type, {8000, bits, 1}, AsBytes(tone));
        EXPECT_THAT(PlayWithFfmpeg({block}, {"-t", "0.2", "-f", format, "-"}), testing::HasSubstr(tone)) << format;
    }
}

} // namespace
