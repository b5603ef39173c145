/*
 * Builds camera streams in memory and checks which frames the stream splitters cut out of them.
 * MakeFrames and Multipart produce the pictures and the stream round them;
 * ExpectFramesWhateverThePieces feeds that stream in pieces of several sizes and compares what the
 * frame handler received. Two tests read through GetFrame and a reader's counter instead. The
 * tests on bad parts also hold a LogCapture, so they check both the surviving frames and the
 * number of error lines.
 */
#include "Video/Codecs/QVDecoderMJPEG.h"
#include "support/Clips.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace test;
using namespace std::literals;

namespace
{

using Frames = std::vector<std::string>;

// The second of the three frames carries a complete small JPEG inside an Exif segment, so it
// contains start and end markers that are not its own.
Frames MakeFrames()
{
    Frames frames;
    for (const ClipFrame& frame : MakeClip({.codec = ClipCodec::Mjpeg, .width = 160, .height = 120, .frames = 3}).frames)
        frames.push_back(frame.bytes);
    const std::string exif = "Exif\0\0"s + MakeJpeg(16, 16);
    // A JPEG segment length counts its own two bytes but not the marker, hence the 2. It is
    // written below as 16 bits, high byte first, so the thumbnail has to stay under 64 KB.
    const size_t length = exif.size() + 2;
    // The segment goes in right behind the two bytes of the start-of-image marker. The extra FF
    // before FF E1 is a fill byte, which JPEG allows ahead of a marker.
    frames[1].insert(2, "\xFF\xFF\xE1"s + static_cast<char>(length >> 8) + static_cast<char>(length) + exif);
    return frames;
}

std::string Multipart(const Frames& frames)
{
    // Each part ends with a delimiter, the last one too, so no frame waits for a later part to
    // close it. With no frames, the result is just the header and the opening delimiter, which
    // other tests use as a prefix.
    std::string stream = "Content-Type: multipart/x-mixed-replace; boundary=\"cut\"\r\n\r\n--cut\r\n";
    for (const std::string& frame : frames)
        stream += "Content-Type: image/jpeg\r\n\r\n" + frame + "\r\n--cut\r\n";
    return stream;
}

void ExpectFramesWhateverThePieces(CQVStreamSplitter& splitter, std::string_view stream, const Frames& expected)
{
    // One-byte pieces split every marker, header and delimiter; the largest size hands over a
    // short stream in one call.
    for (const size_t pieceSize : {1, 7, 1460, 1'000'000})
    {
        Frames frames;
        splitter.SetFrameHandler([&](ByteSpan frame, uint32_t) { frames.emplace_back(AsText(frame)); });
        // Bytes left by the previous run or by the caller would otherwise join the first frame of
        // this run.
        splitter.Reset();
        for (size_t offset = 0; offset < stream.size(); offset += pieceSize)
            if (const ByteSpan piece = AsBytes(stream.substr(offset, pieceSize)); !splitter.Decode(piece))
                splitter.Push(piece);
        EXPECT_TRUE(frames == expected) << frames.size() << " frames from pieces of " << pieceSize;
    }
    // The last handler refers to a vector that is gone once the loop ends, so it must not stay
    // installed.
    splitter.SetFrameHandler({});
}

TEST(Splitter, MjpegKeepsAThumbnailInsideItsFrame)
{
    const Frames frames = MakeFrames();
    CQVDecoderMJPEG splitter;
    ExpectFramesWhateverThePieces(splitter, Multipart(frames), frames);
}

TEST(Splitter, MultipartCutsAtTheBoundaryOnly)
{
    // The markers inside the first frame and the missing end marker of the second must not matter
    // here. The --cu is the start of a delimiter that breaks off, so it has to end up in the
    // frame.
    const Frames frames{"\xFF\xD8one\xFF\xD9--cu\xFF\xD8 and more", "\xFF\xD8two"};
    CQVDecoderHTTPMXPEG splitter;
    ExpectFramesWhateverThePieces(splitter, Multipart(frames), frames);
}

TEST(Splitter, SdvrHeadersAreTakenOutWhereverTheyFall)
{
    const Frames frames = MakeFrames();
    // Twelve bytes with an end and a start marker among them: read as picture data, they would cut
    // the frame in two.
    const std::string header = "SDVR\xFF\xD9\xFF\xD8zzzz";
    std::string stream;
    // The insertions run from back to front, so that one does not shift the offset of the next.
    // They split the end marker, fall at byte 1000 and split the start marker. A frame shorter
    // than 1000 bytes would make insert throw.
    for (std::string frame : frames)
        stream += header + frame.insert(frame.size() - 1, header).insert(1000, header).insert(1, header);
    CQVDecoderSamsung splitter;
    splitter.Reset();
    // These 900 bytes leave an unfinished frame behind, which the Reset in the helper's first run
    // has to discard.
    splitter.Decode(AsBytes(frames[0].substr(0, 900)));
    ExpectFramesWhateverThePieces(splitter, stream + std::string(3001, ' '), frames);
}

TEST(Splitter, EachReaderGetsTheNewestFrameOnce)
{
    CQVDecoderVivotek6000 splitter;
    splitter.Reset();
    // The first push completes one frame and begins another, and the second brings the missing D9.
    // The newest frame carries the tag of the push that completed it, 2 rather than 1.
    splitter.Push(AsBytes("\xFF\xD8one\xFF\xD9\xFF\xD8two\xFF"), 1);
    splitter.Push(AsBytes("\xD9\xFF\xD8"), 2);
    CQVBuffer frame;
    // GetFrame moves the counter on, so the second call with it finds nothing new. Starting at 1
    // stands for a reader that has already taken the first frame.
    for (TFrameCounter counter : {0, 1})
    {
        uint32_t tag = 0;
        ASSERT_TRUE(splitter.GetFrame(frame, counter, &tag));
        EXPECT_EQ(frame.GetText(), "\xFF\xD8two\xFF\xD9");
        EXPECT_EQ(tag, 2u);
        EXPECT_FALSE(splitter.GetFrame(frame, counter));
    }
    splitter.Reset();
    TFrameCounter counter = 0;
    EXPECT_FALSE(splitter.GetFrame(frame, counter));
}

TEST(Splitter, AnEndlessFrameIsDroppedAndTheNextOneFound)
{
    CQVDecoderMJPEG mjpeg;
    CQVDecoderHTTPMXPEG multipart;
    CQVDecoderSamsung sdvr;
    const std::string good = "\xFF\xD8good\xFF\xD9";
    for (CQVStreamSplitter* splitter : std::initializer_list<CQVStreamSplitter*>{&mjpeg, &multipart, &sdvr})
    {
        const LogCapture log(LogLevel::Error);
        splitter->Reset();
        // The first piece opens a picture that fills the backlog without ending. The good picture
        // follows the x bytes with no delimiter between, so after the drop it has to be found by
        // its start marker.
        for (const std::string& piece :
             {Multipart({}) + "\xFF\xD8" + std::string(kMaxSplitterBacklog, 'x'), good + "\r\n--cut" + std::string(3000, ' ')})
            if (!splitter->Decode(AsBytes(piece)))
                splitter->Push(AsBytes(piece));
        CQVBuffer frame;
        TFrameCounter counter = 0;
        ASSERT_TRUE(splitter->GetFrame(frame, counter));
        EXPECT_TRUE(frame.GetText() == good);
        EXPECT_TRUE(log.Contains(CQVStreamSplitter::kOversized)) << splitter->GetClassName();
    }
}

// Each bad part sits between good ones, which all come through; the drop is said once, at the error level.
TEST(Splitter, ABadPartCostsOnlyItself)
{
    const Frames good = MakeFrames();
    const std::string& picture = good[0];
    const size_t scan = picture.find("\xFF\xDA");
    const auto part = [](std::string_view headers, std::string_view body) {
        return "Content-Type: image/jpeg\r\n" + std::string(headers) + "\r\n" + std::string(body) + "\r\n--cut\r\n";
    };
    const auto lengthOf = [](std::string_view body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n"; };
    // 500 bytes past the start-of-scan marker the cut falls in coded data; 100 bytes before the
    // marker, as in the next string, no coded data has begun.
    const std::string cutInScan = picture.substr(0, scan + 500);
    const std::string cutInHeaders = picture.substr(0, scan - 100);
    const std::string oversized = "\xFF\xD8" + std::string(kMaxSplitterBacklog + 5000, 'x') + "\xFF\xD9";
    // The length 18446744073709551615 is 2^64 - 1, so adding an offset to it in 64 bits would wrap
    // round to a small number. An empty reason marks a part that is passed over without an error
    // line.
    const struct
    {
        const char* name;
        std::string bad; // whole parts, after their delimiter
        std::string_view dropped;
    } cases[]{
        {"cut in its coded data", part("", cutInScan), CQVStreamSplitter::kTruncated},
        {"cut in its headers", part("", cutInHeaders), CQVStreamSplitter::kTruncated},
        {"cut short of its length, then other bytes",
         part(lengthOf(cutInScan + "tail"), cutInScan + "tail") + part("Content-Type: text/plain\r\n", "notes"),
         CQVStreamSplitter::kTruncated},
        {"cut short of a length beyond any picture", part("Content-Length: 18446744073709551615\r\n", cutInScan),
         CQVStreamSplitter::kTruncated},
        {"cut in its headers, short of its length", part(lengthOf(picture), cutInHeaders), CQVStreamSplitter::kTruncated},
        {"larger than the splitter holds", part("", oversized), CQVStreamSplitter::kOversized},
        {"larger than the splitter holds, with its length", part(lengthOf(oversized), oversized), CQVStreamSplitter::kOversized},
        {"many megabytes of other bytes", part("Content-Type: text/plain\r\n", std::string(3 * kMaxSplitterBacklog, 'z')), {}},
    };
    for (const auto& [name, bad, dropped] : cases)
    {
        SCOPED_TRACE(name);
        std::string stream = Multipart({good[0]});
        // The bad part comes once after a part with a Content-Length and once after a part
        // without, and a good frame has to follow it both times.
        stream += part(lengthOf(good[1]), good[1]) + bad + part("", good[2]) + bad + part("", good[0]);
        const LogCapture log(LogLevel::Error);
        CQVDecoderMJPEG splitter;
        ExpectFramesWhateverThePieces(splitter, stream, {good[0], good[1], good[2], good[0]});
        if (dropped.empty())
            EXPECT_EQ(log.Count("bad input"), 0u);
        else
        {
            // Four runs of the stream, two drops each, and all of them within one episode.
            EXPECT_EQ(log.Count("bad input from the camera, dropped : " + std::string(dropped)), 1u) << log.Text();
            EXPECT_EQ(log.Count("bad input"), 1u) << log.Text();
        }
    }
}

// Some cameras give a part a Content-Length short of its picture: the picture is whole when its end of image comes before the
// delimiter, and only one that the delimiter cuts short is dropped.
TEST(Splitter, APartShorterThanItsPictureIsKeptWhenThePictureEndsBeforeTheDelimiter)
{
    const Frames good = MakeFrames();
    const std::string& picture = good[0];
    const std::string cutInScan = picture.substr(0, picture.find("\xFF\xDA") + 500);
    // Length and body are separate arguments, so that the two can disagree.
    const auto part = [](size_t length, std::string_view body) {
        return "Content-Type: image/jpeg\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(body) +
               "\r\n--cut\r\n";
    };
    const struct
    {
        const char* name;
        size_t length;
        std::string body;
        bool kept;
    } cases[]{
        {"half its picture", picture.size() / 2, picture, true},
        {"a length that ends in its headers", 10, picture, true},
        {"a length of 0", 0, picture, true},
        {"a length one short", picture.size() - 1, picture, true},
        {"half a picture that is cut short", cutInScan.size() / 2, cutInScan, false},
        {"a picture cut short at its length", cutInScan.size(), cutInScan, false},
    };
    for (const auto& [name, length, body, kept] : cases)
    {
        SCOPED_TRACE(name);
        // The closing part announces 10 bytes for the frame with the thumbnail, so the thumbnail's
        // end marker, which comes after that length, must not pass for the end of the picture.
        const std::string stream = Multipart({good[0]}) + part(good[1].size(), good[1]) + part(length, body) +
                                   part(good[2].size(), good[2]) + part(length, body) + part(10, good[1]);
        Frames expected{good[0], good[1], good[2], good[1]};
        if (kept)
            expected = {good[0], good[1], body, good[2], body, good[1]};
        const LogCapture log(LogLevel::Error);
        CQVDecoderMJPEG splitter;
        ExpectFramesWhateverThePieces(splitter, stream, expected);
        EXPECT_EQ(log.Count("bad input from the camera, dropped : " + std::string(CQVStreamSplitter::kTruncated)), kept ? 0u : 1u)
            << log.Text();
    }
}

// The multipart splitter keeps each part whole up to its delimiter; what cannot be a frame costs only itself there too.
TEST(Splitter, MultipartDropsOnlyWhatCannotBeAFrame)
{
    const Frames good{"\xFF\xD8one\xFF\xD9", "\xFF\xD8two\xFF\xD9", "\xFF\xD8three\xFF\xD9"};
    const std::string oversized = "\xFF\xD8" + std::string(kMaxSplitterBacklog + 5000, 'x') + "\xFF\xD9";
    const struct
    {
        const char* name;
        std::string before;  // the first part
        std::string between; // whole parts, each followed by its delimiter
        bool dropped;
    } cases[]{
        {"a part larger than the splitter holds", "", "Content-Type: image/jpeg\r\n\r\n" + oversized + "\r\n--cut\r\n", true},
        {"many megabytes before the first picture",
         "Content-Type: text/plain\r\n\r\n" + std::string(3 * kMaxSplitterBacklog, 'z') + "\r\n--cut\r\n", "", false},
    };
    for (const auto& [name, before, between, dropped] : cases)
    {
        SCOPED_TRACE(name);
        // The oversized part follows each of the three good frames, so the four runs drop it
        // twelve times for a single line. The z bytes hold no start of a picture, and skipping
        // them logs nothing.
        std::string stream = Multipart({});
        stream += before;
        for (const std::string& frame : good)
            stream += "Content-Type: image/jpeg\r\n\r\n" + frame + "\r\n--cut\r\n" + between;
        const LogCapture log(LogLevel::Error);
        CQVDecoderHTTPMXPEG splitter;
        ExpectFramesWhateverThePieces(splitter, stream, good);
        EXPECT_EQ(log.Count("bad input from the camera, dropped : " + std::string(CQVStreamSplitter::kOversized)),
                  dropped ? 1u : 0u)
            << log.Text();
        EXPECT_EQ(log.Count("bad input"), dropped ? 1u : 0u);
    }
}

} // namespace
