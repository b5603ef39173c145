/*
 * Fills typed bubbles through their setters, compares the payloads byte for byte with hex written
 * out by hand, and reads the values back through the getters. Holds checks payload, type, data
 * offset and key flag at once; Cut shortens a payload to show that a getter refuses a truncated
 * one. Key frame detection is checked on small hand-made streams, then on encoded clips against
 * ffprobe. Integers in these layouts are little-endian.
 */
#include "Bubble/Typed/QVBubbleAudio.h"
#include "Bubble/Typed/QVBubbleControl.h"
#include "Bubble/Typed/QVBubbleOSD.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "System/Buffer/ByteIO.h"
#include "support/Bubbles/Bubbles.h"

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;

// Blanks in `hex` are for the eye.
testing::AssertionResult Holds(const CQVBubble& bubble, int type, size_t dataOffset, std::string hex)
{
    std::erase(hex, ' ');
    std::string actual;
    for (const uint8_t byte : bubble.GetPayload())
        actual += {"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 15]};
    if (actual == hex && bubble.GetType() == BubbleType{type} && bubble.GetDataOffset() == dataOffset && bubble.IsKeyFrame())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << CQVBubble::GetTypeName(bubble.GetType()) << " " << bubble.GetDataOffset() << " "
                                       << actual;
}

// Works on a copy, so the caller's bubble stays whole. `length` must not exceed the payload's, as
// first() requires.
template <class TypedBubble>
TypedBubble Cut(TypedBubble bubble, size_t length)
{
    bubble.SetPayload(bubble.GetType(), bubble.GetPayload().first(length));
    return bubble;
}

TEST(TypedBubbles, KeyFramesAreFoundByContent)
{
    // This IDR slice is the configuration in each case, so those that expect false show that only
    // the frame part decides.
    const Bytes idr{0, 0, 1, 0x65};
    // The low five bits after a start code give the H.264 unit type: 0x65 gives 5, an IDR slice,
    // 0x41 gives 1, and the parameter sets 0x67 and 0x68 give 7 and 8. In the third case the start
    // code before 0x65 is incomplete, and the last one has nothing behind it.
    for (const auto& [frame, key] : {std::pair{Bytes{0, 0, 1, 0x41, 1, 0, 0, 0, 1, 0x65}, true},
                                     {Bytes{0, 0, 1, 0x67, 0, 0, 1, 0x68}, false},
                                     {Bytes{0, 1, 0x65, 0, 0, 1}, false},
                                     {Bytes{}, false}})
    {
        CQVBubbleH264 bubble(test::NumberedBubble(0, !key));
        bubble.SetFrame(idr, frame);
        EXPECT_EQ(bubble.IsKeyFrame(), key);
        EXPECT_EQ(AsText(bubble.GetConfig()), AsText(idr));
        EXPECT_EQ(AsText(bubble.GetMediaData()), AsText(frame));
    }
    // The top two bits after 0xB6 give the picture type: 0x10 has 00, an intra picture, 0x50 has
    // 01, a predicted one. Without that byte the frame is no key frame; 0xB0 and 0xB3 are enough
    // by themselves.
    for (const auto& [frame, key] : {std::pair{Bytes{0, 0, 1, 0xB6, 0x10}, true},
                                     {Bytes{0, 0, 1, 0xB6, 0x50}, false},
                                     {Bytes{0, 0, 1, 0xB6}, false},
                                     {Bytes{0, 0, 1, 0xB0}, true},
                                     {Bytes{0, 0, 1, 0xB3}, true}})
    {
        CQVBubbleMPEG4 bubble;
        bubble.SetFrame({}, frame);
        EXPECT_EQ(bubble.IsKeyFrame(), key);
    }
    // Whole when a frame header comes before the scan and no mask leaves a macroblock out (a frame of 2 x 1 macroblocks).
    const Bytes header{0xFF, 0xC0, 0, 8, 8, 0, 16, 0, 32, 3};
    const auto frame = [&](Bytes comment) {
        Bytes bytes{0xFF, 0xD8};
        bytes.insert(bytes.end(), comment.begin(), comment.end());
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), {0xFF, 0xDA, 0, 2});
        return bytes;
    };
    // The last comment byte holds one bit per macroblock from the top: 0xC0 marks both, 0x80 only
    // the first. The last two cases have no frame header at all.
    for (const auto& [bytes, key] : {std::pair{frame({}), true},
                                     {frame({0xFF, 0xFE, 0, 15, 'M', 'X', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}), true},
                                     {frame({0xFF, 0xFE, 0, 15, 'M', 'X', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}), false},
                                     {Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xDB, 0, 2}, false},
                                     {Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0, 2, 0xFF, 0xC4, 0, 2, 0xFF, 0xDA}, false}})
    {
        CQVBubbleMXPEG bubble;
        bubble.SetFrame(bytes);
        EXPECT_EQ(bubble.IsKeyFrame(), key);
    }
}

TEST(TypedBubbles, KeyFlagsEqualThoseOfFfprobe)
{
    for (const test::ClipCodec codec : {test::ClipCodec::H264, test::ClipCodec::Mpeg4})
    {
        test::ClipOptions options;
        options.codec = codec;
        const std::vector<CQVBubble> bubbles = test::ClipBubbles(options);
        std::string ours;
        for (const CQVBubble& bubble : bubbles)
            ours += bubble.IsKeyFrame() ? '1' : '0';
        std::string theirs = test::Probe(test::JoinPayloads(bubbles), "frame=key_frame");
        std::erase_if(theirs, [](char letter) { return letter != '0' && letter != '1'; });
        EXPECT_EQ(ours, theirs);
        // Equal strings alone would also pass if both were empty.
        EXPECT_EQ(std::ranges::count(ours, '1'), 3);
    }
}

TEST(TypedBubbles, Audio)
{
    CQVBubbleAudio audio;
    audio.SetAudio(BubbleType::G726, {8000, 4, 1}, AsBytes("ab"));
    // 8000 is 0x1f40, hence 401f0000. Offset 12 skips the three format numbers and points at the
    // length of the samples. The whole takes 18 bytes, so a cut to 17 leaves one byte where the
    // length says 2.
    EXPECT_TRUE(Holds(audio, 203, 12, "401f0000 04000000 01000000 02000000 6162"));
    EXPECT_EQ(audio.GetFormat(), (TBubbleAudioFormat{8000, 4, 1}));
    EXPECT_EQ(AsText(audio.GetSamples().value()), "ab");
    EXPECT_FALSE(Cut(audio, 17).GetSamples());
    EXPECT_FALSE(Cut(audio, 5).GetSamples());
    audio.SetDataOffset(0);
    EXPECT_FALSE(audio.GetFormat());
}

TEST(TypedBubbles, IOStates)
{
    // The kind decides the width of the value: four bytes for Logic, eight for Analog, none for
    // the unknown kind 7, which still comes back unchanged.
    for (const auto& [state, hex] : {std::pair{TBubbleIO{TBubbleIO::Kind::Logic, true, -1}, "00000000 01000000 ffffffff"},
                                     {TBubbleIO{TBubbleIO::Kind::Analog, false, 1LL << 32}, "01000000 00000000 0000000001000000"},
                                     {TBubbleIO{TBubbleIO::Kind{7}, true, 0}, "07000000 01000000"}})
    {
        CQVBubbleIO bubble;
        bubble.SetIO(state);
        EXPECT_TRUE(Holds(bubble, 300, 0, hex));
        EXPECT_EQ(bubble.GetIO(), state);
        EXPECT_FALSE(Cut(bubble, bubble.GetLength() - 1).GetIO());
    }
}

TEST(TypedBubbles, FilePieces)
{
    CQVBubbleFile file;
    file.SetFileStart("ab", 9);
    // The first number tells the piece: 0 start, 1 data, 2 end. Each setter replaces the whole
    // payload, so one object serves for all three.
    EXPECT_TRUE(Holds(file, 304, 4, "00000000 02000000 6162 0900000000000000"));
    file.SetFileData(AsBytes("c"));
    EXPECT_TRUE(Holds(file, 304, 4, "01000000 01000000 63"));
    file.SetFileEnd();
    EXPECT_TRUE(Holds(file, 304, 4, "02000000"));
}

TEST(TypedBubbles, LogLinesAndTickets)
{
    CQVBubbleLog log;
    log.SetLog(201, "a");
    // The text field is fixed at 248 bytes, here one letter and 247 zeros, which makes 256 bytes
    // in all. A longer text is clipped to 248 letters with no terminator, so reading must stop at
    // the end of the field.
    EXPECT_TRUE(Holds(log, 305, 0, "00000000 c9000000 61" + std::string(2 * 247, '0')));
    EXPECT_EQ(log.GetText(), "a");
    EXPECT_EQ(log.GetEventCode(), 201);
    EXPECT_FALSE(Cut(log, 255).GetText());
    log.SetLog(1, std::string(300, 'x'));
    EXPECT_EQ(log.GetText(), std::string(248, 'x'));

    CQVBubbleTicket ticket;
    ticket.SetText({"a\0b", 3});
    // All three characters are stored, but reading ends at the inner zero.
    EXPECT_TRUE(Holds(ticket, 306, 0, "03000000 610062"));
    EXPECT_EQ(ticket.GetText(), "a");
    EXPECT_FALSE(Cut(ticket, 6).GetText());
}

TEST(TypedBubbles, Plates)
{
    CQVBubblePlate bubble;
    bubble.SetPlate("AB", 90, AsBytes("jp"));
    EXPECT_TRUE(Holds(bubble, 308, 0, "02000000 4142 5a000000 02000000 6a70"));
    const TBubblePlate plate = bubble.GetPlate().value();
    EXPECT_EQ(std::tuple(plate.text, plate.reliability, plate.image.GetText()), std::tuple("AB", 90, "jp"));
    // Text, reliability and image end at bytes 6, 10 and 16. A cut to 10 drops the image with its
    // length and still reads as a plate, while 15 and 9 break a part off midway.
    EXPECT_FALSE(Cut(bubble, 15).GetPlate());
    EXPECT_TRUE(Cut(bubble, 10).GetPlate().value().image.IsEmpty());
    EXPECT_FALSE(Cut(bubble, 9).GetPlate());
}

TEST(TypedBubbles, Commands)
{
    for (const auto& [control, hex] :
         {std::pair{TBubbleControl{7, std::nullopt, BubbleCommand::Link}, "07000000 00000000 feffffff 78"},
          {TBubbleControl{7, CQVGUID{1, 2}, BubbleCommand::Login},
           "07000000 01000000 0100000000000000 0200000000000000 01000000 78"}})
    {
        CQVBubbleControl bubble;
        bubble.SetCommand(control, AsBytes("x"));
        EXPECT_TRUE(Holds(bubble, 400, 0, hex));
        EXPECT_EQ(bubble.GetCommand(), control);
        EXPECT_EQ(AsText(bubble.GetCommandData()), "x");
        EXPECT_FALSE(Cut(bubble, bubble.GetLength() - 2).GetCommand());
    }
    for (const auto& [code, name] : {std::pair{-3, ""},
                                     {-2, "link"},
                                     {5, ""},
                                     {16, "export image"},
                                     {17, ""},
                                     {24, "read i/o"},
                                     {37, "get exports list"},
                                     {38, ""},
                                     {INT32_MAX, ""}})
        EXPECT_EQ(CQVBubbleControl::GetCommandName(BubbleCommand{code}), name) << code;
}

TEST(TypedBubbles, AnOverlayNeverYieldsMoreThanItsPayloadHolds)
{
    std::vector<CQVGraphPrimitive> drawn(3);
    drawn[0].SetLine(0, 0, 1, 1, "ffff0000", "solid", 2);
    drawn[2].SetText("here", 0, 0, "ff00ff00", 1);
    CQVBubbleOSD overlay;
    std::vector<CQVGraphPrimitive> read(1);
    EXPECT_FALSE(overlay.GetPrimitives(read));
    EXPECT_TRUE(read.empty());

    overlay.SetPrimitives(drawn);
    ASSERT_TRUE(overlay.GetPrimitives(read));
    EXPECT_EQ(read, (std::vector{drawn[0], drawn[2]}));

    // With its first number raised to INT32_MAX the overlay promises more than it holds: reading
    // returns false, yet leaves the two primitives that are there.
    CQVBuffer forged(overlay.GetPayload());
    StoreInteger<int32_t>(forged.GetData(), INT32_MAX);
    overlay.SetData(BubbleType::OSD, forged);
    EXPECT_FALSE(overlay.GetPrimitives(read));
    EXPECT_EQ(read.size(), 2U);
}

} // namespace
