/*
 * Compares the G.726 encoder and decoder with ffmpeg at 2 to 5 bits a sample, then pins down how
 * they buffer. Input collects until it fills a chunk of 80 samples, so a call may yield nothing,
 * and Reset must come before the first data.
 */
#include "Video/Codecs/QVCodecG726.h"
#include "support/Clips.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{

// Feeds pieces that fit no chunk, and gathers what comes out.
template <class Codec, class Feed>
std::string CodeInPieces(Codec& codec, std::string_view input, Feed feed)
{
    std::string output;
    TFrameCounter counter = 0;
    // 333 is odd, so pieces also split 16-bit samples, and the codec has to carry the rest over to
    // the next call.
    for (size_t offset = 0; offset < input.size(); offset += 333)
    {
        feed(AsBytes(input.substr(offset, 333)));
        if (CQVBuffer result; codec.GetData(result, counter))
            output += result.GetText();
    }
    return output;
}

TEST(G726, MatchesFfmpegBothWaysAtEveryRate)
{
    const std::string tone =
        RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", "-f", "s16le", "-"});
    for (const int bits : {2, 3, 4, 5})
    {
        const std::string size = std::to_string(bits);
        const std::string codes =
            RunFfmpeg({"-f", "s16le", "-ar", "8000", "-i", "-", "-b:a", std::to_string(bits * 8000), "-f", "g726le", "-"}, tone);
        const std::string samples = RunFfmpeg({"-f", "g726le", "-code_size", size, "-i", "-", "-f", "s16le", "-"}, codes);
        // One second is 8000 samples, and 8000 * bits / 8 = 1000 * bits.
        ASSERT_EQ(codes.size(), 1000u * bits);

        CQVEncoderG726 encoder;
        encoder.Reset();
        encoder.SetBitRate(bits * 8000);
        EXPECT_TRUE(CodeInPieces(encoder, tone, [&](ByteSpan piece) { encoder.Encode(piece); }) == codes) << bits;

        CQVDecoderG726 decoder;
        decoder.Reset();
        EXPECT_TRUE(CodeInPieces(decoder, codes, [&](ByteSpan piece) { decoder.Decode(piece, bits * 8000); }) == samples) << bits;
    }
}

TEST(G726, WorksInChunksAndFollowsTheRate)
{
    CQVDecoderG726 decoder;
    TFrameCounter counter = 0;
    const auto samplesFrom = [&](size_t bytes, int rate) {
        CQVBuffer samples;
        decoder.Decode(AsBytes(std::string(bytes, 0x55)), rate);
        return decoder.GetData(samples, counter) ? samples.GetSize() / 2 : 0;
    };
    EXPECT_EQ(samplesFrom(30, 24000), 0u) << "not reset yet";
    decoder.Reset();
    EXPECT_EQ(samplesFrom(29, 24000), 0u);
    // At 3 bits, 80 samples take 30 bytes; 29 + 2 leaves one byte over.
    EXPECT_EQ(samplesFrom(2, 24000), 80u);
    // At 5 bits a chunk is 50 bytes. The byte left over would complete it, so the change of rate
    // has dropped that byte; 49 + 51 then gives two chunks.
    EXPECT_EQ(samplesFrom(49, 40000), 0u);
    EXPECT_EQ(samplesFrom(51, 40000), 160u);

    const LogCapture log;
    EXPECT_EQ(samplesFrom(1000, 8000), 0u);
    EXPECT_TRUE(log.Contains("failed g726 decoder init : "));
    EXPECT_EQ(samplesFrom(20, 16000), 80u);

    CQVEncoderG726 encoder;
    encoder.Reset();
    encoder.Encode(AsBytes("a"));
    encoder.SetBitRate(16000);
    // The waiting byte and these 159 make 80 samples. Their 30 bytes are 3 bits a sample, not the
    // 2 of 16000: the rate set after the first byte does not apply to the chunk already begun.
    EXPECT_EQ(CodeInPieces(encoder, std::string(159, 0), [&](ByteSpan piece) { encoder.Encode(piece); }).size(), 30u);
}

} // namespace
