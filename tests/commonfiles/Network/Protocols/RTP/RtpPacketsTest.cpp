#include "Network/Protocols/RTP/Client/RtspTracks.h"
#include "Network/Protocols/RTP/Packets/QVRTCPDecoder.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "Network/Protocols/RTP/Packets/RtpReceiver.h"
#include "Network/Protocols/RTP/Packets/RtpReorder.h"
#include "Network/Protocols/RTP/Server/RtpPacer.h"
#include "System/Encoding.h"
#include "System/QVMemory.h"
#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "support/LogCapture.h"

#include <barrier>
#include <map>
#include <random>
#include <ranges>
#include <regex>
#include <thread>
#include <tuple>

using testing::HasSubstr;
using testing::IsEmpty;

namespace
{

using Texts = std::vector<std::string>;

CQVBuffer FromHex(std::string_view hex)
{
    return HexDecode(ReplaceAll(hex, " ", ""));
}

std::string Hex(std::string_view spaced)
{
    return HexEncode(FromHex(spaced));
}

// Numbered as a sender numbers them, one after the other.
CQVRTPPacket Packet(uint32_t timestamp, std::string_view payloadHex, bool marker = false)
{
    static uint16_t number = 1;
    CQVRTPPacket packet;
    packet.timestamp = timestamp;
    packet.marker = marker;
    packet.payload = FromHex(payloadHex);
    packet.sequenceNumber = number++;
    return packet;
}

// The frames, in hexadecimal.
Texts Depacketise(CQVRTPDecoder& decoder, const std::vector<CQVRTPPacket>& packets)
{
    Texts frames;
    const auto collect = [&] {
        CQVBuffer frame;
        if (uint32_t timestamp = 0; decoder.GetFrame(frame, timestamp))
            frames.push_back(HexEncode(frame));
    };
    for (const CQVRTPPacket& packet : packets)
    {
        decoder.PushPacket(packet);
        collect();
    }
    decoder.Flush();
    collect();
    return frames;
}

// The packets as a receiver reads them off the wire.
std::vector<CQVRTPPacket> Packetise(CQVRTPEncoder& encoder, ByteSpan frame, uint32_t timestamp = 0)
{
    encoder.Packetise(frame, timestamp);
    std::vector<CQVRTPPacket> packets;
    for (CQVRTPPacket packet; encoder.GetPacket(packet);)
    {
        CQVBuffer wire;
        packet.Write(wire);
        EXPECT_EQ(wire.GetSize(), packet.GetSize());
        EXPECT_TRUE(packets.emplace_back().Read(wire));
    }
    return packets;
}

CQVBuffer MakeJpeg(const CQVRTPDecoderJpeg::Picture& picture, size_t scanSize)
{
    CQVBuffer file;
    CQVRTPDecoderJpeg::MakeHeaders(file, picture, CQVRTPDecoderJpeg::MakeTables(70));
    file.AppendString(std::string(scanSize, 's') + "\xFF\xD9");
    return file;
}

} // namespace

TEST(RtpPacket, PartsExtensionAndPaddingFromThePayload)
{
    const CQVBuffer received = FromHex("B1 E0 1234 00000009 0000000A 0000000B  BEDE0001 01020304  AABB  000003");
    CQVRTPPacket packet;
    ASSERT_TRUE(packet.Read(received));
    EXPECT_EQ(HexEncode(packet.payload), "AABB");
    EXPECT_TRUE(packet.borrowed.empty());

    CQVBuffer wire;
    packet.WriteInterleaved(wire, 4);
    EXPECT_EQ(HexEncode(wire), Hex("24 04 001A  91 E0 1234 00000009 0000000A 0000000B  BEDE0001 01020304  AABB"));

    CQVRTPPacket inPlace;
    ASSERT_TRUE(inPlace.ReadInPlace(received));
    EXPECT_TRUE(inPlace.payload.IsEmpty());
    EXPECT_EQ(inPlace.GetPayload().data(), received.GetSpan(24).data()) << "the payload stays in the input";
    EXPECT_EQ(HexEncode(inPlace.GetPayload()), "AABB");
    EXPECT_EQ(std::tuple(inPlace.sequenceNumber, inPlace.timestamp, inPlace.ssrc, inPlace.marker, inPlace.GetSize()),
              std::tuple(packet.sequenceNumber, packet.timestamp, packet.ssrc, packet.marker, packet.GetSize()));
    EXPECT_EQ(HexEncode(inPlace.extensionData), "BEDE000101020304");
}

// A receiver reads every packet into the same object.
TEST(RtpPacket, AReusedPacketKeepsNothingOfTheOneBefore)
{
    const CQVBuffer extended = FromHex("91 E0 1234 00000009 0000000A 0000000B  BEDE0001 01020304  AABB");
    const CQVBuffer plain = FromHex("80 60 1235 00000009 0000000A  CCDD");
    CQVRTPPacket packet;
    ASSERT_TRUE(packet.Read(extended));
    ASSERT_TRUE(packet.ReadInPlace(plain));
    EXPECT_EQ(std::tuple(packet.extension, packet.csrcCount, packet.extensionData.GetSize(), packet.payload.GetSize()),
              std::tuple(false, uint8_t{0}, size_t{0}, size_t{0}));
    EXPECT_EQ(HexEncode(packet.GetPayload()), "CCDD");
    EXPECT_EQ(packet.GetSize(), plain.GetSize());
    ASSERT_TRUE(packet.ReadInPlace(extended));
    EXPECT_EQ(HexEncode(packet.extensionData), "BEDE000101020304");
    EXPECT_EQ(packet.GetSize(), extended.GetSize());
}

TEST(RtpPacket, RefusesLengthsThatDoNotFit)
{
    for (const char* bytes :
         {"80 60 0001 00000000 000000", "82 60 0001 00000000 00000000 11111111", "90 60 0001 00000000 00000000 BEDE0002 11111111",
          "90 60 0001 00000000 00000000 BEDE", "A0 60 0001 00000000 00000000 AA 03"})
    {
        EXPECT_FALSE(CQVRTPPacket().Read(FromHex(bytes))) << bytes;
        EXPECT_FALSE(CQVRTPPacket().ReadInPlace(FromHex(bytes))) << bytes;
    }
}

TEST(RtpTime, ConvertsBothWaysAndRunsOnAcrossWraps)
{
    EXPECT_EQ(RtpTicksToTime(90'000, 90'000), 9'999'944u);
    EXPECT_EQ(RtpTicksToTime(8000, 8000), 9'999'375u);
    EXPECT_EQ(RtpTicksToTime(0, 8000), 0u);
    EXPECT_EQ(RtpTicksToTime(5, -1), 0u);
    // Either side of where the arithmetic needs more than 64 bits.
    EXPECT_EQ(RtpTicksToTime(922'337'203'685, 90'000), 102'481'911'520'500u);
    EXPECT_EQ(RtpTicksToTime(922'337'203'686, 90'000), 102'481'911'520'611u);
    EXPECT_EQ(TimeToRtpTimestamp(0, 8000), 0u);
    EXPECT_EQ(TimeToRtpTimestamp(kFileTimeOfUnixEpoch, 90'000), static_cast<uint32_t>(11'644'473'600 * 90'000 - 1));

    RtpTimeline timeline;
    const uint64_t start = timeline.ToTime(-4500, 90'000);
    EXPECT_EQ(timeline.ToTime(4500, 90'000) - start, 1'000'000u);
    EXPECT_EQ(timeline.ToTime(-900, 90'000) - start, 400'000u); // a B frame from before the wrap
    EXPECT_EQ(timeline.ToTime(13'500, 90'000) - start, 2'000'000u);

    RtpTimeline restarted;
    restarted.ToTime(100, 90'000);
    EXPECT_EQ(restarted.ToTime(0xC000'0000, 90'000), RtpTicksToTime(0xC000'0000, 90'000));
}

// A camera whose clock runs 0.5 % fast spaces its pictures 3618 ticks apart and its blocks of 160 samples 161 apart, while the
// media clock gives them their true spacing on the server's clock: the sender's RTP times count that at the rate it announces,
// and its reports date each frame at the shared time that its RTP time stands for, so that a client neither drifts nor goes back.
TEST(RtpSenderTimeline, CountsTheSharedClockAtItsOwnRateWhateverRateTheCameraKept)
{
    constexpr int64_t kMs = 10'000;
    constexpr uint64_t kOwn = 5'000'000 * kMs + 625; // where the times round to one sample of 8000 Hz or the next
    constexpr uint64_t kShared = 130'000'000'000 * kMs;
    constexpr uint64_t kRead = 77'000 * kMs;
    const struct
    {
        const char* what;
        int clockRate;
        int64_t reorder;
        uint64_t ownStep;
        uint64_t sharedStep;
        uint32_t ticks;
        int64_t rounding = 0; // of the shared times, a unit up and down in turn
    } tracks[]{
        {"pictures", 90'000, 250 * kMs, 402 * kMs / 10, 40 * kMs, 3600},
        {"sound", 8000, 0, 201 * kMs / 10, 20 * kMs, 160},
        {"sound whose clock keeps its rate, its times rounded", 8000, 0, 20 * kMs, 20 * kMs, 160, 1},
    };
    for (const auto& track : tracks)
    {
        SCOPED_TRACE(track.what);
        RtpSenderTimeline timeline(track.reorder);
        EXPECT_EQ(timeline.Follow(kOwn, kShared, kRead), kOwn);
        uint32_t last = TimeToRtpTimestamp(kOwn, track.clockRate);
        for (uint64_t frame = 1; frame <= 1500; ++frame)
        {
            const uint64_t shared = kShared + frame * track.sharedStep + (frame % 2 ? track.rounding : -track.rounding);
            const uint64_t media = timeline.Follow(kOwn + frame * track.ownStep, shared, kRead + frame * track.sharedStep);
            const uint32_t timestamp = TimeToRtpTimestamp(media, track.clockRate);
            ASSERT_EQ(timestamp - last, track.ticks) << "frame " << frame;
            ASSERT_NEAR(static_cast<double>(timeline.GetSharedTime()), static_cast<double>(shared),
                        static_cast<double>(track.rounding))
                << "frame " << frame;
            last = timestamp;
        }
    }
}

// Pictures that B frames reorder lie back from the frame before them by their own times' distance, and are dated as far back;
// a step back beyond that, a camera's clock that stepped, follows the shared clock on, and so does a setting of the server's
// clock, which moves nothing.
TEST(RtpSenderTimeline, PlacesReorderedFramesByTheirOwnTimesAndKeepsItsCourse)
{
    constexpr int64_t kMs = 10'000;
    constexpr uint64_t kSecond = 1000 * kMs;
    constexpr uint64_t kOwn = 5'000 * kSecond;
    constexpr uint64_t kShared = 130'000'000 * kSecond;
    constexpr uint64_t kRead = 77 * kSecond;
    const struct
    {
        const char* what;
        uint64_t own;
        uint64_t shared;
        uint64_t read;
        uint64_t media;
        uint64_t dated;
    } steps[]{
        {"the first frame", kOwn, kShared, kRead, kOwn, kShared},
        {"a P frame", kOwn + 120 * kMs, kShared + 120 * kMs, kRead + 120 * kMs, kOwn + 120 * kMs, kShared + 120 * kMs},
        {"its B frame, held after it", kOwn + 40 * kMs, kShared + 120 * kMs + 1, kRead + 130 * kMs, kOwn + 40 * kMs,
         kShared + 40 * kMs},
        {"its B frame, given its place", kOwn + 80 * kMs, kShared + 80 * kMs, kRead + 140 * kMs, kOwn + 80 * kMs,
         kShared + 80 * kMs},
        {"a hold-up", kOwn + 160 * kMs, kShared + 160 * kMs, kRead + 3 * kSecond, kOwn + 160 * kMs, kShared + 160 * kMs},
        {"the camera's clock steps 10 s back", kOwn - 10 * kSecond, kShared + 200 * kMs, kRead + 3 * kSecond, kOwn + 200 * kMs,
         kShared + 200 * kMs},
        {"and runs on from there", kOwn - 10 * kSecond + 40 * kMs, kShared + 240 * kMs, kRead + 3 * kSecond, kOwn + 240 * kMs,
         kShared + 240 * kMs},
        {"the server's clock is set two hours ahead", kOwn - 10 * kSecond + 80 * kMs, kShared + 7'200 * kSecond + 280 * kMs,
         kRead + 3 * kSecond + 40 * kMs, kOwn + 280 * kMs, kShared + 7'200 * kSecond + 280 * kMs},
        {"a B frame after it", kOwn - 10 * kSecond + 60 * kMs, kShared + 7'200 * kSecond + 280 * kMs + 1,
         kRead + 3 * kSecond + 50 * kMs, kOwn + 260 * kMs, kShared + 7'200 * kSecond + 260 * kMs},
    };
    RtpSenderTimeline timeline(250 * kMs);
    for (const auto& step : steps)
    {
        EXPECT_EQ(timeline.Follow(step.own, step.shared, step.read), step.media) << step.what;
        EXPECT_EQ(timeline.GetSharedTime(), step.dated) << step.what;
    }
}

// A stream's times rise a unit at a time where its clock gave a frame no later place than the one before (RisingTime): such
// frames still leave a tick of their clock apart, in order, and the frames after them keep the shared clock's places; B frames
// still lie back by their own times, and a step back of the shared clock beyond a crowd is taken as it is.
TEST(RtpSenderTimeline, GivesFramesThatTheirTimesCrowdRtpTimesThatRiseStrictly)
{
    constexpr int64_t kMs = 10'000;
    constexpr uint64_t kOwn = 5'000'000 * kMs;
    constexpr uint64_t kShared = 130'000'000'000 * kMs;
    struct TTrack
    {
        int clockRate;
        int64_t reorder;
        uint64_t duration;
    };
    constexpr TTrack kPictures{90'000, 250 * kMs, 0};
    constexpr TTrack kSound{8000, 0, 20 * kMs};
    const struct
    {
        const char* what;
        TTrack track;
        // of each frame after the first: its own time and its shared time after the first's, in units of 100 ns, and its RTP
        // time after the first's, in ticks
        std::vector<std::array<int64_t, 3>> frames;
    } streams[]{
        {"pictures two of which are a unit apart",
         kPictures,
         {{40 * kMs, 40 * kMs, 3600}, {80 * kMs, 40 * kMs + 1, 3601}, {120 * kMs, 120 * kMs, 10'800}}},
        {"pictures crowded four in a row",
         kPictures,
         {{40 * kMs, 40 * kMs + 1, 3600},
          {80 * kMs, 40 * kMs + 2, 3601},
          {120 * kMs, 40 * kMs + 3, 3602},
          {160 * kMs, 40 * kMs + 4, 3603},
          {200 * kMs, 200 * kMs, 18'000}}},
        {"a B frame among crowded pictures",
         kPictures,
         {{80 * kMs, 80 * kMs, 7200},
          {40 * kMs, 80 * kMs + 1, 3600},
          {120 * kMs, 80 * kMs + 2, 7201},
          {160 * kMs, 160 * kMs, 14'400}}},
        {"a step back of the shared clock beyond a crowd",
         kPictures,
         {{40 * kMs, 40 * kMs, 3600}, {80 * kMs, 20 * kMs, 1800}, {120 * kMs, 60 * kMs, 5400}}},
        {"blocks of sound two of which are a unit apart",
         kSound,
         {{20 * kMs, 20 * kMs, 160}, {40 * kMs, 20 * kMs + 1, 161}, {60 * kMs, 60 * kMs, 480}}},
    };
    for (const auto& [what, track, frames] : streams)
    {
        SCOPED_TRACE(what);
        RtpSenderTimeline timeline(track.reorder, track.clockRate);
        const uint32_t first =
            TimeToRtpTimestamp(timeline.Follow(kOwn, kShared, kShared / 1000, track.duration), track.clockRate);
        for (size_t at = 0; at < frames.size(); ++at)
        {
            const auto [own, shared, ticks] = frames[at];
            const uint64_t sharedTime = kShared + static_cast<uint64_t>(shared);
            const uint64_t media =
                timeline.Follow(kOwn + static_cast<uint64_t>(own), sharedTime, sharedTime / 1000, track.duration);
            EXPECT_EQ(static_cast<int32_t>(TimeToRtpTimestamp(media, track.clockRate) - first), ticks) << "frame " << at + 1;
        }
    }
}

// The blocks of a sound that the media clock laid on each other, each where the one before ended but for what its times round
// to, are counted sample after sample: each block's RTP time is the last one's and its samples, whatever the shared times round
// to, and one that the media clock left lying a little over the one before (less than a millisecond). A block after a hole, and
// one that lies further over the one before, begin where their shared times put them.
TEST(RtpSenderTimeline, CountsTheSamplesOfBlocksOfSoundThatFollowOn)
{
    constexpr int kRate = 8000;
    constexpr uint64_t kSample = 10'000'000 / kRate;
    constexpr uint64_t kOwn = 9'000'000'000;
    constexpr uint64_t kShared = 130'000'000'000'000;
    const struct
    {
        const char* what;
        uint64_t samples;
        int64_t off;    // of its shared start from the end of the one before, in units of 100 ns
        uint32_t ticks; // after the RTP time of the one before
    } blocks[]{
        {"the first block", 2090, 0, 0},
        {"a block a third of a sample late", 2090, 41, 2090},
        {"one a third of a sample early", 2091, -41, 2090},
        {"one that its clock lengthened", 2091, 62, 2091},
        {"one after a hole of 100 ms", 2090, 1'000'000, 2091 + 800},
        {"one that lies 2 ms over the one before", 2080, -20'000, 2090 - 16},
        {"one that follows on again", 2080, 30, 2080},
        {"one that lies half a millisecond over, as the media clock leaves it", 2080, -5'000, 2080},
        {"and the one after it", 2080, 0, 2080},
    };
    RtpSenderTimeline timeline(0);
    uint64_t start = kShared;
    uint64_t own = kOwn;
    uint64_t lastSamples = 0;
    std::optional<uint32_t> last;
    for (const auto& block : blocks)
    {
        start = static_cast<uint64_t>(static_cast<int64_t>(start + lastSamples * kSample) + block.off);
        own += lastSamples * kSample;
        const uint32_t timestamp = TimeToRtpTimestamp(timeline.Follow(own, start, start / 1000, block.samples * kSample), kRate);
        if (last)
        {
            EXPECT_EQ(timestamp - *last, block.ticks) << block.what;
        }
        last = timestamp;
        lastSamples = block.samples;
    }
}

// A clock that runs slow leaves whole samples between blocks that the block's repeats fill, spread over it, its first and last
// samples where they were; G.726 is lengthened by whole groups of codes that fill whole bytes.
TEST(StretchSound, RepeatsWholeGroupsSpreadOverTheBlock)
{
    constexpr uint64_t kSample = 10'000'000 / 8000;
    const struct
    {
        const char* what;
        int bitsPerTick;
        size_t bytes;
        uint64_t span;
        std::string stretched; // of the bytes "a", "b", ... in turn
    } cases[]{
        {"G.711, three samples", 8, 10, 3 * kSample, "abcddefgghijj"},
        {"G.711, the nearest whole sample", 8, 4, kSample * 3 / 2 + 1, "abbcdd"},
        {"G.711, less than half a sample", 8, 4, kSample / 3, "abcd"},
        {"L16, two samples", 16, 8, 2 * kSample, "abcdcdefghgh"},
        {"G.726 at 24 kbit/s, 10 samples: one group of 8", 3, 6, 10 * kSample, "abcdefdef"},
        {"G.726 at 32 kbit/s, 3 samples: two groups of 2", 4, 3, 3 * kSample, "abbcc"},
        {"nothing to fill", 8, 3, 0, "abc"},
    };
    for (const auto& each : cases)
    {
        std::string letters;
        for (size_t at = 0; at < each.bytes; ++at)
            letters += static_cast<char>('a' + at);
        CQVBuffer block(AsBytes(letters));
        const TSoundCut added = StretchSound(block, each.span, 8000, each.bitsPerTick);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()), block.GetSize()), each.stretched) << each.what;
        EXPECT_EQ(added.bytes, each.stretched.size() - each.bytes) << each.what;
        EXPECT_EQ(added.time, added.samples * kSample) << each.what;
    }
}

// A clock that runs fast lays whole samples over the block before, which are taken out evenly over the block, never its first
// or its last; G.726 is shortened by whole groups of codes that fill whole bytes.
TEST(SqueezeSound, TakesOutWholeGroupsSpreadOverTheBlock)
{
    constexpr uint64_t kSample = 10'000'000 / 8000;
    const struct
    {
        const char* what;
        int bitsPerTick;
        size_t bytes;
        uint64_t span;
        std::string squeezed; // of the bytes "a", "b", ... in turn
    } cases[]{
        {"G.711, two samples", 8, 10, 2 * kSample, "abdefgij"},
        {"G.711, the nearest whole sample", 8, 7, kSample / 2 + 1, "abcefg"},
        {"G.711, less than half a sample", 8, 4, kSample / 3, "abcd"},
        {"G.711, as many as every other sample", 8, 4, 2 * kSample, "abcd"},
        {"L16, one sample", 16, 8, kSample, "abcdgh"},
        {"G.726 at 24 kbit/s, 10 samples: one group of 8, the odd byte kept", 3, 10, 10 * kSample, "abcghij"},
        {"G.726 at 32 kbit/s, 3 samples: two groups of 2", 4, 8, 3 * kSample, "abdefh"},
        {"nothing to take out", 8, 3, 0, "abc"},
    };
    for (const auto& each : cases)
    {
        std::string letters;
        for (size_t at = 0; at < each.bytes; ++at)
            letters += static_cast<char>('a' + at);
        CQVBuffer block(AsBytes(letters));
        const TSoundCut taken = SqueezeSound(block, each.span, 8000, each.bitsPerTick);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()), block.GetSize()), each.squeezed) << each.what;
        EXPECT_EQ(taken.bytes, each.bytes - each.squeezed.size()) << each.what;
        EXPECT_EQ(taken.time, taken.samples * kSample) << each.what;
    }
}

// Each packet leaves at the delay of the first after its media time: one that comes sooner waits for it, one that comes later
// leaves at once and takes none of its lateness up, and none waits longer than the bound.
TEST(RtpPacer, HoldsEveryPacketToTheDelayOfTheFirst)
{
    constexpr int64_t kMs = 10'000;
    const struct
    {
        const char* what;
        int64_t media;
        int64_t ready;
        int64_t due;
    } steps[]{
        {"the first packet leaves at once", 0, 100, 100},
        {"the second packet of its block of sound waits for its time", 172, 100, 272},
        {"a frame held by a burst of the link leaves at once", 200, 500, 500},
        {"a later one of the burst waits as the first did", 440, 500, 540},
        {"and so does the one after it", 600, 520, 700},
        {"a B frame whose media time steps back", 560, 530, 660},
        {"a clock running fast waits no longer than the bound", 2'000, 600, 1'600},
        {"from which the delay goes on", 2'100, 1'650, 1'700},
    };
    RtpPacer pacer(1'000 * kMs);
    for (const auto& [what, media, ready, due] : steps)
        EXPECT_EQ(pacer.GetDue(media * kMs, ready * kMs), due * kMs) << what;

    pacer.Restart();
    EXPECT_EQ(pacer.GetDue(5'000 * kMs, 3'000 * kMs), 3'000 * kMs) << "a new stream";
    EXPECT_EQ(pacer.GetDue(5'040 * kMs, 3'000 * kMs), 3'040 * kMs);
}

TEST(RtpDecoderH264, AssemblesFrames)
{
    const struct
    {
        const char* name;
        std::vector<CQVRTPPacket> packets;
        Texts frames;
    } cases[]{
        {"the timestamp ends a frame, not the marker",
         {Packet(1, "67 01", true), Packet(1, "65 02", true), Packet(2, "41 03")},
         {"000001 6701 000001 6502"}},
        {"non-reference units", {Packet(1, "06 01"), Packet(1, "01 02", true)}, {"000001 0601 000001 0102"}},
        {"FU-A", {Packet(1, "7C 85 01"), Packet(1, "7C 05 02"), Packet(1, "7C 45 03", true)}, {"000001 65010203"}},
        {"FU-B", {Packet(1, "7D 85 FFFF 01"), Packet(1, "7C 45 02", true)}, {"000001 650102"}},
        {"STAP-A", {Packet(1, "78 0002 6701 0001 68", true)}, {"000001 6701 000001 68"}},
        {"STAP-B", {Packet(1, "79 FFFF 0002 6701", true)}, {"000001 6701"}},
        {"a STAP size past the end", {Packet(1, "78 0001 67 0009 6801", true)}, {"000001 67"}},
        {"a fragment whose start was lost", {Packet(1, "67 01"), Packet(1, "7C 45 03", true)}, {"000001 6701"}},
        {"nothing usable gives no frame",
         {Packet(1, "00 01"), Packet(2, "7B 01"), Packet(3, "7C"), Packet(4, "7D 85 FF"), Packet(5, "", true)},
         {}},
    };
    for (auto [name, packets, frames] : cases)
    {
        CQVRTPDecoderH264 decoder;
        std::ranges::transform(frames, frames.begin(), Hex);
        EXPECT_EQ(Depacketise(decoder, packets), frames) << name;
    }
}

// When the receiver has each frame, and which packet's arrival dates it: a frame leaves with its own marked last packet once the
// sender has shown that it marks pictures, and with the next frame's first packet while its markers are unproven, wrong or lost;
// either way it is dated by its own last packet that came. Packets arrive 30 ms apart, so that one held behind a loss goes on
// with the next; the end of the list is the stream's end.
TEST(RtpReceiver, HandsAnH264FrameOverWithItsOwnLastPacket)
{
    struct Sent
    {
        uint32_t timestamp;
        const char* payload; // null: lost on the way
        bool marker = false;
    };
    struct Left
    {
        size_t after;   // the packet whose push let the frame out
        size_t datedBy; // the packet whose arrival the frame takes
        const char* bytes;
        bool key = false;
    };
    const struct
    {
        const char* name;
        std::vector<Sent> packets;
        std::vector<Left> frames;
    } cases[]{
        {"a sender that marks pictures",
         {{1, "09 10"},
          {1, "78 0002 6701 0002 6801"},
          {1, "7C 85 01"},
          {1, "7C 45 02", true},
          {2, "09 30"},
          {2, "41 01", true},
          {3, "09 30"},
          {3, "7C 81 01"},
          {3, "7C 41 02", true},
          {4, "09 10"},
          {4, "78 0002 6701 0002 6801"},
          {4, "65 03", true}},
         {{4, 3, "000001 0910 000001 6701 000001 6801 000001 650102", true},
          {5, 5, "000001 0930 000001 4101"},
          {8, 8, "000001 0930 000001 610102"},
          {11, 11, "000001 0910 000001 6701 000001 6801 000001 6503", true}}},
        {"a sender that marks every unit, its parameter sets in one packet",
         {{1, "78 0002 6701 0002 6801", true},
          {1, "7C 85 01"},
          {1, "7C 45 02", true},
          {2, "41 01", true},
          {2, "41 02", true},
          {3, "41 03", true}},
         {{3, 2, "000001 6701 000001 6801 000001 650102", true}, {5, 4, "000001 4101 000001 4102"}, {6, 5, "000001 4103"}}},
        {"a sender that marks every unit, an SEI first",
         {{1, "06 05", true}, {1, "65 01", true}, {1, "65 02", true}, {2, "41 01", true}, {3, "41 02", true}, {3, "41 03", true}},
         {{3, 2, "000001 0605 000001 6501 000001 6502", true}, {4, 3, "000001 4101"}, {6, 5, "000001 4102 000001 4103"}}},
        {"a sender that marks units, which its first key frame shows",
         {{1, "41 01", true}, {2, "41 02", true}, {3, "78 0002 6701 0002 6801", true}, {3, "65 01", true}, {4, "41 03", true}},
         {{1, 0, "000001 4101"},
          {1, 1, "000001 4102"},
          {4, 3, "000001 6701 000001 6801 000001 6501", true},
          {5, 4, "000001 4103"}}},
        {"a sender that marks nothing: the last frame waits for more",
         {{1, "67 01"}, {1, "65 01"}, {2, "41 01"}, {3, "41 02"}},
         {{2, 1, "000001 6701 000001 6501", true}, {3, 2, "000001 4101"}}},
        {"pictures of several slices, each slice a packet",
         {{1, "65 01"},
          {1, "65 02", true},
          {2, "41 01", true},
          {3, "41 02"},
          {3, "41 03", true},
          {4, "01 04"},
          {4, "01 05", true}},
         {{2, 1, "000001 6501 000001 6502", true},
          {2, 2, "000001 4101"},
          {4, 4, "000001 4102 000001 4103"},
          {6, 6, "000001 0104 000001 0105"}}},
        {"a lost marked packet",
         {{1, "41 01", true}, {2, "41 02", true}, {3, "41 03"}, {3, nullptr, true}, {4, "41 05", true}, {5, "41 06", true}},
         {{1, 0, "000001 4101"}, {1, 1, "000001 4102"}, {5, 2, "000001 4103"}, {5, 4, "000001 4105"}, {5, 5, "000001 4106"}}},
        {"a key frame that lost its marked fragment",
         {{1, "41 01", true}, {2, "41 02", true}, {3, "7C 85 01"}, {3, nullptr, true}, {4, "41 05", true}},
         {{1, 0, "000001 4101"}, {1, 1, "000001 4102"}, {5, 4, "000001 4105"}}},
        {"a marked fragment that does not end its unit",
         {{1, "41 01", true}, {2, "41 02", true}, {3, "7C 81 01", true}, {4, "41 04", true}},
         {{1, 0, "000001 4101"}, {1, 1, "000001 4102"}, {3, 2, "000001 6101"}, {3, 3, "000001 4104"}}},
    };
    constexpr int64_t kApart = RtpReorder::kFirstWait + 500'000; // so that the next packet gives up on a lost one
    for (const auto& test : cases)
    {
        const test::LogCapture log(LogLevel::Warning);
        RtpReceiver receiver(16);
        auto decoder = std::make_unique<CQVRTPDecoderH264>();
        decoder->Init(0, 1, "", "");
        receiver.Start(std::move(decoder), 90'000);
        std::vector<std::tuple<size_t, size_t, std::string, bool>> found, expected;
        const auto take = [&](size_t after) {
            CQVBuffer frame;
            uint64_t time = 0;
            bool key = false;
            for (RtpReceiver::TLastPacket last; receiver.GetFrame(frame, time, &key, nullptr, &last);)
                found.emplace_back(after, static_cast<size_t>(last.arrival / kApart - 1), HexEncode(frame), key);
        };
        for (size_t index = 0; index < test.packets.size(); ++index)
        {
            const Sent& sent = test.packets[index];
            const CQVRTPPacket packet = Packet(sent.timestamp, sent.payload ? sent.payload : "", sent.marker);
            if (!sent.payload)
                continue;
            receiver.Push(packet, kApart * static_cast<int64_t>(index + 1));
            take(index);
        }
        receiver.Stop();
        take(test.packets.size());
        for (const Left& left : test.frames)
            expected.emplace_back(left.after, left.datedBy, Hex(left.bytes), left.key);
        EXPECT_EQ(found, expected) << test.name;
    }
}

// A fragmented unit that lost a fragment on the way is dropped whole, said, and the frame keeps its other units; it is no key
// frame for a cut IDR slice. A loss between whole units costs nothing.
TEST(RtpDecoderH264, DropsAUnitThatLostAFragment)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<uint32_t, const char*>>
            packets; // a null payload: the packet that the network lost; the last marked
        Texts frames;
        std::vector<bool> keys;
        bool said;
    } cases[]{
        {"a middle fragment",
         {{1, "67 01"}, {1, "7C 85 01"}, {1, nullptr}, {1, "7C 45 03"}, {1, "41 04"}, {2, "41 05"}},
         {"000001 6701 000001 4104", "000001 4105"},
         {false, false},
         true},
        {"the last fragment, before the next frame",
         {{1, "67 01"}, {1, "7C 85 01"}, {1, "7C 05 02"}, {1, nullptr}, {2, "41 05"}},
         {"000001 6701", "000001 4105"},
         {false, false},
         true},
        {"the first fragment of a unit after a whole one",
         {{1, "7C 85 01"}, {1, "7C 45 02"}, {1, nullptr}, {1, "7C 41 04"}, {2, "41 05"}},
         {"000001 650102", "000001 4105"},
         {true, false},
         false},
        {"a unit between whole ones",
         {{1, "67 01"}, {1, nullptr}, {1, "7C 85 01"}, {1, "7C 45 02"}, {2, "41 05"}},
         {"000001 6701 000001 650102", "000001 4105"},
         {true, false},
         false},
    };
    for (const auto& test : cases)
    {
        const test::LogCapture log(LogLevel::Error);
        CQVBadInput badInput;
        CQVRTPDecoderH264 decoder;
        decoder.SetBadInput(&badInput);
        Texts frames;
        std::vector<bool> keys;
        const auto collect = [&] {
            CQVBuffer frame;
            uint32_t timestamp = 0;
            if (bool key = false; decoder.GetFrame(frame, timestamp, &key))
            {
                frames.push_back(HexEncode(frame));
                keys.push_back(key);
            }
        };
        for (const auto& [timestamp, payload] : test.packets)
        {
            const bool last = payload == test.packets.back().second;
            const CQVRTPPacket packet = Packet(timestamp, payload ? payload : "", last);
            if (!payload)
                continue;
            decoder.PushPacket(packet);
            collect();
        }
        decoder.Flush();
        collect();
        Texts expected = test.frames;
        std::ranges::transform(expected, expected.begin(), Hex);
        EXPECT_EQ(frames, expected) << test.name;
        EXPECT_EQ(keys, test.keys) << test.name;
        EXPECT_EQ(log.Contains("h264 unit that lost a fragment"), test.said) << test.name << log.Text();
    }
}

// The recording takes its key frames from the depacketiser, which must agree with what a decoder finds in the frame.
TEST(RtpDecoderH264, TellsKeyFramesByTheirUnits)
{
    const struct
    {
        const char* name;
        std::vector<CQVRTPPacket> packets;
        std::vector<bool> keys;
    } cases[]{
        {"an IDR slice, whatever its reference bits",
         {Packet(1, "65 01"), Packet(2, "25 01"), Packet(3, "45 01", true)},
         {true, true, true}},
        {"other slices and parameter sets",
         {Packet(1, "67 01"), Packet(1, "68 01"), Packet(2, "41 01"), Packet(3, "01 01", true)},
         {false, false, false}},
        {"an IDR slice after the parameter sets", {Packet(1, "67 01"), Packet(1, "68 01"), Packet(1, "65 01", true)}, {true}},
        {"the flag belongs to its own frame",
         {Packet(1, "65 01"), Packet(2, "41 01"), Packet(3, "65 01", true)},
         {true, false, true}},
        {"FU-A",
         {Packet(1, "7C 85 01"), Packet(1, "7C 45 02"), Packet(2, "7C 81 01"), Packet(2, "7C 41 02", true)},
         {true, false}},
        {"STAP-A", {Packet(1, "78 0002 6701 0001 68 0002 6501", true), Packet(2, "78 0002 4101 0002 0601", true)}, {true, false}},
        {"an IDR fragment whose start was lost", {Packet(1, "41 01"), Packet(1, "7C 45 03", true)}, {false}},
    };
    for (const auto& [name, packets, keys] : cases)
    {
        CQVRTPDecoderH264 decoder;
        std::vector<bool> found;
        const auto collect = [&] {
            CQVBuffer frame;
            bool key = false;
            if (uint32_t timestamp = 0; decoder.GetFrame(frame, timestamp, &key))
                found.push_back(key);
        };
        for (const CQVRTPPacket& packet : packets)
        {
            decoder.PushPacket(packet);
            collect();
        }
        decoder.Flush();
        collect();
        EXPECT_EQ(found, keys) << name;
    }
}

// A key frame is several times the frames between: one the size of the last is never held twice in memory while it grows.
TEST(RtpDecoderH264, AssemblesAKeyFrameInMemoryOfTheLastOnesSize)
{
    constexpr size_t kFragment = 1400;
    constexpr size_t kKeyFrameFragments = 43; // about 60 KB
    CQVBuffer slice(kFragment);
    slice.Fill(0x5A);
    CQVRTPDecoderH264 decoder;
    const auto sendKeyFrame = [&](uint32_t timestamp) {
        decoder.PushPacket(Packet(timestamp, "67 42"));
        for (size_t index = 0; index < kKeyFrameFragments; ++index)
        {
            const char* header = index == 0 ? "7C 85 " : index + 1 == kKeyFrameFragments ? "7C 45 " : "7C 05 ";
            CQVRTPPacket packet = Packet(timestamp, header, index + 1 == kKeyFrameFragments);
            packet.payload.Append(slice);
            decoder.PushPacket(packet);
        }
    };
    const auto take = [&] {
        CQVBuffer frame;
        uint32_t timestamp = 0;
        bool key = false;
        EXPECT_TRUE(decoder.GetFrame(frame, timestamp, &key));
        return std::pair(frame.GetSize(), key);
    };

    sendKeyFrame(1);
    decoder.PushPacket(Packet(2, "41 01", true));
    const auto [firstSize, firstIsKey] = take();
    ASSERT_TRUE(firstIsKey);
    ASSERT_GT(firstSize, kFragment * kKeyFrameFragments);

    CQVMemory& memory = CQVMemory::Instance();
    const uint64_t before = memory.GetAllocated();
    memory.ResetPeaks();
    sendKeyFrame(3); // ends the frame between the two
    EXPECT_FALSE(take().second);
    decoder.PushPacket(Packet(4, "41 01", true));
    EXPECT_EQ(take(), std::pair(firstSize, true));
    EXPECT_LT(memory.GetPeak() - before, firstSize + firstSize / 4);
}

// Such frames become bubbles' payloads as they are: every frame leads, and nothing but a frame does.
TEST(RtpDecoderH264, LeadsEachFrameWithTheParameterSetsWhenAsked)
{
    CQVRTPDecoderH264 decoder;
    decoder.Init(0, 1, Base64Encode(FromHex("6742")), Base64Encode(FromHex("68CE")));
    decoder.SetConfigLeads(true);
    const std::string config = "000001 6742 000001 68CE ";
    const Texts frames = Depacketise(decoder, {Packet(1, "65 01"), Packet(2, "7C 81 01"), Packet(2, "7C 41 02"),
                                               Packet(3, "7C 45 03"), Packet(4, "78 0002 0601 0002 4101", true)});
    EXPECT_EQ(frames,
              (Texts{Hex(config + "000001 6501"), Hex(config + "000001 610102"), Hex(config + "000001 0601 000001 4101")}));
}

TEST(RtpDecoder, AFrameWithoutEndIsDropped)
{
    CQVRTPDecoderH264 h264;
    CQVRTPDecoderMPEG4 mpeg4;
    CQVRTPDecoderJpeg jpeg;
    jpeg.PushPacket(Packet(1, "00 000000 01 32 50 3C AA"));
    const CQVRTPPacket packet = Packet(1, std::string(2 << 16, '1'));
    // The JPEG picture's packets follow each other by their fragment offsets.
    constexpr uint32_t kJpegData = (1 << 16) - 8; // bytes of the picture a packet, behind its 8 of header
    const auto jpegPacket = [](int index) {
        const uint32_t offset = 1 + static_cast<uint32_t>(index) * kJpegData;
        return Packet(1, Format("00 %06X 01 32 50 3C", offset) + std::string(2 * kJpegData, '1'));
    };
    for (CQVRTPDecoder* decoder : std::initializer_list<CQVRTPDecoder*>{&h264, &mpeg4, &jpeg})
    {
        int accepted = 0;
        while (accepted < 1000 && decoder->PushPacket(decoder == &jpeg ? jpegPacket(accepted) : packet))
            ++accepted;
        EXPECT_NEAR(accepted, CQVRTPDecoder::kMaxFrameSize >> 16, 1) << decoder->GetClassName();
    }
}

// A camera that several clients share may name in RTP-Info the packet that it sent just before this client joined, or the one
// after a packet that it still sends; and a packet that comes twice leaves none out.
TEST(RtpDecoder, ALossIsAGapAfterTheFirstPacketThatCame)
{
    const struct
    {
        const char* name;
        uint16_t first; // from RTP-Info; 0 without
        std::vector<uint16_t> numbers;
        std::string lost;
    } cases[]{
        {"the packet that RTP-Info names", 100, {100, 101, 102}, ""},
        {"a client that joined after it", 100, {102, 103}, ""},
        {"a gap after the first packet", 100, {100, 102}, "(last=100 ; current=102)"},
        {"a gap after a late first packet", 100, {101, 103}, "(last=101 ; current=103)"},
        {"a first packet before the one named", 5, {0, 1, 2, 3, 4, 5}, ""},
        {"a first packet just before the one named", 52374, {52373, 52374}, ""},
        {"a gap after a first packet before the one named", 5, {1, 3}, "(last=1 ; current=3)"},
        {"the last number again", 100, {100, 101, 101, 102}, ""},
        {"the last number again at the wrap", 65534, {65534, 65535, 65535, 0, 1}, ""},
        {"a number further back", 100, {100, 101, 102, 100, 101}, "(last=102 ; current=100)"},
        {"without RTP-Info", 0, {7, 9}, "(last=7 ; current=9)"},
        {"the first number again without RTP-Info", 0, {7, 7, 8}, ""},
    };
    for (const auto& [name, first, numbers, lost] : cases)
    {
        const test::LogCapture log;
        CQVRTPDecoderGeneric decoder;
        decoder.Init(first);
        for (const uint16_t number : numbers)
        {
            CQVRTPPacket packet = Packet(0, "00");
            packet.sequenceNumber = number;
            decoder.PushPacket(packet);
        }
        EXPECT_EQ(log.Contains("rtp frame lost"), !lost.empty()) << name;
        EXPECT_TRUE(log.Contains(lost)) << name;
    }
}

// A sender that pauses its sound: the block that was being joined ends before the pause, and the next begins after it, also when
// the first packet after the pause makes a block on its own; a flush, as after a stall, hands over what waits.
TEST(RtpDecoderGeneric, EndsABlockAtAPause)
{
    CQVRTPDecoderGeneric decoder;
    decoder.Init(1);
    std::vector<std::pair<uint32_t, size_t>> blocks;
    uint16_t number = 1;
    const auto take = [&] {
        CQVBuffer frame;
        if (uint32_t start = 0; decoder.GetFrame(frame, start))
            blocks.emplace_back(start, frame.GetSize());
    };
    const auto push = [&](uint32_t timestamp, size_t size = 160) {
        CQVRTPPacket packet;
        packet.sequenceNumber = number++;
        packet.timestamp = timestamp;
        packet.payload.AppendString(std::string(size, '\x7F'));
        decoder.PushPacket(packet);
        take();
    };
    for (uint32_t block = 0; block < 16; ++block)
        push(1000 + 160 * block);
    for (uint32_t block = 0; block < 14; ++block)
        push(1000 + 16'000 + 160 * block);
    push(1000 + 32'000, 2400);
    decoder.Flush();
    take();
    // 13 packets make a block; the 3 after it end at the pause, and the 13 after the pause make the next. The one left ends at
    // the second pause, and the large packet after it leaves with the flush.
    EXPECT_EQ(blocks, (std::vector<std::pair<uint32_t, size_t>>{{1000, 2080},
                                                                {1000 + 13 * 160, 480},
                                                                {1000 + 16'000, 2080},
                                                                {1000 + 16'000 + 13 * 160, 160},
                                                                {1000 + 32'000, 2400}}));
}

// A packet that the network lost ends the block before it, as a pause does: a block is timed by its first packet and its length,
// so the samples after the hole would otherwise be put a packet early. A number counted twice, as from a sender that does not
// count its packets, is no loss.
TEST(RtpDecoderGeneric, EndsABlockAtALostPacket)
{
    CQVRTPDecoderGeneric decoder;
    decoder.Init(1);
    std::vector<std::pair<uint32_t, size_t>> blocks;
    CQVBuffer frame;
    for (uint32_t index = 0; index < 20; ++index)
    {
        if (index == 4)
            continue;
        CQVRTPPacket packet;
        packet.sequenceNumber = static_cast<uint16_t>(1 + index - (index > 9 ? 1 : 0)); // the 10th repeats the 9th's number
        packet.timestamp = 1000 + 160 * index;
        packet.payload.AppendString(std::string(160, '\x7F'));
        decoder.PushPacket(packet);
        if (uint32_t start = 0; decoder.GetFrame(frame, start))
            blocks.emplace_back(start, frame.GetSize());
    }
    decoder.Flush();
    if (uint32_t start = 0; decoder.GetFrame(frame, start))
        blocks.emplace_back(start, frame.GetSize());
    EXPECT_EQ(blocks, (std::vector<std::pair<uint32_t, size_t>>{{1000, 640}, {1000 + 5 * 160, 2080}, {1000 + 18 * 160, 320}}));
}

// A block of sound is timed by its own last packet, also where the first packet after a pause or a step of the sender's clock
// is what ends it: that packet belongs to the clock that follows.
TEST(RtpReceiver, TimesABlockThatAPauseEndsByItsOwnLastPacket)
{
    RtpReceiver receiver(10);
    receiver.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000);
    uint16_t number = 1;
    int64_t arrival = 0;
    const auto push = [&](uint32_t timestamp) {
        CQVRTPPacket packet;
        packet.sequenceNumber = number++;
        packet.timestamp = timestamp;
        packet.payload.AppendString(std::string(160, '\x7F'));
        receiver.Push(packet, arrival += 200'000);
    };
    for (uint32_t packet = 0; packet < 16; ++packet)
        push(1000 + 160 * packet);
    for (uint32_t packet = 0; packet < 13; ++packet)
        push(1000 + 80'000 + 160 * packet);

    std::vector<std::tuple<uint32_t, uint32_t, int64_t>> blocks; // first timestamp, and the last packet's
    CQVBuffer frame;
    uint64_t time = 0;
    uint32_t timestamp = 0;
    for (RtpReceiver::TLastPacket last; receiver.GetFrame(frame, time, nullptr, &timestamp, &last);)
        blocks.emplace_back(timestamp, last.timestamp, last.arrival);
    // 13 packets make a block, the 3 after it end at the step, and the 13 after it make the next.
    EXPECT_EQ(blocks, (std::vector<std::tuple<uint32_t, uint32_t, int64_t>>{{1000, 1000 + 12 * 160, 13 * 200'000},
                                                                            {1000 + 13 * 160, 1000 + 15 * 160, 16 * 200'000},
                                                                            {81'000, 81'000 + 12 * 160, 29 * 200'000}}));
}

// A sender that starts again, with another SSRC or with a new count from a new origin, goes on on the track's timeline one
// spacing after its latest packet, or after a pause of the track as long after it as its first packet came: its frames, what the
// watcher hears and its reports' RTP times alike, with no loss said for its new count. The frame that the old source left open,
// which the new source's first packet ends, keeps the old source's times. A count that jumps while the RTP times go on as the
// arrivals do is the same source.
TEST(RtpReceiver, PutsASenderThatStartsAgainOnTheTracksTimeline)
{
    struct TSent
    {
        uint32_t ssrc;
        uint16_t number;
        uint32_t timestamp;
        int64_t arrival;
    };
    struct TTimes final : RtpReceiver::Watcher
    {
        void OnFrame(uint64_t, uint32_t timestamp, const RtpReceiver::TLastPacket&) override { heard.push_back(timestamp); }
        std::vector<uint32_t> heard;
    };
    constexpr int64_t kPacket = 200'000; // 20 ms of sound, 160 samples
    // 20 packets of one source, then 20 of the next: a block is 13 of them.
    const auto sound = [](uint32_t ssrc, uint16_t number, uint32_t origin, int64_t gap) {
        std::vector<TSent> sent;
        for (uint32_t index = 0; index < 40; ++index)
        {
            const bool next = index >= 20;
            sent.push_back({next ? ssrc : 7u, static_cast<uint16_t>((next ? number : 100) + index % 20),
                            (next ? origin : 4000u) + 160 * (index % 20), kPacket * index + (next ? gap : 0)});
        }
        return sent;
    };
    // Of the second sender's first packet, 20 packets on: 2 s more after a pause of 2 s, and nothing more after a burst that held
    // it a second.
    constexpr uint32_t kOnTime = 4000 + 20 * 160;
    constexpr uint32_t kAfterPause = kOnTime + 2 * 8000;
    constexpr int64_t kPause = 2 * 10'000'000;
    constexpr int64_t kBurst = 10'000'000;
    constexpr uint32_t kLongLoss = 4000 + 20 * 160 + 600 * 8000; // the RTP time after 10 minutes of packets lost in a row
    const struct
    {
        const char* name;
        uint32_t ssrc;
        uint16_t number;
        uint32_t origin; // of the second sender's RTP times
        int64_t gap;     // before its first packet, beyond a packet's
        size_t restarts;
        std::vector<uint32_t> blocks; // the first timestamp of each
    } cases[]{
        {"another ssrc, counting from far ahead", 9, 40'000, 0x1000'0000, 0, 1, {4000, 6080, kOnTime, kOnTime + 2080}},
        {"another ssrc, counting from far behind", 9, 12, 0xF000'0000, 0, 1, {4000, 6080, kOnTime, kOnTime + 2080}},
        {"the same ssrc counting again from a new origin", 7, 30'000, 0x1000'0000, 0, 1, {4000, 6080, kOnTime, kOnTime + 2080}},
        {"another ssrc after a pause", 9, 40'000, 0x1000'0000, kPause, 1, {4000, 6080, kAfterPause, kAfterPause + 2080}},
        {"another ssrc counting from far behind after a pause",
         9,
         12,
         0xF000'0000,
         kPause,
         1,
         {4000, 6080, kAfterPause, kAfterPause + 2080}},
        {"the same ssrc counting again from a new origin after a pause",
         7,
         30'000,
         0x1000'0000,
         kPause,
         1,
         {4000, 6080, kAfterPause, kAfterPause + 2080}},
        {"another ssrc held a second", 9, 40'000, 0x1000'0000, kBurst, 1, {4000, 6080, kOnTime, kOnTime + 2080}},
        {"the same ssrc after a long loss",
         7,
         20'000,
         kLongLoss,
         int64_t{600} * 10'000'000,
         0,
         {4000, 6080, kLongLoss, kLongLoss + 2080}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const test::LogCapture log(LogLevel::Warning);
        TTimes watcher;
        RtpReceiver receiver(10);
        receiver.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000, &watcher);
        for (const TSent& sent : sound(test.ssrc, test.number, test.origin, test.gap))
        {
            CQVRTPPacket packet;
            packet.ssrc = sent.ssrc;
            packet.sequenceNumber = sent.number;
            packet.timestamp = sent.timestamp;
            packet.payload.AppendString(std::string(160, '\x7F'));
            receiver.Push(packet, sent.arrival);
        }
        EXPECT_EQ(receiver.GetRestartCount(), test.restarts);
        // The new sender's RTP time 800 after its first.
        EXPECT_EQ(receiver.ToTrackTimestamp(test.origin + 800), test.blocks[2] + 800);
        receiver.Stop();
        std::vector<uint32_t> blocks;
        CQVBuffer block;
        uint64_t time = 0;
        for (uint32_t timestamp = 0; receiver.GetFrame(block, time, nullptr, &timestamp);)
        {
            blocks.push_back(timestamp);
            EXPECT_EQ(time, RtpTicksToTime(timestamp, 8000));
        }
        EXPECT_EQ(blocks, test.blocks);
        if (test.restarts > 0)
        {
            std::vector<uint32_t> heard(40);
            for (uint32_t index = 0; index < 40; ++index)
                heard[index] = (index < 20 ? 4000 : test.blocks[2] - 20 * 160) + 160 * index;
            EXPECT_EQ(watcher.heard, heard);
            EXPECT_EQ(log.Text(), "");
        }
    }

    // Pictures whose frames end when the next one begins: the old source's last one ends at the new source's first packet.
    RtpReceiver pictures(10);
    auto decoder = std::make_unique<CQVRTPDecoderH264>();
    decoder->Init(0, 1, "", "");
    pictures.Start(std::move(decoder), 90'000);
    uint16_t number = 500;
    for (const auto& [ssrc, timestamp] : std::vector<std::pair<uint32_t, uint32_t>>{
             {1, 9000}, {1, 12'600}, {1, 16'200}, {2, 0xABCD'0000}, {2, 0xABCD'0000 + 3600}, {2, 0xABCD'0000 + 7200}})
    {
        CQVRTPPacket packet;
        packet.ssrc = ssrc;
        packet.sequenceNumber = ssrc == 1 ? number++ : static_cast<uint16_t>(number++ + 9000);
        packet.timestamp = timestamp;
        packet.payload = FromHex("65 88 84 21");
        pictures.Push(packet);
    }
    pictures.Stop();
    std::vector<uint32_t> frames;
    CQVBuffer frame;
    uint64_t time = 0;
    for (uint32_t timestamp = 0; pictures.GetFrame(frame, time, nullptr, &timestamp);)
        frames.push_back(timestamp);
    EXPECT_EQ(frames, (std::vector<uint32_t>{9000, 12'600, 16'200, 19'800, 23'400, 27'000}));
}

// A sender report of a source that has not sent yet, as a sender that starts again sends before its first packet, waits for that
// source: the watcher hears of it once, on the track's timeline, right after the first frame of that source, and not before. A
// report of the source that sends, or of the one that it followed, is none to keep, and one of another source waits on. Where
// packets may overtake each other, it waits a second more, as a stray of the source left may still move the new one; there the
// session's first packets wait for those that they overtook, and the report, kept meanwhile, waits past them.
TEST(RtpReceiver, KeepsAReportOfASourceThatHasNotSentYetUntilItsFirstFrame)
{
    struct THeard final : RtpReceiver::Watcher
    {
        void OnFrame(uint64_t, uint32_t timestamp, const RtpReceiver::TLastPacket&) override
        {
            heard.push_back("frame " + std::to_string(timestamp));
        }
        void OnReport(uint64_t ntpTime, uint32_t timestamp) override
        {
            heard.push_back("report " + std::to_string(ntpTime) + " " + std::to_string(timestamp));
        }
        std::vector<std::string> heard;
    };
    constexpr int64_t kPacket = 200'000; // 20 ms of sound, 160 samples
    const auto push = [](RtpReceiver& receiver, uint32_t ssrc, uint16_t number, uint32_t timestamp, int64_t arrival) {
        CQVRTPPacket packet;
        packet.ssrc = ssrc;
        packet.sequenceNumber = number;
        packet.timestamp = timestamp;
        packet.payload.AppendString(std::string(160, '\x7F'));
        receiver.Push(packet, arrival);
    };
    const struct
    {
        const char* name;
        uint32_t reported; // the SSRC of the report kept
        uint32_t next;     // of the sender's packets after the old source's
        bool overtaking = false;
        std::vector<std::string> heard; // after the old source's frames
    } cases[]{
        // The new source's RTP times go on one spacing after the old one's last: 4000 + 3 * 160 on the timeline.
        {"the new source's", 9, 9, false, {"frame 4480", "report 77 4400", "frame 4640"}},
        {"of another source than the one that comes", 5, 9, false, {"frame 4480", "frame 4640"}},
        {"of the source that sends", 7, 9, false, {"frame 4480", "frame 4640"}},
        {"the new source's, where packets overtake", 9, 9, true, {"frame 4480", "frame 4640", "report 77 4400"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        THeard watcher;
        RtpReceiver receiver(100);
        receiver.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000, &watcher);
        if (test.overtaking)
            receiver.ExpectOvertaking();
        // The new source's report, as of 80 samples before its first packet.
        int64_t arrival = 0;
        for (uint16_t index = 0; index < 3; ++index, arrival += kPacket)
            push(receiver, 7, static_cast<uint16_t>(100 + index), 4000 + 160 * index, arrival);
        receiver.KeepReport(test.reported, 77, 0x1000'0000 - 80);
        push(receiver, test.next, 40'000, 0x1000'0000, arrival);
        // A second later, past what the reordering waits for a stray of the source left.
        push(receiver, test.next, 40'001, 0x1000'0000 + 160, arrival + 10'000'000 + kPacket);
        const std::vector<std::string> heard(watcher.heard.begin() + std::min<size_t>(3, watcher.heard.size()),
                                             watcher.heard.end());
        EXPECT_EQ(heard, test.heard);
        // A report of the source left, after the change, is none to keep.
        receiver.KeepReport(7, 78, 4000);
        push(receiver, 7, 101, 4000 + 160, arrival + 10'000'000 + 2 * kPacket);
        EXPECT_EQ(std::ranges::count_if(watcher.heard, [](const std::string& each) { return each.starts_with("report 78"); }), 0);
    }
}

// Pictures of two packets each, the second marked, whose sender changes at one packet: to another SSRC whose numbers and RTP
// times both run on (as after an SSRC collision), which is the same stream and moves nothing; to one whose numbers run on and
// whose RTP times take a new origin, whose first packet may be the rest of a picture that the old source left open and so
// belongs to that picture's time; to a true restart with a new count, placed a spacing after the last picture, even where its
// times happen to lie near the old ones. Every picture is then handed over once, at its own time on the track's timeline, also
// where the old source's last packet comes after the new one's first, as over UDP: numbers that run on give it its place.
TEST(RtpReceiver, TellsAStreamThatOnlyTookAnotherSsrcFromASenderThatStartedAgain)
{
    constexpr uint32_t kSpacing = 3600; // 40 ms at 90 kHz
    constexpr int64_t kPeriod = 400'000;
    constexpr size_t kPictures = 20;
    struct TNew
    {
        uint32_t ssrc;
        std::optional<uint16_t> number; // of its first packet; none: the old count's next
        std::optional<uint32_t> origin; // its RTP time of the first picture; none: the old source's
    };
    const struct
    {
        const char* name;
        size_t changeAt; // the first packet of the new source
        TNew next;
        bool strayAfter = false; // the old source's last packet comes after the new source's first
        size_t restarts = 0;
        size_t renames = 0;
        std::vector<size_t> lost = {}; // pictures that are not handed over
        bool overtakes = false;        // the session says that its packets may overtake each other, as over UDP
    } cases[]{
        {"numbers and times run on, between two pictures", 14, {2, {}, {}}, false, 0, 1},
        {"numbers and times run on, within a picture", 13, {2, {}, {}}, false, 0, 1},
        {"numbers run on, times from a new origin, between two pictures", 14, {2, {}, 0x8000'0000}, false, 1, 0},
        {"numbers run on, times from a new origin, within a picture", 13, {2, {}, 0x8000'0000}, false, 1, 0},
        {"a true restart, new numbers and times", 14, {2, 40'000, 0x8000'0000}, false, 1, 0},
        {"a true restart whose times happen to lie near", 14, {2, 40'000, 9000 + 3 * kSpacing}, false, 1, 0},
        {"numbers and times run on, the old source's last packet after the new one's first", 14, {2, {}, {}}, true, 0, 1},
        {"numbers and times run on within a picture, the old source's last packet after the new one's first",
         13,
         {2, {}, {}},
         true,
         0,
         1},
        {"numbers run on, times from a new origin, the old source's last packet after the new one's first",
         14,
         {2, {}, 0x8000'0000},
         true,
         1,
         0},
        {"a true restart, the old source's last packet after the new one's first, on a link that overtakes",
         14,
         {2, 40'000, 0x8000'0000},
         true,
         1,
         0,
         {},
         true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const test::LogCapture log(LogLevel::Warning);
        struct TPacket
        {
            CQVRTPPacket packet;
            int64_t arrival;
        };
        std::vector<TPacket> sent;
        for (size_t index = 0; index < 2 * kPictures; ++index)
        {
            const size_t picture = index / 2;
            const bool last = index % 2 == 1;
            const bool next = index >= test.changeAt;
            CQVRTPPacket packet;
            packet.ssrc = next ? test.next.ssrc : 1;
            const auto counted = static_cast<uint16_t>(500 + index);
            packet.sequenceNumber =
                next && test.next.number ? static_cast<uint16_t>(*test.next.number + index - test.changeAt) : counted;
            const uint32_t origin = next && test.next.origin ? *test.next.origin : 9000;
            packet.timestamp = origin + kSpacing * static_cast<uint32_t>(picture);
            packet.marker = last;
            packet.payload = FromHex(last ? "7C 41 22 33" : "7C 81 88 84"); // an FU-A of a slice: its start, then its end
            sent.push_back({std::move(packet), kPeriod * static_cast<int64_t>(picture) + (last ? 10'000 : 0)});
        }
        if (test.strayAfter) // each keeps the arrival of its place
            std::swap(sent[test.changeAt - 1].packet, sent[test.changeAt].packet);
        RtpReceiver receiver(64);
        auto decoder = std::make_unique<CQVRTPDecoderH264>();
        decoder->Init(0, 1, "", "");
        receiver.Start(std::move(decoder), 90'000);
        if (test.overtakes)
            receiver.ExpectOvertaking();
        for (const TPacket& each : sent)
            receiver.Push(each.packet, each.arrival);
        receiver.Stop();
        EXPECT_EQ(receiver.GetRestartCount(), test.restarts);
        EXPECT_EQ(receiver.GetRenameCount(), test.renames);
        std::vector<uint32_t> frames;
        CQVBuffer frame;
        uint64_t time = 0;
        for (uint32_t timestamp = 0; receiver.GetFrame(frame, time, nullptr, &timestamp);)
        {
            frames.push_back(timestamp);
            EXPECT_EQ(HexEncode(frame), Hex("00 00 01 61 88 84 22 33")); // whole, never half of a picture
        }
        std::vector<uint32_t> expected;
        for (size_t picture = 0; picture < kPictures; ++picture)
            if (std::ranges::find(test.lost, picture) == test.lost.end())
                expected.push_back(9000 + kSpacing * static_cast<uint32_t>(picture));
        EXPECT_EQ(frames, expected);
        // The new source's reports are put on the timeline with its packets.
        const uint32_t newOrigin = test.next.origin.value_or(9000);
        EXPECT_EQ(receiver.ToTrackTimestamp(newOrigin + kSpacing * 15), 9000 + kSpacing * 15);
        // A picture lost is said as such, and nothing else is.
        EXPECT_EQ(log.Count("(warning)"), test.lost.size()) << log.Text();
        EXPECT_EQ(log.Count("rtp frame lost"), test.lost.size()) << log.Text();
    }
}

TEST(RtpDecoderJpeg, RebuildsTheHeaders)
{
    CQVRTPDecoderJpeg decoder;
    const Texts frames = Depacketise(decoder, {Packet(1, "00 000000 01 32 50 3C AA", true),
                                               Packet(2, "00 000000 40 32 00 00 0040FFFF AAFFD9", true),
                                               Packet(3, "00 000100 01 32 50 3C BB", true), // its first packet was lost
                                               Packet(4, "00 000000 01 FF 50 3C 00000080 0102", true)});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size() / 2, 623u + 3);
    EXPECT_THAT(frames[0], HasSubstr(Hex("FFDB 0043 00 10 0B 0C 0E")));
    EXPECT_THAT(frames[0], HasSubstr(Hex("FFC0 0011 08 01E0 0280 03 012200 021101 031101")));
    EXPECT_THAT(frames[1], HasSubstr(Hex("0001 0001 0000 FFDD 0004 0040")));
    EXPECT_THAT(frames[1], HasSubstr(Hex("FFC0 0011 08 0800 0800 03 012100")));
    EXPECT_THAT(frames[1], testing::EndsWith(Hex("003F00 AA FFD9")));
}

// A picture that RFC 2435 gives no meaning to is dropped with the rest of its packets, between good ones, and said once.
TEST(RtpDecoderJpeg, DropsWhatTheRfcReserves)
{
    const std::string good = "00 000000 01 32 50 3C AA";
    const std::string rest = "00 000004 01 32 50 3C BB";
    const std::string tables = "00 00 0080" + std::string(2 * 128, '7');
    const struct
    {
        const char* name;
        std::string first; // of the bad picture, whose second packet is `rest`
        std::string_view dropped;
    } cases[]{
        {"a reserved type", "00 000000 02 32 50 3C AA", CQVRTPDecoderJpeg::kReservedType},
        {"a reserved type with restart markers", "00 000000 42 32 50 3C 00400000 AA", CQVRTPDecoderJpeg::kReservedType},
        {"a type that the session would have to define", "00 000000 80 32 50 3C AA", CQVRTPDecoderJpeg::kReservedType},
        {"Q 0", "00 000000 01 00 50 3C AA", CQVRTPDecoderJpeg::kReservedQuality},
        {"Q 110", "00 000000 01 6E 50 3C AA", CQVRTPDecoderJpeg::kReservedQuality},
        {"Q 127", "00 000000 01 7F 50 3C AA", CQVRTPDecoderJpeg::kReservedQuality},
        {"Q 200 without tables, none before", "00 000000 01 C8 50 3C 00000000 AA", CQVRTPDecoderJpeg::kMissingTables},
        {"Q 255 without tables", "00 000000 01 FF 50 3C 00000000 AA", CQVRTPDecoderJpeg::kMissingTables},
        {"tables past the packet", "00 000000 01 C8 50 3C 00000080 0102", CQVRTPDecoderJpeg::kCutTables},
    };
    for (const auto& [name, first, dropped] : cases)
    {
        const test::LogCapture log(LogLevel::Error);
        CQVBadInput badInput;
        badInput.SetLabel([] { return std::string("Camera - 1"); });
        CQVRTPDecoderJpeg decoder;
        decoder.SetBadInput(&badInput);
        const Texts frames =
            Depacketise(decoder, {Packet(1, good, true), Packet(2, first), Packet(2, rest, true), Packet(3, good, true),
                                  Packet(4, first), Packet(4, rest, true), Packet(5, good, true)});
        EXPECT_EQ(frames.size(), 3u) << name;
        EXPECT_EQ(log.Count("stream Camera - 1 : bad input from the camera, dropped : " + std::string(dropped)), 1u)
            << name << "\n"
            << log.Text();
        EXPECT_EQ(log.Count("bad input"), 1u) << name;
        badInput.End();
        EXPECT_TRUE(log.Contains("end of bad input from the camera, 2 dropped")) << name << "\n" << log.Text();
    }
}

// Below 255, a Q's tables hold for the session once a picture has brought them; Q 99 is the last that the tables are made from.
// A picture that lost a packet would decode to garbage: its fragment offsets show the gap, and it is dropped and said.
TEST(RtpDecoderJpeg, DropsAPictureThatLostAPacket)
{
    const test::LogCapture log(LogLevel::Error);
    CQVBadInput badInput;
    // The second is too large for the main header, and travels in header extensions.
    for (const auto& [width, height] : {std::pair<uint16_t, uint16_t>{320, 240}, {2560, 1440}})
    {
        CQVRTPEncoderJpeg encoder;
        encoder.Init(rtp_payload::kJpeg, 1);
        const CQVBuffer file = MakeJpeg({.type = 1, .width = width, .height = height}, 60'000);
        const std::vector<CQVRTPPacket> packets = Packetise(encoder, file);
        ASSERT_GE(packets.size(), 4u);
        ASSERT_EQ(packets[1].extension, width > 2040);
        for (const size_t lost : {size_t{1}, packets.size() - 2, packets.size()})
        {
            CQVRTPDecoderJpeg decoder;
            decoder.Init(0, 0, 0);
            decoder.SetBadInput(&badInput);
            std::vector<CQVRTPPacket> sent = packets;
            if (lost < sent.size())
                sent.erase(sent.begin() + static_cast<std::ptrdiff_t>(lost));
            const Texts frames = Depacketise(decoder, sent);
            EXPECT_EQ(frames.size(), lost < packets.size() ? 0u : 1u) << width << " " << lost;
        }
    }
    EXPECT_EQ(log.Count("bad input from the camera, dropped : rtp/jpeg picture that lost a packet"), 1) << log.Text();
}

TEST(RtpDecoderJpeg, KeepsTheTablesOfAQuality)
{
    const test::LogCapture log(LogLevel::Error);
    CQVRTPDecoderJpeg decoder;
    const std::string table = std::string(2 * 64, '3') + std::string(2 * 64, '4');
    const Texts frames =
        Depacketise(decoder, {Packet(1, "00 000000 01 C8 50 3C 00000080" + table + " AA", true),
                              Packet(2, "00 000000 01 C8 50 3C 00000000 BB", true), Packet(3, "00 000000 01 63 50 3C CC", true)});
    ASSERT_EQ(frames.size(), 3u);
    for (const std::string& frame : {frames[0], frames[1]})
        EXPECT_THAT(frame, HasSubstr(Hex("FFDB 0043 00" + std::string(2 * 64, '3') + "FFDB 0043 01")));
    EXPECT_THAT(frames[2], HasSubstr(Hex("FFDB 0043 00 01 01 01")));
    EXPECT_FALSE(log.Contains("bad input"));
}

// The last packet of a picture comes after the first of the next: it is put back in its place, and the two pictures leave in
// their order. Once its place was given up, the picture that lost it is dropped, and the late packet makes no picture after the
// next one.
TEST(RtpReceiver, ALateJpegPacketKeepsThePicturesInTheirOrder)
{
    constexpr int64_t kMs = 10'000;
    CQVRTPEncoderJpeg encoder;
    encoder.Init(rtp_payload::kJpeg, 1);
    const CQVBuffer file = MakeJpeg({.type = 1, .width = 320, .height = 240}, 60'000);
    std::vector<CQVRTPPacket> first = Packetise(encoder, file, 90'000);
    const std::vector<CQVRTPPacket> second = Packetise(encoder, file, 93'600);
    ASSERT_GE(first.size(), 3u);
    const CQVRTPPacket late = first.back();
    first.pop_back();
    const struct
    {
        const char* name;
        int64_t lateBy; // after the next picture's first packet
        std::vector<uint32_t> timestamps;
    } cases[]{
        {"late by one packet", 1 * kMs, {0, 3600}}, // from the first that came
        {"later than its place is kept", 2 * RtpReorder::kFirstWait, {3600}},
    };
    for (const auto& test : cases)
    {
        RtpReceiver receiver(8);
        receiver.Start(std::make_unique<CQVRTPDecoderJpeg>(), 90'000);
        int64_t arrival = 0;
        for (const CQVRTPPacket& packet : first)
            receiver.Push(packet, arrival += kMs);
        receiver.Push(second.front(), arrival += kMs);
        const int64_t nextAt = arrival;
        for (size_t index = 1; index < second.size(); ++index)
        {
            if (test.lateBy < 2 * kMs && index == 1)
                receiver.Push(late, nextAt + test.lateBy);
            receiver.Push(second[index], arrival = std::max(arrival + kMs, nextAt + test.lateBy + kMs));
        }
        if (test.lateBy >= 2 * kMs)
            receiver.Push(late, arrival += kMs);
        receiver.Stop();

        std::vector<uint32_t> timestamps;
        CQVBuffer frame;
        uint64_t time = 0;
        for (uint32_t timestamp = 0; receiver.GetFrame(frame, time, nullptr, &timestamp);)
        {
            timestamps.push_back(timestamp);
            EXPECT_GT(frame.GetSize(), 60'000u) << test.name; // whole
        }
        EXPECT_EQ(timestamps, test.timestamps) << test.name;
    }
}

// A watcher hears of each packet that a block of sound joins, with its own time, arrival and place on the connection, as it
// comes; of pictures, of each frame by its last packet, as it is collected.
TEST(RtpReceiver, LetsItsWatcherHearEachPacketOfABlockOfSound)
{
    using Heard = std::tuple<uint64_t, uint32_t, int64_t, uint64_t>; // time, timestamp, arrival, position
    struct Watcher final : RtpReceiver::Watcher
    {
        void OnFrame(uint64_t time, uint32_t timestamp, const RtpReceiver::TLastPacket& last) override
        {
            heard.emplace_back(time, timestamp, last.arrival, last.position);
        }
        std::vector<Heard> heard;
    };

    Watcher watcher;
    RtpReceiver sound(10);
    sound.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000, &watcher);
    std::vector<Heard> expected;
    for (uint32_t index = 0; index < 20; ++index)
    {
        const uint32_t timestamp = 4000 + 160 * index;
        const int64_t arrival = 1'000'000 + 2'000'000 * (index / 10); // in two bursts
        sound.Push(Packet(timestamp, std::string(2 * 160, '5')), arrival, 2 * index + 1);
        expected.emplace_back(RtpTicksToTime(timestamp, 8000), timestamp, arrival, 2 * index + 1);
    }
    sound.Stop();
    EXPECT_EQ(watcher.heard, expected);
    CQVBuffer block;
    uint64_t time = 0;
    ASSERT_TRUE(sound.GetFrame(block, time));
    EXPECT_EQ(block.GetSize(), 2080u);
    EXPECT_EQ(time, RtpTicksToTime(4000, 8000));

    Watcher frames;
    RtpReceiver pictures(10);
    auto decoder = std::make_unique<CQVRTPDecoderH264>();
    decoder->Init(0, 1, "", "");
    pictures.Start(std::move(decoder), 90000, &frames);
    pictures.Push(Packet(9000, "7C 85 AA"), 10, 1);
    pictures.Push(Packet(9000, "7C 45 BB", true), 20, 2);
    pictures.Stop();
    EXPECT_EQ(frames.heard, (std::vector<Heard>{{RtpTicksToTime(9000, 90000), 9000, 20, 2}}));
}

TEST(RtpReceiver, JoinsAudioIntoBlocksAndKeepsTheNewest)
{
    RtpReceiver receiver(2);
    receiver.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000);
    for (uint32_t index = 0; index < 3 * 13; ++index)
        receiver.Push(Packet(160 * index, std::string(2 * 160, '5')));
    receiver.Stop();

    CQVBuffer block;
    uint64_t time = 0;
    for (const int firstPacket : {13, 26})
    {
        ASSERT_TRUE(receiver.GetFrame(block, time));
        EXPECT_EQ(block.GetSize(), 2080u);
        EXPECT_EQ(time, RtpTicksToTime(160 * firstPacket, 8000));
    }
    EXPECT_FALSE(receiver.GetFrame(block, time));
}

// The frames that the owner never took are lost with the session, and said with their count, once.
TEST(RtpReceiver, SaysTheFramesThatWaitedWhenTheSessionEnded)
{
    const test::LogCapture log(LogLevel::Warning);
    RtpReceiver receiver(20);
    receiver.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000);
    for (uint32_t index = 0; index < 3 * 13; ++index)
        receiver.Push(Packet(160 * index, std::string(2 * 160, '5')));
    receiver.Stop();
    CQVBuffer block;
    uint64_t time = 0;
    ASSERT_TRUE(receiver.GetFrame(block, time));
    receiver.Reset();
    receiver.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000);
    receiver.Reset();
    EXPECT_EQ(log.Count("rtp data lost"), 1) << log.Text();
    EXPECT_TRUE(log.Contains("rtp data lost: 2 frames that waited when the session ended")) << log.Text();
}

// An ordinary end hands over the picture that only the next one's first packet would have ended, and a picture that waited for a
// missing packet: the owner may still take them, and what it leaves of them goes with the session unsaid. Whole frames that it
// never took are said.
TEST(RtpReceiver, SaysOnlyTheWholeFramesThatTheEndOfTheSessionLeft)
{
    const struct
    {
        const char* name;
        size_t taken;     // after Stop
        size_t forgotten; // said
    } cases[]{
        {"the whole frame taken", 1, 0},
        {"the end's frames taken too", 3, 0},
        {"the whole frame left", 0, 1},
    };
    for (const auto& [name, taken, forgotten] : cases)
    {
        SCOPED_TRACE(name);
        const test::LogCapture log(LogLevel::Warning);
        RtpReceiver receiver(20);
        auto decoder = std::make_unique<CQVRTPDecoderH264>();
        decoder->Init(0, 1, "", "");
        receiver.Start(std::move(decoder), 90'000);
        // A whole picture, one that a packet held for order would end, one after the missing packet, and one that the next
        // timestamp would end: the end hands over what it can of the others.
        for (const auto& [number, timestamp, payload] : std::vector<std::tuple<uint16_t, uint32_t, const char*>>{
                 {1, 3600, "65 01"}, {2, 7200, "41 02"}, {4, 10800, "41 03"}, {5, 14400, "41 04"}})
        {
            CQVRTPPacket packet = Packet(timestamp, payload);
            packet.sequenceNumber = number;
            receiver.Push(packet);
        }
        receiver.Stop();
        EXPECT_EQ(receiver.GetFrameCount(), 3u);
        CQVBuffer frame;
        uint64_t time = 0;
        for (size_t index = 0; index < taken; ++index)
            ASSERT_TRUE(receiver.GetFrame(frame, time));
        receiver.Reset();
        EXPECT_EQ(log.Count("rtp data lost"), forgotten ? 1 : 0) << log.Text();
        if (forgotten > 0)
        {
            EXPECT_TRUE(log.Contains(Format("rtp data lost: %zu frames that waited when the session ended", forgotten)))
                << log.Text();
        }
    }
}

// A queue that is full loses its oldest pictures up to the next key frame, so that what it gives after the gap can be decoded,
// and says the run once, with its count and its span by the RTP times, when frames are taken again.
TEST(RtpReceiver, LosesWholePicturesUpToAKeyFrameAndSaysThemOnce)
{
    const test::LogCapture log(LogLevel::Warning);
    RtpReceiver receiver(12);
    auto decoder = std::make_unique<CQVRTPDecoderH264>();
    decoder->Init(0, 1, "", "");
    receiver.Start(std::move(decoder), 90'000);
    // Groups of five pictures, 40 ms apart, each led by a key frame.
    constexpr uint32_t kPictures = 31;
    for (uint32_t picture = 0; picture < kPictures; ++picture)
        receiver.Push(
            Packet(3600 * (picture + 1), (picture % 5 == 0 ? "65 " : "41 ") + HexEncode(AsBytes(Format("%02u", picture))), true));
    receiver.Stop();
    CQVBuffer frame;
    uint64_t time = 0;
    bool keyFrame = false;
    std::vector<std::pair<std::string, bool>> kept;
    while (receiver.GetFrame(frame, time, &keyFrame))
        kept.emplace_back(frame.GetText().substr(4, 2), keyFrame); // past the start code and the unit's header
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(kept.front().second) << kept.front().first;
    EXPECT_EQ(kept.front().first, "20");
    EXPECT_EQ(kept.back().first, "30");
    EXPECT_EQ(kept.size(), 11u);
    EXPECT_EQ(log.Count("rtp data lost"), 1) << log.Text();
    EXPECT_TRUE(log.Contains("rtp data lost: 20 frames in a row, 0.8 s by their rtp times")) << log.Text();
}

// The receivers of a session share a bound in bytes: beyond it the one that holds the most loses its oldest frames, so that the
// sound of a backlog, within half the bound, is kept whole beside its pictures, and a sound that alone overruns the bound keeps
// its newest blocks. The room of what the owner takes comes back.
TEST(RtpReceiver, HoldsWhatItsSessionsBoundInBytesAllows)
{
    constexpr size_t kBlockBytes = 13 * 160;   // the generic depacketiser joins 13 packets of G.711 into a block
    constexpr size_t kPictureBytes = 3 + 1000; // the start code, the unit
    constexpr size_t kBound = 64 * 1024;
    struct Case
    {
        const char* name;
        uint32_t blocks;
        uint32_t pictures;
        size_t blocksKept;
        size_t picturesKept;
    };
    constexpr size_t kBlockRoom = kBlockBytes + RtpWaitBound::kSlotBytes;
    constexpr size_t kPictureRoom = kPictureBytes + RtpWaitBound::kSlotBytes;
    const std::vector<Case> cases{
        {"sound and more pictures than the bound holds", 12, 100, 12, (kBound - 12 * kBlockRoom) / kPictureRoom},
        {"sound alone beyond the bound", 40, 0, kBound / kBlockRoom, 0},
        {"both within the bound", 10, 20, 10, 20},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const test::LogCapture log(LogLevel::Warning);
        RtpWaitBound bound(kBound);
        RtpReceiver pictures(4096, &bound);
        RtpReceiver sound(65'536, &bound);
        auto decoder = std::make_unique<CQVRTPDecoderH264>();
        decoder->Init(0, 1, "", "");
        pictures.Start(std::move(decoder), 90'000);
        sound.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000);
        // A picture every 40 ms, a packet of sound every 20 ms, the sound first; each track numbers its own.
        const auto numbered = [](CQVRTPPacket packet, uint32_t number) {
            packet.sequenceNumber = static_cast<uint16_t>(number);
            return packet;
        };
        size_t most = 0;
        for (uint32_t packet = 0; packet < 13 * each.blocks || packet < 2 * each.pictures; ++packet)
        {
            if (packet < 13 * each.blocks)
                sound.Push(numbered(Packet(160 * packet, std::string(2 * 160, '5')), packet));
            if (const uint32_t picture = packet / 2; packet % 2 == 0 && picture < each.pictures)
                pictures.Push(
                    numbered(Packet(3600 * (picture + 1),
                                    "41" + HexEncode(AsBytes(Format("%04u", picture))) + std::string(2 * (1000 - 5), '0'), true),
                             picture));
            most = std::max(most, bound.GetBytes());
        }
        pictures.Stop();
        sound.Stop();
        EXPECT_LE(most, kBound);
        EXPECT_EQ(bound.GetBytes(), pictures.GetWaitingBytes() + sound.GetWaitingBytes());

        CQVBuffer frame;
        uint64_t time = 0;
        std::vector<uint64_t> blocks;
        while (sound.GetFrame(frame, time))
            blocks.push_back(time);
        ASSERT_EQ(blocks.size(), each.blocksKept);
        // The newest are kept, in their order.
        for (size_t at = 0; at < blocks.size(); ++at)
            EXPECT_EQ(blocks[at], RtpTicksToTime(kBlockBytes * (each.blocks - blocks.size() + at), 8000)) << at;
        Texts kept;
        while (pictures.GetFrame(frame, time))
            kept.emplace_back(frame.GetText().substr(4, 4)); // past the start code and the unit's header
        ASSERT_EQ(kept.size(), each.picturesKept);
        if (!kept.empty())
        {
            EXPECT_EQ(kept.back(), Format("%04u", each.pictures - 1));
        }
        EXPECT_EQ(bound.GetBytes(), 0u);

        const size_t lost = each.blocks - each.blocksKept + each.pictures - each.picturesKept;
        const size_t tracksLost = (each.blocks > each.blocksKept) + (each.pictures > each.picturesKept);
        EXPECT_EQ(log.Count("rtp data lost"), tracksLost) << log.Text();
        if (lost > 0)
        {
            EXPECT_TRUE(log.Contains(Format("rtp data lost: %zu frames in a row", lost))) << log.Text();
        }
    }
}

// The packets that a receiver's reordering holds for one that they overtook count in its session's bound and in the process's
// budget beside its frames, until they go on or are forgotten.
TEST(RtpReceiver, CountsThePacketsThatItHoldsForAMissingOneInItsBudget)
{
    constexpr size_t kPacketBytes = 160;
    RtpWaitBudget budget(size_t{1} << 30);
    RtpWaitBound bound(size_t{1} << 20, budget);
    RtpReceiver sound(64, &bound);
    sound.Start(std::make_unique<CQVRTPDecoderGeneric>(), 8000);
    const auto numbered = [](uint32_t number) {
        CQVRTPPacket packet = Packet(160 * number, std::string(2 * kPacketBytes, '5'));
        packet.sequenceNumber = static_cast<uint16_t>(number);
        return packet;
    };
    sound.Push(numbered(0));
    const size_t frames = sound.GetWaitingBytes();
    // The second is missing: the three after it wait for it.
    for (uint32_t number = 2; number < 5; ++number)
        sound.Push(numbered(number));
    EXPECT_EQ(sound.GetWaitingBytes(), frames);
    EXPECT_EQ(bound.GetBytes(), frames + 3 * kPacketBytes);
    EXPECT_EQ(budget.GetBytes(), bound.GetBytes());
    sound.Push(numbered(1));
    EXPECT_EQ(bound.GetBytes(), sound.GetWaitingBytes());
    EXPECT_EQ(budget.GetBytes(), bound.GetBytes());

    // Held again, then forgotten with the session.
    for (uint32_t number = 6; number < 9; ++number)
        sound.Push(numbered(number));
    EXPECT_EQ(bound.GetBytes(), sound.GetWaitingBytes() + 3 * kPacketBytes);
    sound.Reset();
    EXPECT_EQ(bound.GetBytes(), 0u);
    EXPECT_EQ(budget.GetBytes(), 0u);
}

// Sessions on threads of their own that all get a backlog at once share the process's budget: while they fill it, the sum stays
// within twice the budget; once each has stepped, within the budget; and each keeps what its share holds, its newest pictures,
// saying once what it lost.
TEST(RtpWaitBudget, HoldsTheBacklogsOfSessionsOnTheirOwnThreadsWithinItTogether)
{
    constexpr size_t kSessions = 8;
    constexpr uint32_t kPictures = 200;
    constexpr size_t kPictureRoom = 3 + 1000 + RtpWaitBound::kSlotBytes; // the start code, the unit, the slot
    constexpr size_t kSharePictures = 40;
    RtpWaitBudget budget(kSessions * kSharePictures * kPictureRoom);
    const test::LogCapture log(LogLevel::Warning);
    std::vector<CQVRTPPacket> packets;
    for (uint32_t picture = 0; picture < kPictures; ++picture)
    {
        packets.push_back(Packet(3600 * (picture + 1),
                                 "41" + HexEncode(AsBytes(Format("%04u", picture))) + std::string(2 * (1000 - 5), '0'), true));
        packets.back().sequenceNumber = static_cast<uint16_t>(picture);
    }
    std::atomic<size_t> most{0};
    std::barrier together(kSessions);
    std::vector<Texts> kept(kSessions);
    {
        std::vector<std::jthread> sessions;
        for (size_t session = 0; session < kSessions; ++session)
            sessions.emplace_back([&, session] {
                RtpWaitBound bound(size_t{1} << 30, budget);
                RtpReceiver pictures(4096, &bound);
                auto decoder = std::make_unique<CQVRTPDecoderH264>();
                decoder->Init(0, 1, "", "");
                pictures.Start(std::move(decoder), 90'000);
                together.arrive_and_wait(); // every session has joined
                for (const CQVRTPPacket& packet : packets)
                {
                    pictures.Push(packet);
                    for (size_t now = budget.GetBytes(), seen = most; now > seen && !most.compare_exchange_weak(seen, now);)
                    {
                    }
                }
                pictures.Stop();
                together.arrive_and_wait();
                bound.GiveWay();
                together.arrive_and_wait();
                EXPECT_LE(budget.GetBytes(), budget.GetMaxBytes());
                together.arrive_and_wait();
                CQVBuffer frame;
                for (uint64_t time = 0; pictures.GetFrame(frame, time);)
                    kept[session].emplace_back(frame.GetText().substr(4, 4));
            });
    }
    EXPECT_LE(most, 2 * budget.GetMaxBytes());
    EXPECT_EQ(budget.GetBytes(), 0u);
    for (const Texts& each : kept)
    {
        ASSERT_GE(each.size(), kSharePictures - 1);
        EXPECT_EQ(each.back(), Format("%04u", kPictures - 1));
    }
    EXPECT_EQ(log.Count("to stay within the memory that the server gives to waiting frames"), kSessions) << log.Text();
}

// Frames leave in the order in which they came while the owner takes some now and then, so that the circle of slots wraps and
// grows meanwhile, and a full queue loses its oldest.
TEST(RtpReceiver, KeepsItsFramesInOrderAsItsQueueWrapsAndGrows)
{
    const test::LogCapture log(LogLevel::Warning);
    RtpReceiver receiver(20);
    auto decoder = std::make_unique<CQVRTPDecoderH264>();
    decoder->Init(0, 1, Base64Encode(FromHex("6742")), Base64Encode(FromHex("68CE")));
    decoder->SetConfigLeads(true);
    receiver.Start(std::move(decoder), 90'000);
    EXPECT_EQ(receiver.GetConfigLead(), 10u);

    uint32_t sent = 0;
    const auto send = [&](int count) {
        for (int index = 0; index < count; ++index, ++sent)
            receiver.Push(Packet(3600 * (sent + 1), "41 " + HexEncode(AsBytes(Format("%04u", sent)))));
    };
    std::vector<uint64_t> times;
    Texts frames;
    const auto take = [&](int count) {
        CQVBuffer frame;
        uint64_t time = 0;
        for (int index = 0; index < count && receiver.GetFrame(frame, time); ++index)
        {
            frames.emplace_back(frame.GetText().substr(receiver.GetConfigLead() + 4)); // past the unit's start code and header
            times.push_back(time);
        }
    };
    send(6);  // five whole frames: the last waits for the next timestamp
    take(3);  // the circle's first slots come free
    send(12); // it wraps, then grows
    take(4);
    send(25); // more than it keeps
    take(100);

    ASSERT_EQ(frames.size(), 3u + 4u + 20u);
    const Texts expected{"0000", "0001", "0002", "0003", "0004", "0005", "0006"};
    EXPECT_EQ(Texts(frames.begin(), frames.begin() + 7), expected);
    EXPECT_EQ(frames[7], "0022");
    EXPECT_EQ(frames.back(), "0041");
    EXPECT_TRUE(std::ranges::is_sorted(times));
    EXPECT_EQ(std::ranges::adjacent_find(times), times.end());
    // The run of 15 frames lost is said once, with its length, when frames are taken again, not frame by frame: from the first
    // lost to the first kept, 15 spacings of 40 ms.
    EXPECT_EQ(log.Count("rtp data lost"), 1) << log.Text();
    EXPECT_TRUE(log.Contains("rtp data lost: 15 frames in a row, 0.6 s by their rtp times")) << log.Text();
}

// The owner chooses the memory of the frames to come by what it hands back with the frame it takes, so that memory must come
// back as one of the next frames, and not wait in the queue's free slots.
TEST(RtpReceiver, AssemblesAFrameSoonInTheMemoryTheOwnerGaveBack)
{
    RtpReceiver receiver(20);
    auto decoder = std::make_unique<CQVRTPDecoderH264>();
    decoder->Init(0, 1, "", "");
    receiver.Start(std::move(decoder), 90'000);
    uint32_t timestamp = 0;
    const auto send = [&] { receiver.Push(Packet(timestamp += 3600, "41 01 02 03")); };
    CQVBuffer frame;
    uint64_t time = 0;
    for (int index = 0; index < 12; ++index) // past the queue's first slots
    {
        send();
        receiver.GetFrame(frame, time);
    }

    frame.Reserve(1 << 16);
    const uint8_t* const given = frame.GetData();
    std::vector<const uint8_t*> used; // the frames in the depacketiser's hands meanwhile come first
    for (int index = 0; index < 4; ++index)
    {
        send();
        ASSERT_TRUE(receiver.GetFrame(frame, time));
        used.push_back(frame.GetData());
    }
    EXPECT_THAT(used, testing::Contains(given));
}

// The silence is counted on the ticks that the owner hands down, across their wrap.
TEST(RtpReceiver, HandsOverAMarkedFrameAfterASecondOfSilence)
{
    for (const uint32_t heard : {1000u, UINT32_MAX - 300})
    {
        RtpReceiver receiver(4);
        receiver.Start(std::make_unique<CQVRTPDecoderH264>(), 90'000);
        receiver.Push(Packet(3600, "65 01", true));
        receiver.FlushIfSilent(heard);
        receiver.FlushIfSilent(heard + 999);
        EXPECT_EQ(receiver.GetFrameCount(), 0u) << heard;
        receiver.FlushIfSilent(heard + 1000);
        EXPECT_EQ(receiver.GetFrameCount(), 1u) << heard;

        receiver.Push(Packet(7200, "41 01")); // no marker: more of the frame may come
        receiver.FlushIfSilent(heard + 1000);
        receiver.FlushIfSilent(heard + 5000);
        EXPECT_EQ(receiver.GetFrameCount(), 1u) << heard;
    }
}

// Packets numbered from 65530, so that the numbers wrap, arrive in the order given, 1 ms apart unless a case says otherwise; what
// the depacketiser reads, and what is said lost or late.
TEST(RtpReorder, PutsLatePacketsBackAndGivesUpOnMissingOnes)
{
    constexpr int64_t kMs = 10'000;
    constexpr int64_t kSecond = 1000 * kMs; // longer than any wait of the first seconds
    const struct
    {
        const char* name;
        std::vector<int> sent; // offsets from the first number
        std::vector<int> read;
        size_t lost = 0;
        size_t late = 0;
        int64_t spacing = kMs;
    } cases[]{
        {"in order, across the wrap", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
        {"one late by one", {0, 2, 1, 3}, {0, 1, 2, 3}},
        {"pairs swapped", {1, 0, 3, 2, 5, 4}, {1, 2, 3, 4, 5}, 0, 1}, // the first that comes sets the count
        {"one late by five", {0, 2, 3, 4, 5, 6, 1, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"one repeated right after itself", {0, 1, 1, 1, 2}, {0, 1, 2}, 0, 2},
        {"an older one again", {0, 1, 2, 1, 3}, {0, 1, 2, 3}, 0, 1},
        {"a repeated one while a gap is open", {0, 2, 2, 1}, {0, 1, 2}, 0, 1},
        {"one lost, given up at the time limit", {0, 2, 3, 4}, {0, 2, 3, 4}, 1, 0, kSecond},
        {"two gaps, the second waited for", {0, 2, 4, 3}, {0, 2, 3, 4}, 1, 0, kSecond},
        {"late after its place was given up", {0, 2, 3, 4, 1, 5}, {0, 2, 3, 4, 5}, 1, 1, kSecond},
        {"a loss of more than the window", {0, 1, 40, 41}, {0, 1, 40, 41}, 38},
        {"a sender that started again", {0, 1, 20000, 20001}, {0, 1, 20000, 20001}},
        {"a sender that started again lower", {0, 1, -20000, -19999}, {0, 1, -20000, -19999}},
    };
    for (const auto& test : cases)
    {
        constexpr uint16_t kFirst = 65530;
        RtpReorder reorder;
        std::vector<int> read;
        int64_t arrival = 0;
        for (const int offset : test.sent)
        {
            CQVRTPPacket packet = Packet(0, "00");
            packet.sequenceNumber = static_cast<uint16_t>(kFirst + offset);
            packet.payload.Clear();
            const std::string bytes = std::to_string(offset);
            packet.borrowed = AsBytes(bytes); // as a receiver reads it, in bytes that change after
            const auto readBack = [&](const CQVRTPPacket& given) {
                EXPECT_EQ(std::string(AsText(given.GetPayload())),
                          std::to_string(static_cast<int16_t>(given.sequenceNumber - kFirst)))
                    << test.name;
                read.push_back(static_cast<int16_t>(given.sequenceNumber - kFirst));
            };
            if (reorder.Admit(packet, arrival += test.spacing, true))
                readBack(packet);
            while (const RtpReorder::THeld* held = reorder.Release())
            {
                EXPECT_TRUE(held->packet.borrowed.empty()) << test.name;
                readBack(held->packet);
            }
        }
        reorder.ReleaseAll();
        while (const RtpReorder::THeld* held = reorder.Release())
            read.push_back(static_cast<int16_t>(held->packet.sequenceNumber - kFirst));
        const RtpReorder::TLoss loss = reorder.TakeLoss();
        EXPECT_EQ(read, test.read) << test.name;
        EXPECT_EQ(loss.lost, test.lost) << test.name;
        EXPECT_EQ(loss.late, test.late) << test.name;
        EXPECT_EQ(reorder.GetHeldCount(), 0u) << test.name;
    }
}

// A repeat is known by its bytes, not by its number alone, and a packet of another source starts a sequence of its own, whatever
// its number, after what the source before still had held.
TEST(RtpReorder, KnowsARepeatByItsBytesAndFollowsASourceThatChanged)
{
    constexpr std::string_view kLong = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    constexpr std::string_view kLongOtherEnd = "0123456789abcdefghijklmnopqrstuvwxyzABCE";
    constexpr std::string_view kLongOtherStart = "1123456789abcdefghijklmnopqrstuvwxyzABCD";
    struct TSent
    {
        uint32_t ssrc;
        uint16_t number;
        uint32_t timestamp;
        std::string_view payload;
        bool carries = true;
        int64_t later = 0; // than the one before comes, beyond a millisecond
    };
    const struct
    {
        const char* name;
        std::vector<TSent> sent;
        std::string read; // the payloads, in the order given
        size_t lost = 0;
        size_t late = 0;
    } cases[]{
        {"a sender that does not count", {{1, 7, 0, "a"}, {1, 7, 0, "b"}, {1, 7, 0, "c"}}, "abc"},
        {"the same bytes at a later time", {{1, 7, 0, "a"}, {1, 7, 160, "a"}}, "aa"},
        // A payload longer than both edges that it is known by.
        {"a long repeat", {{1, 7, 0, kLong}, {1, 7, 0, kLong}}, std::string(kLong), 0, 1},
        {"a long one that differs in its last byte",
         {{1, 7, 0, kLong}, {1, 7, 0, kLongOtherEnd}},
         std::string(kLong) + std::string(kLongOtherEnd)},
        {"a long one that differs in its first byte",
         {{1, 7, 0, kLong}, {1, 7, 0, kLongOtherStart}},
         std::string(kLong) + std::string(kLongOtherStart)},
        {"a repeat of one that waited", {{1, 7, 0, "a"}, {1, 9, 0, "c"}, {1, 8, 0, "b"}, {1, 9, 0, "c"}}, "abc", 0, 1},
        {"a new source numbered a little behind",
         {{1, 100, 0, "a"}, {1, 101, 0, "b"}, {1, 103, 0, "d"}, {2, 90, 0, "x"}, {2, 91, 0, "y"}, {2, 92, 0, "z"}},
         "abdxyz",
         1},
        {"a new source at the number expected", {{1, 100, 0, "a"}, {2, 101, 0, "x"}, {2, 102, 0, "y"}}, "axy"},
        // A new source numbered a little ahead runs the count on, as a sender that changed its SSRC after a collision: what lies
        // between is a loss, and the old source's packets that the new one's first overtook take their places, unless they come
        // once those were given up.
        {"a new source numbered a little ahead", {{1, 100, 0, "a"}, {2, 105, 0, "x"}, {2, 106, 0, "y"}}, "axy", 4},
        {"a new source numbering on, the old one's last after its first",
         {{1, 100, 0, "a"}, {1, 101, 0, "b"}, {2, 103, 0, "d"}, {1, 102, 0, "c"}, {2, 104, 0, "e"}},
         "abcde"},
        {"a new source numbering on, the old one's last two after its first two",
         {{1, 100, 0, "a"}, {2, 103, 0, "d"}, {2, 104, 0, "e"}, {1, 102, 0, "c"}, {1, 101, 0, "b"}, {2, 105, 0, "f"}},
         "abcdef"},
        {"a new source numbering on, the old one's last once its place was given up",
         {{1, 100, 0, "a"}, {2, 102, 0, "c"}, {2, 103, 0, "d", true, 3'000'000}, {1, 101, 0, "b"}, {2, 104, 0, "e"}},
         "acde",
         1,
         1},
        {"a new source numbering on, then one of the old source further on",
         {{1, 100, 0, "a"}, {2, 101, 0, "b"}, {2, 102, 0, "c"}, {1, 103, 0, "x"}, {1, 104, 0, "y"}},
         "abcxy"},
        {"a packet of another source that only takes a place", {{1, 100, 0, "a"}, {2, 7, 0, "x", false}, {1, 101, 0, "b"}}, "ab"},
        // Packets that the source sent before it changed, and that the new source's first packets overtook, are late: none of
        // them starts the count again, whether the source changed its SSRC or only its count.
        {"a packet of the source left, after the new one's first",
         {{1, 100, 0, "a"}, {2, 5000, 0, "x"}, {1, 101, 0, "b"}, {2, 5001, 0, "y"}},
         "axy",
         0,
         1},
        {"packets of the source left that it never sent before, after the new one's first",
         {{1, 100, 0, "a"}, {1, 101, 0, "b"}, {2, 5000, 0, "x"}, {1, 103, 0, "d"}, {1, 102, 0, "c"}, {2, 5001, 0, "y"}},
         "abxy",
         0,
         2},
        {"a packet of the count left, after the new count's first",
         {{1, 100, 0, "a"}, {1, 40'000, 0, "x"}, {1, 101, 0, "b"}, {1, 40'001, 0, "y"}},
         "axy",
         0,
         1},
        // One that comes back seconds later is a source that changed again.
        {"the source left, back after some seconds",
         {{1, 100, 0, "a"}, {2, 5000, 0, "x"}, {1, 101, 0, "b", true, 30'000'000}, {1, 102, 0, "c"}},
         "axbc"},
        {"the source left, back further on in its numbers",
         {{1, 100, 0, "a"}, {2, 5000, 0, "x"}, {1, 300, 0, "b"}, {1, 301, 0, "c"}},
         "axbc"},
    };
    for (const auto& test : cases)
    {
        RtpReorder reorder;
        std::string read;
        int64_t arrival = 0;
        CQVBuffer wire; // the receiver's buffer, which the next packet overwrites
        for (const TSent& sent : test.sent)
        {
            CQVRTPPacket packet;
            packet.ssrc = sent.ssrc;
            packet.sequenceNumber = sent.number;
            packet.timestamp = sent.timestamp;
            wire.SetData(AsBytes(sent.payload));
            packet.borrowed = wire;
            const auto readBack = [&](const CQVRTPPacket& given) {
                if (sent.carries)
                    read += AsText(given.GetPayload());
            };
            if (reorder.Admit(packet, arrival += 10'000 + sent.later, sent.carries))
                readBack(packet);
            while (const RtpReorder::THeld* held = reorder.Release())
                read += AsText(held->packet.GetPayload());
        }
        reorder.ReleaseAll();
        while (const RtpReorder::THeld* held = reorder.Release())
            read += AsText(held->packet.GetPayload());
        const RtpReorder::TLoss loss = reorder.TakeLoss();
        EXPECT_EQ(read, test.read) << test.name;
        EXPECT_EQ(loss.lost, test.lost) << test.name;
        EXPECT_EQ(loss.late, test.late) << test.name;
    }
}

// A sender's packets, one every `spacing`, each late on the way by up to `jitter`, some of them lost; the link may overtake only
// in stretches, calm after a while, or the sender change its source. What the reordering reads, gives up and drops as late, and
// how long a packet waited in it beyond its own arrival, once the first seconds are over.
struct TLink
{
    int64_t jitter = 0;            // in 100 ns units
    int64_t jitterFor = INT64_MAX; // from the start; a clean link after it
    int64_t burstEvery = 0;        // only the first second of each such stretch overtakes, when set
    size_t loseEvery = 0;          // each such packet never comes
    size_t restartAt = SIZE_MAX;   // the sender takes another SSRC and count from this packet on
    size_t renameAt = SIZE_MAX;    // the sender takes another SSRC from this packet on, numbering on
    std::optional<int> named;      // the first number as RTP-Info names it, from the first sent
    bool overtakes = false;        // the session says that its packets may overtake each other
};

struct TReordered
{
    size_t sent = 0, neverCame = 0, read = 0, lost = 0, late = 0;
    size_t before = 0;                // sent before the first one to come, which begins the count: those are not waited for
    int64_t longestHeld = 0;          // between a packet's arrival and its reading
    int64_t longestHeldAfterCalm = 0; // the same, a minute after the link calmed
    bool inOrder = true;              // as sent
};

TReordered Reorder(const TLink& link, int64_t seconds, int64_t spacing = 20'000)
{
    struct TWire
    {
        int64_t arrival;
        size_t index;
    };
    std::mt19937_64 chance(7);
    std::vector<TWire> wire;
    const size_t count = static_cast<size_t>(seconds * 10'000'000 / spacing);
    TReordered result{.sent = count};
    for (size_t index = 0; index < count; ++index)
    {
        const int64_t sent = static_cast<int64_t>(index) * spacing;
        const bool overtakes = sent < link.jitterFor && (!link.burstEvery || sent % link.burstEvery < 10'000'000);
        const int64_t late = overtakes && link.jitter ? static_cast<int64_t>(chance() % static_cast<uint64_t>(link.jitter)) : 0;
        // The last one lost would leave no gap behind it.
        if (link.loseEvery && index % link.loseEvery == link.loseEvery - 1 && index + 1 < count)
            ++result.neverCame;
        else
            wire.push_back({sent + late, index});
    }
    std::ranges::stable_sort(wire, {}, &TWire::arrival);
    RtpReorder reorder;
    if (link.named)
        reorder.ExpectFirst(static_cast<uint16_t>(65'000 + *link.named));
    if (link.overtakes)
        reorder.ExpectOvertaking();
    std::vector<int64_t> arrivals(count);
    std::optional<size_t> last;
    const int64_t measured = RtpReorder::kFirstSeconds + 10'000'000;
    const int64_t calm = link.jitterFor == INT64_MAX ? INT64_MAX : link.jitterFor + 600'000'000;
    const auto take = [&](const CQVRTPPacket& packet, int64_t now) {
        const size_t index = packet.timestamp;
        result.inOrder &= !last || index > *last;
        last = index;
        ++result.read;
        const int64_t held = now - arrivals[index];
        if (arrivals[index] >= measured)
            result.longestHeld = std::max(result.longestHeld, held);
        if (arrivals[index] >= calm)
            result.longestHeldAfterCalm = std::max(result.longestHeldAfterCalm, held);
    };
    for (const TWire& each : wire)
    {
        CQVRTPPacket packet;
        const bool restarted = each.index >= link.restartAt;
        packet.sequenceNumber = static_cast<uint16_t>((restarted ? 30'000 : 65'000) + each.index); // across the wrap
        packet.ssrc = restarted || each.index >= link.renameAt ? 2 : 1;
        packet.timestamp = static_cast<uint32_t>(each.index); // for the test to know it again
        packet.payload.SetData(AsBytes(std::string(1200, 'v')));
        arrivals[each.index] = each.arrival;
        if (reorder.Admit(packet, each.arrival, true))
            take(packet, each.arrival);
        while (const RtpReorder::THeld* held = reorder.Release())
            take(held->packet, each.arrival);
        const RtpReorder::TLoss loss = reorder.TakeLoss();
        result.lost += loss.lost;
        result.late += loss.late;
    }
    reorder.ReleaseAll();
    while (const RtpReorder::THeld* held = reorder.Release())
        take(held->packet, wire.back().arrival);
    if (!link.named && !link.overtakes)
        result.before =
            static_cast<size_t>(std::ranges::count_if(wire, [&](const TWire& each) { return each.index < wire[0].index; }));
    return result;
}

// Jitter up to 200 ms keeps every packet that comes after the first, in order: a packet is held no longer than the link made the
// one before it late, a packet that never comes is waited for half as long again as the link has overtaken, and a link that has
// calmed for a minute waits 20 ms again. Those sent before the first to come are kept too where RTP-Info named the first, or
// where the session said that its packets may overtake, and one that it named and that never comes is no loss. A source that
// starts again leaves out only what its last packets' successors overtook; one that only takes another SSRC, nothing.
TEST(RtpReorder, WaitsAsLongAsTheLinkOvertakes)
{
    constexpr int64_t kMs = 10'000;
    constexpr int64_t kNextArrival = 25 * kMs; // a give-up is seen at the next packet that comes
    const struct
    {
        const char* name;
        TLink link;
        int64_t seconds;
        int64_t longestHeld;
        size_t mostDropped = 0; // of those that came
    } cases[]{
        {"a clean link", {}, 60, 0},
        {"overtaking by up to 20 ms", {.jitter = 20 * kMs}, 60, 20 * kMs},
        {"overtaking by up to 50 ms", {.jitter = 50 * kMs}, 60, 50 * kMs},
        {"overtaking by up to 100 ms", {.jitter = 100 * kMs}, 120, 100 * kMs},
        {"overtaking by up to 200 ms", {.jitter = 200 * kMs}, 120, 200 * kMs},
        {"overtaking in stretches of a second every 20 s", {.jitter = 100 * kMs, .burstEvery = 200'000'000}, 120, 100 * kMs},
        {"1 % lost in order", {.loseEvery = 100}, 60, RtpReorder::kMinWait + 2 * kMs},
        {"1 % lost, overtaking by up to 100 ms", {.jitter = 100 * kMs, .loseEvery = 100}, 120, 150 * kMs + kNextArrival},
        {"1 % lost, calm after a minute of overtaking",
         {.jitter = 100 * kMs, .jitterFor = 600'000'000, .loseEvery = 100},
         180,
         150 * kMs + kNextArrival},
        {"overtaking by up to 100 ms, the first named", {.jitter = 100 * kMs, .named = 0}, 60, 100 * kMs},
        {"overtaking by up to 100 ms, one before the first named", {.jitter = 100 * kMs, .named = -1}, 60, 100 * kMs},
        {"a source that starts again while its packets overtake", {.jitter = 100 * kMs, .restartAt = 3000}, 60, 100 * kMs, 100},
        // The new source waits for the last packets of the old one that its first overtook, as long as a missing one is waited
        // for: half as long again as the link overtakes.
        {"a source that starts again while its packets overtake, on a link that may overtake",
         {.jitter = 100 * kMs, .restartAt = 3000, .overtakes = true},
         60,
         150 * kMs + kNextArrival},
        {"a source that takes another ssrc, numbering on, while its packets overtake",
         {.jitter = 100 * kMs, .renameAt = 3000},
         60,
         100 * kMs},
        {"overtaking by up to 100 ms, none named, on a link that may overtake",
         {.jitter = 100 * kMs, .overtakes = true},
         60,
         100 * kMs},
        {"overtaking by up to 200 ms, none named, on a link that may overtake",
         {.jitter = 200 * kMs, .overtakes = true},
         60,
         200 * kMs},
        {"a clean link that may overtake", {.overtakes = true}, 60, 0},
    };
    for (const auto& test : cases)
    {
        const TReordered result = Reorder(test.link, test.seconds);
        EXPECT_TRUE(result.inOrder) << test.name;
        EXPECT_LE(result.sent - result.neverCame - result.read - result.before, test.mostDropped) << test.name;
        // What a source left behind as it started again is given up for, and is late if it still comes.
        EXPECT_GE(result.lost, result.neverCame) << test.name;
        EXPECT_LE(result.lost, result.neverCame + test.mostDropped) << test.name;
        EXPECT_EQ(result.late, result.sent - result.neverCame - result.read) << test.name;
        EXPECT_LE(result.longestHeld, test.longestHeld) << test.name;
        if (test.link.jitterFor != INT64_MAX)
        {
            EXPECT_LE(result.longestHeldAfterCalm, RtpReorder::kMinWait + 2 * kMs) << test.name;
        }
    }
}

// Pictures whose packets overtake each other by up to 100 ms come whole and in their order, each with the arrival of its own last
// packet, however long that packet was held: the clock sees when the sender's packets came, not how long they waited.
TEST(RtpReceiver, PicturesWhosePacketsOvertakeComeWholeWithTheirOwnArrivals)
{
    constexpr int64_t kMs = 10'000;
    struct TSent
    {
        CQVRTPPacket packet;
        int64_t arrival;
    };
    std::mt19937_64 chance(11);
    std::vector<TSent> wire;
    constexpr uint32_t kFrames = 250;
    for (uint32_t frame = 0; frame < kFrames; ++frame)
        for (uint32_t part = 0; part < 4; ++part)
        {
            CQVRTPPacket packet = Packet(3600 * frame, Format("%04X%02X", frame, part), part == 3);
            packet.sequenceNumber = static_cast<uint16_t>(65'000 + 4 * frame + part);
            const int64_t sent = (40 * frame + 10 * part) * kMs;
            wire.push_back({std::move(packet), sent + static_cast<int64_t>(chance() % (100 * kMs))});
        }
    // The first packet to come begins the count, so that none is sent before it.
    for (TSent& sent : wire | std::views::drop(1))
        sent.arrival = std::max(sent.arrival, wire[0].arrival);
    std::ranges::stable_sort(wire.begin() + 1, wire.end(), {}, &TSent::arrival);
    std::map<uint32_t, int64_t> lastArrival; // of each picture's marked packet
    for (const TSent& sent : wire)
        if (sent.packet.marker)
            lastArrival[sent.packet.timestamp] = sent.arrival;

    RtpReceiver receiver(kFrames);
    receiver.Start(std::make_unique<CQVRTPDecoderMPEG4>(), 90'000);
    for (const TSent& sent : wire)
        receiver.Push(sent.packet, sent.arrival);
    receiver.Stop();
    uint32_t frame = 0;
    CQVBuffer bytes;
    uint64_t time = 0;
    uint32_t timestamp = 0;
    for (RtpReceiver::TLastPacket last; receiver.GetFrame(bytes, time, nullptr, &timestamp, &last); ++frame)
    {
        ASSERT_EQ(timestamp, 3600 * frame);
        EXPECT_EQ(HexEncode(bytes), Format("%04X00%04X01%04X02%04X03", frame, frame, frame, frame));
        EXPECT_EQ(last.arrival, lastArrival[timestamp]) << frame;
    }
    EXPECT_EQ(frame, kFrames);
}

// Over a link that may overtake, where no first packet is named, the first to come waits for those sent before it: one that it
// overtook takes its place, and the first picture is whole, with the arrival of its own last packet. A sender that pauses just
// after its first packets has them handed over once the wait has passed on the ticks; one that goes on, as its next come.
TEST(RtpReceiver, FirstPacketsWaitForThoseThatTheyOvertook)
{
    constexpr int64_t kMs = 10'000;
    for (const bool goesOn : {false, true})
    {
        SCOPED_TRACE(goesOn ? "the sender goes on" : "the sender pauses");
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        RtpReceiver receiver(16);
        receiver.Start(std::make_unique<CQVRTPDecoderMPEG4>(), 90'000);
        receiver.ExpectOvertaking();
        const auto packet = [](uint16_t number, uint32_t timestamp, std::string_view hex, bool marker) {
            CQVRTPPacket made;
            made.sequenceNumber = number;
            made.timestamp = timestamp;
            made.marker = marker;
            made.payload = FromHex(hex);
            return made;
        };
        // The first picture's second packet comes before its first, which comes 30 ms later.
        receiver.Push(packet(101, 3600, "02 03", true), 10 * kMs);
        receiver.Push(packet(100, 3600, "00 01", false), 40 * kMs);
        receiver.FlushIfSilent(platform::Tick32());
        EXPECT_EQ(receiver.GetFrameCount(), 0u);
        if (goesOn)
            receiver.Push(packet(102, 7200, "04 05", true), 10 * kMs + RtpReorder::kFirstWait);
        else
        {
            clock.Advance(std::chrono::microseconds(RtpReorder::kFirstWait / 10));
            receiver.FlushIfSilent(platform::Tick32());
        }
        ASSERT_EQ(receiver.GetFrameCount(), goesOn ? 2u : 1u);
        CQVBuffer frame;
        uint64_t time = 0;
        RtpReceiver::TLastPacket last;
        ASSERT_TRUE(receiver.GetFrame(frame, time, nullptr, nullptr, &last));
        EXPECT_EQ(HexEncode(frame), "00010203");
        EXPECT_EQ(last.arrival, 10 * kMs);
    }

    // The owner reads its tick once a step, before the packets that the step reads: a tick from before the first packet came
    // has waited for nothing yet, and ends no wait.
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    RtpReceiver receiver(16);
    receiver.Start(std::make_unique<CQVRTPDecoderMPEG4>(), 90'000);
    receiver.ExpectOvertaking();
    const uint32_t stepTick = platform::Tick32();
    clock.Advance(std::chrono::milliseconds(1));
    CQVRTPPacket packet;
    for (const auto& [number, timestamp, hex, marker, arrival] :
         std::vector<std::tuple<uint16_t, uint32_t, const char*, bool, int64_t>>{
             {101, 3600, "02 03", true, 10 * kMs},
             {100, 3600, "00 01", false, 40 * kMs},
             {102, 7200, "04 05", true, 10 * kMs + RtpReorder::kFirstWait}})
    {
        packet.sequenceNumber = number;
        packet.timestamp = timestamp;
        packet.marker = marker;
        packet.payload = FromHex(hex);
        receiver.Push(packet, arrival);
        receiver.FlushIfSilent(stepTick);
    }
    ASSERT_EQ(receiver.GetFrameCount(), 2u);
    CQVBuffer frame;
    uint64_t time = 0;
    ASSERT_TRUE(receiver.GetFrame(frame, time));
    EXPECT_EQ(HexEncode(frame), "00010203");
}

// Whatever the wait, held packets never take more than their bound: the missing one is given up for once they hold it.
TEST(RtpReorder, GivesUpOnceWhatItHoldsFillsItsBound)
{
    constexpr size_t kPacket = 60'000;
    RtpReorder reorder;
    CQVRTPPacket packet;
    packet.payload.SetData(AsBytes(std::string(kPacket, 'k')));
    packet.sequenceNumber = 1;
    ASSERT_TRUE(reorder.Admit(packet, 0, true));
    size_t held = 0;
    for (uint16_t number = 3; reorder.TakeLoss().lost == 0 && number < 1000; ++number)
    {
        packet.sequenceNumber = number;
        EXPECT_FALSE(reorder.Admit(packet, number, true));
        held = reorder.GetHeldCount();
        while (reorder.Release())
        {
        }
    }
    EXPECT_EQ(held, RtpReorder::kMaxHeldBytes / kPacket + 1);
    EXPECT_EQ(reorder.GetHeldCount(), 0u);
}

// Gaps are said once a stretch of them, the first with its numbers and the rest counted: a lossy link says a few lines in
// minutes, and the counts add up to the gaps.
TEST(RtpDecoder, SaysGapsOnceAStretchWithTheirCount)
{
    const struct
    {
        const char* name;
        int seconds;
        std::vector<std::pair<int, int>> losses; // from, to in seconds: one packet of every 100 lost
        size_t stretches;
        size_t lines; // at most
    } cases[]{
        {"one gap", 60, {{10, 12}}, 1, 1},
        {"1 % lost for three minutes", 200, {{0, 180}}, 1, 5},
        {"two stretches", 200, {{0, 30}, {100, 130}}, 2, 4},
    };
    for (const auto& test : cases)
    {
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        const test::LogCapture log(LogLevel::Warning);
        size_t gaps = 0;
        {
            CQVRTPDecoderGeneric decoder;
            decoder.Init(1);
            CQVRTPPacket packet = Packet(0, "00");
            uint16_t number = 1;
            for (int tick = 0; tick < test.seconds * 50; ++tick)
            {
                const int second = tick / 50;
                const bool lossy =
                    std::ranges::any_of(test.losses, [&](auto span) { return span.first <= second && second < span.second; });
                if (lossy && tick % 100 == 99)
                {
                    ++number;
                    ++gaps;
                }
                packet.sequenceNumber = number++;
                packet.timestamp = 160 * number;
                decoder.PushPacket(packet);
                CQVBuffer block;
                uint32_t timestamp = 0;
                decoder.GetFrame(block, timestamp);
                decoder.EndGapsIfQuiet();
                clock.Advance(std::chrono::milliseconds(20));
            }
        }
        const std::string text = log.Text();
        EXPECT_EQ(log.Count("rtp frame lost (last="), test.stretches) << test.name << text;
        EXPECT_LE(log.Count("rtp frame lost"), test.lines) << test.name << text;
        size_t counted = test.stretches;
        size_t packets = 0;
        static const std::regex kCount(R"(rtp frame lost : (\d+) more gaps, (\d+) packets)");
        for (std::sregex_iterator line(text.begin(), text.end(), kCount), end; line != end; ++line)
        {
            counted += std::stoul((*line)[1]);
            packets += std::stoul((*line)[2]);
        }
        EXPECT_EQ(counted, gaps) << test.name << text;
        EXPECT_EQ(packets, gaps - test.stretches) << test.name << text;
    }
}

// A camera's sound and pictures, reordered on the way, come out whole and in order, and what the network lost is said once, with
// the stream's name, at the level that the log writes by default, with how many packets it was.
TEST(RtpReceiver, ReordersBeforeItDepacketisesAndSaysLossOnceAnEpisode)
{
    const test::LogCapture log(LogLevel::Error);
    CQVBadInput badInput;
    badInput.SetLabel([] { return std::string("Gate"); });
    RtpReceiver receiver(100);
    auto decoder = std::make_unique<CQVRTPDecoderMPEG4>();
    decoder->SetBadInput(&badInput);
    receiver.Start(std::move(decoder), 90'000);
    std::vector<CQVRTPPacket> packets;
    for (uint32_t frame = 0; frame < 20; ++frame)
        for (const char* part : {"0A", "0B", "0C"})
        {
            packets.push_back(Packet(3600 * frame, Format("%02X%s", frame, part), std::string_view(part) == "0C"));
            packets.back().sequenceNumber = static_cast<uint16_t>(packets.size());
        }
    // Every fifth packet late by one, and two lost: the first of frame 10 and the second of frame 13.
    for (size_t index = 4; index + 1 < packets.size(); index += 5)
        std::swap(packets[index], packets[index + 1]);
    std::erase_if(packets, [](const CQVRTPPacket& packet) { return packet.sequenceNumber == 31 || packet.sequenceNumber == 41; });
    int64_t arrival = 0;
    for (const CQVRTPPacket& packet : packets)
        receiver.Push(packet, arrival += 10'000'000);
    receiver.Stop();

    Texts frames;
    CQVBuffer frame;
    for (uint64_t time = 0; receiver.GetFrame(frame, time);)
        frames.push_back(HexEncode(frame));
    ASSERT_EQ(frames.size(), 20u);
    for (size_t index = 0; index < frames.size(); ++index)
        if (index != 10 && index != 13)
        {
            EXPECT_EQ(frames[index], Format("%02zX0A%02zX0B%02zX0C", index, index, index)) << index;
        }
    badInput.End();
    EXPECT_EQ(log.Count("bad input from the camera, dropped : rtp packets lost"), 1);
    EXPECT_TRUE(log.Contains("stream Gate : end of bad input from the camera, 2 dropped in")) << log.Text();
    EXPECT_TRUE(log.Contains("'rtp packets lost' (2)")) << log.Text();
}

TEST(RtpEncoder, CountsTimeFromTheFirstFrameEvenWhenThatIsZero)
{
    for (const uint32_t origin : {0u, 9000u, 0xFFFF'FFFFu})
    {
        CQVRTPEncoder encoder;
        encoder.Init(8, 77);
        const uint16_t first = encoder.GetNextSequenceNumber();
        for (uint32_t index = 0; index < 3; ++index)
        {
            const CQVRTPPacket packet = Packetise(encoder, AsBytes("audio"), origin + 3600 * index).at(0);
            EXPECT_EQ(packet.timestamp, 3600 * index);
            EXPECT_EQ(packet.sequenceNumber, static_cast<uint16_t>(first + index));
        }
    }
}

// A large block of sound leaves in packets within the MTU, each stamped at its first sample; other frames go whole.
TEST(RtpEncoder, CutsSoundToTheMtuOnWholeSamples)
{
    const struct
    {
        uint8_t payloadType;
        uint32_t ticksPerPacket;
    } cases[]{{rtp_payload::kPcmu, 1380},
              {rtp_payload::kL16Mono, 690},
              {rtp_payload::kG726First + 1, 3680},
              {rtp_payload::kG726Last, 2208}};
    const std::string block(65'536, 'a');
    for (const auto& [payloadType, ticksPerPacket] : cases)
    {
        CQVRTPEncoder encoder;
        encoder.Init(payloadType, 77);
        const std::vector<CQVRTPPacket> packets = Packetise(encoder, AsBytes(block), 1000);
        ASSERT_EQ(packets.size(), 48u) << int(payloadType);
        size_t bytes = 0;
        for (size_t index = 0; index < packets.size(); ++index)
        {
            EXPECT_LE(packets[index].GetPayload().size(), CQVRTPEncoder::kMaxSoundChunkSize);
            EXPECT_EQ(packets[index].timestamp, index * ticksPerPacket) << int(payloadType);
            bytes += packets[index].GetPayload().size();
        }
        EXPECT_EQ(bytes, block.size());
    }
    CQVRTPEncoder other;
    other.Init(rtp_payload::kNone, 77);
    EXPECT_EQ(Packetise(other, AsBytes(block), 0).size(), 2u);
}

TEST(RtpEncoderH264, FragmentsLargeUnitsAndMarksOnlyTheEndOfTheFrame)
{
    CQVBuffer frame = FromHex("000001 6701");
    for (const size_t size : {15'988, 15'989, 3 << 20})
    {
        frame.Append(FromHex("000001 65"));
        frame.AppendString(std::string(size - 1, 'x'));
    }
    CQVRTPEncoderH264 encoder;
    const auto packets = Packetise(encoder, frame);

    EXPECT_EQ(packets.at(1).payload.GetSize(), 15'988u);
    EXPECT_EQ(HexEncode(packets.at(2).payload.GetSpan(0, 2)), "7C85");
    EXPECT_EQ(HexEncode(packets.at(3).payload), "7C457878");
    EXPECT_EQ(std::ranges::count(packets, true, &CQVRTPPacket::marker), 1);
    CQVRTPDecoderH264 decoder;
    EXPECT_TRUE(Depacketise(decoder, packets) == Texts{HexEncode(frame)});
}

TEST(RtpEncoderJpeg, PicturesComeBackWhole)
{
    const struct
    {
        CQVRTPDecoderJpeg::Picture picture;
        size_t scanSize;
        const char* firstHeaders;
    } cases[]{
        {{1, 640, 480, 0}, 10'000, "00 000000 01 FF 50 3C 00000080"},
        {{0, 640, 480, 40}, 40'000, "00 000000 40 FF 50 3C 0028FFFF 00000080"},
        {{1, 2592, 1944, 0}, 40'003, "00 000000 00 00 00 00"},
    };
    for (const auto& [picture, scanSize, firstHeaders] : cases)
    {
        const CQVBuffer file = MakeJpeg(picture, scanSize);
        CQVRTPEncoderJpeg encoder;
        const auto packets = Packetise(encoder, file);
        EXPECT_THAT(HexEncode(packets.at(0).payload), testing::StartsWith(Hex(firstHeaders)));
        CQVRTPDecoderJpeg decoder;
        EXPECT_TRUE(Depacketise(decoder, packets) == Texts{HexEncode(file)}) << firstHeaders;
    }
}

TEST(RtpEncoderJpeg, WalksTheSegments)
{
    const std::string file = HexEncode(MakeJpeg({1, 64, 64, 0}, 100));
    const auto payloadsOf = [](const std::string& hex) {
        CQVRTPEncoderJpeg encoder;
        Texts payloads;
        for (const CQVRTPPacket& packet : Packetise(encoder, HexDecode(hex)))
            payloads.push_back(HexEncode(packet.payload));
        return payloads;
    };
    const std::string thumbnail = Hex("FFE1 0010 FFC0 0011 08 0008 0008 FFDA FFD9 00");
    const std::string oneSegment = ReplaceAll(ReplaceAll(file, "FFDB004300", "FFDB008400"), "FFDB004301", "01");

    ASSERT_EQ(payloadsOf(file).size(), 1u);
    EXPECT_EQ(payloadsOf(ReplaceAll(file, "FFE0", thumbnail + "FFE0")), payloadsOf(file));
    EXPECT_EQ(payloadsOf(oneSegment), payloadsOf(file));
    EXPECT_THAT(payloadsOf(ReplaceAll(file, "03012200", "03011100")), IsEmpty()); // 4:4:4
    EXPECT_THAT(payloadsOf(file.substr(0, file.size() - 4)), IsEmpty());
}

// The receiver report goes out under the receiver's own SSRC, and reports on the sender's: a sender that met its own SSRC as
// another source's would change it.
TEST(RtcpDecoder, AnswersSenderReportsOnly)
{
    CQVRTPPacket latest;
    latest.sequenceNumber = 0x1234;
    const std::string report = Hex("80 C8 0006 0A0B0C0D 0102030405060708 00000000 00000000 00000000");
    CQVRTCPDecoder decoder;
    decoder.SetSSRC(0x11223344);
    CQVBuffer reply;

    decoder.Decode(latest, HexDecode(report));
    ASSERT_TRUE(decoder.GetReply(reply));
    EXPECT_EQ(HexEncode(reply), Hex("81C90007 11223344 0A0B0C0D 00000000 00001234 00000000 03040506 00000000"
                                    "81CA0004 11223344 0108 2D2D746F76752D2D 0000"));
    EXPECT_FALSE(decoder.GetReply(reply));
    for (const std::string& other : {report.substr(0, 54), ReplaceAll(report, "C8", "C9")})
    {
        decoder.Decode(latest, HexDecode(other));
        EXPECT_FALSE(decoder.GetReply(reply));
    }
}

TEST(RtpFormats, SurviveDamagedBytes)
{
    std::mt19937 random(1);
    const CQVBuffer picture = MakeJpeg({1, 64, 64, 8}, 50);
    CQVRTPDecoderH264 h264;
    CQVRTPDecoderJpeg jpeg;
    CQVRTPEncoderJpeg encoder;
    for (int round = 0; round < 20'000; ++round)
    {
        CQVBuffer damaged(picture.GetSpan(0, 1 + random() % (2 * picture.GetSize())));
        damaged[random() % damaged.GetSize()] = random();
        Packetise(encoder, damaged);

        CQVBuffer wire(random() % 48);
        std::ranges::generate(wire,
                              [&] { return std::array<uint8_t, 6>{0, 0, 0x90, 0xFF, 0xD8, uint8_t(random())}[random() % 6]; });
        if (CQVRTPPacket packet; packet.Read(wire))
        {
            ASSERT_THAT(Depacketise(h264, {packet}), testing::Each(testing::StartsWith("000001")));
            ASSERT_THAT(Depacketise(jpeg, {packet}), testing::Each(testing::StartsWith("FFD8")));
        }
    }
}

TEST(RtspTracks, ReadsVideoSections)
{
    const auto video = [](std::string_view section) {
        return RtspTracks::ParseSDP("v=0\r\nm=video 0 RTP/AVP " + std::string(section)).video;
    };

    CQVRTSPFlux track =
        video("35 96\r\na=rtpmap:96 H264/80000\r\na=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0I=,aM4=;x=1\r\n"
              "a=control:trackID=1");
    EXPECT_EQ(std::tie(track.payloadType, track.codec, track.clockRate, track.packetizationMode, track.control),
              std::tuple(96, RtspCodec::H264, 80'000, 1, "trackID=1"));
    CQVBuffer config;
    EXPECT_TRUE(track.MakeVideoDecoder()->GetConfig(config));
    EXPECT_EQ(HexEncode(config), Hex("000001 6742 000001 68CE"));

    track = video("96\na=rtpmap:96 H264\na=fmtp:96 sprop-pps=aM4=;sprop-sps=Z0I=\n");
    EXPECT_EQ(std::tie(track.clockRate, track.spsBase64, track.ppsBase64), std::tuple(90'000, "Z0I=", "aM4="));
    track = video("96\r\na=rtpmap:96 MP4V-ES/30000\r\na=fmtp:96 config=000001B0;profile-level-id=1\r\n");
    EXPECT_EQ(std::tie(track.codec, track.configHex), std::tuple(RtspCodec::Mpeg4, "000001B0"));
    for (const char* section : {"26\r\na=framesize:26 640-480\r\n", "98\r\na=rtpmap:98 JPEG/90000\r\na=x-dimensions: 640,480"})
    {
        track = video(section);
        EXPECT_EQ(std::tie(track.codec, track.width, track.height), std::tuple(RtspCodec::Jpeg, 640, 480));
    }
    EXPECT_EQ(video("96\r\na=rtpmap:96 H265/90000").MakeVideoDecoder(), nullptr);
}

TEST(RtspTracks, ReadsAudioAndTalkBackSections)
{
    const std::tuple<std::string, RtspCodec, int> cases[]{
        {"0", RtspCodec::G711MuLaw, 8000},
        {"8\r\na=rtpmap:8 PCMA/16000/1", RtspCodec::G711ALaw, 16'000},
        {"11", RtspCodec::Pcm, 44'100},
        {"97\r\na=rtpmap:97 G726-32/8000", RtspCodec::G726, 8000},
        {"97\r\na=rtpmap:97 PCMU/8000", RtspCodec::None, -1},
    };
    for (const auto& [section, codec, clockRate] : cases)
    {
        const auto tracks =
            RtspTracks::ParseSDP("v=0\r\nm=audio 0 RTP/AVP " + section + "\r\nm=audio 0 RTP/AVP 8\r\na=sendonly\r\n");
        EXPECT_FALSE(tracks.video.present);
        EXPECT_EQ(std::tie(tracks.audio.codec, tracks.audio.clockRate), std::tie(codec, clockRate)) << section;
        EXPECT_EQ(tracks.backChannel.codec, RtspCodec::G711ALaw);
    }
}

// The RTP times of RTP-Info tell of one instant only together: a track that has none leaves the others' unused.
TEST(RtspTracks, TakesTheRtpTimesOfOneInstantFromRtpInfo)
{
    struct Case
    {
        const char* name;
        std::string info;
        std::optional<uint32_t> video;
        std::optional<uint32_t> audio;
    };
    const std::vector<Case> cases{
        {"both, in any order, as GStreamer writes them",
         "url=rtsp://h/cam/stream=1;seq=5;rtptime=4000000000, url=rtsp://h/cam/stream=0;seq=9;rtptime=12", 12, 4'000'000'000u},
        {"absolute controls", "url=rtsp://h/a&trackID=1;seq=1;rtptime=0,url=rtsp://h/a&trackID=2;seq=1;rtptime=0", 0, 0},
        {"one without a time", "url=rtsp://h/cam/stream=0;seq=9;rtptime=12,url=rtsp://h/cam/stream=1;seq=5", {}, {}},
        {"a time that is no number", "url=stream=0;rtptime=12,url=stream=1;rtptime=-3", {}, {}},
        {"a control that only ends another's name", "url=rtsp://h/xstream=0;rtptime=1,url=rtsp://h/stream=1;rtptime=2", {}, {}},
        {"none", "", {}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        RtspTracks tracks = RtspTracks::ParseSDP(
            "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:stream=0\r\nm=audio 0 RTP/AVP 0\r\na=control:stream=1\r\n");
        if (test.info.find("trackID") != std::string::npos)
            tracks.video.control = "rtsp://h/a&trackID=1", tracks.audio.control = "rtsp://h/a&trackID=2";
        tracks.video.setUp = tracks.audio.setUp = true;
        tracks.ReadPlayReply("RTSP/1.0 200 OK\r\nCSeq: 5\r\nRTP-Info: " + test.info + "\r\n\r\n");
        EXPECT_EQ(tracks.video.rtpTime, test.video);
        EXPECT_EQ(tracks.audio.rtpTime, test.audio);
    }
}
