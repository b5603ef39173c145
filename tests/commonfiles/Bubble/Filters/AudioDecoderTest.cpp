/*
 * Checks CQVBubbleFilterAudioDecoder with ffmpeg as the reference. Convert drives the filter's
 * Decode directly, and FfmpegDecode turns what comes out back into 16-bit samples, which are
 * compared exactly or through SignalToNoise. The last test instead runs the filter between an
 * input and its output distributor with ThreadStep. Each Coding constant ties the filter's coding
 * to the bubble type, sample width and ffmpeg format that must go with it.
 */
#include "Bubble/Filters/QVBubbleFilterAudioDecoder.h"
#include "System/Buffer/ByteIO.h"
#include "support/Bubbles/Bubbles.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

namespace
{

struct Coding
{
    AudioCoding coding;
    BubbleType type;
    int bits;
    std::string format; // ffmpeg's
};

const Coding kLinear{AudioCoding::Linear, BubbleType::Wave, 16, "s16le"};
const Coding kMuLaw{AudioCoding::MuLaw, BubbleType::G711MuLaw, 8, "mulaw"};
const Coding kALaw{AudioCoding::ALaw, BubbleType::G711ALaw, 8, "alaw"};
const Coding kG726{AudioCoding::G726, BubbleType::G726, 4, "g726le"};

std::string FfmpegDecode(const Coding& coding, std::string_view bytes)
{
    return test::RunFfmpeg({"-f", coding.format, "-sample_rate", "8000", "-i", "-", "-f", "s16le", "-"}, bytes);
}

CQVBubble Block(const Coding& coding, std::string_view samples, int rate = 8000)
{
    CQVBubbleAudio block;
    block.Stamp({1, 1});
    block.SetAudio(coding.type, {rate, coding.bits, 1}, AsBytes(samples));
    return block;
}

std::string Convert(const Coding& from, const Coding& to, std::string_view samples)
{
    CQVBubbleFilterAudioDecoder filter;
    // 32000 bits a second at 8000 samples a second give the 4 bits of kG726; the rate expected
    // below stays 8000 for every coding.
    filter.SetOutput(to.coding, 32000);
    const CQVBubble input = Block(from, samples);
    CQVBubbleAudio output;
    EXPECT_TRUE(filter.Decode(input, output));
    EXPECT_EQ(output.GetType(), to.type);
    EXPECT_EQ(output.GetFormat(), (TBubbleAudioFormat{8000, to.bits, 1}));
    EXPECT_EQ(output.GetBubbleGUID(), input.GetBubbleGUID());
    return std::string(AsText(output.GetSamples().value()));
}

double SignalToNoise(std::string_view reference, std::string_view actual)
{
    EXPECT_EQ(reference.size(), actual.size());
    double signal = 0;
    // Starts at 1, not 0, so that identical inputs do not divide by zero.
    double noise = 1;
    for (ByteReader wanted(AsBytes(reference)), got(AsBytes(actual)); !wanted.AtEnd();)
    {
        const double sample = wanted.I16();
        signal += sample * sample;
        noise += std::pow(sample - got.I16(), 2);
    }
    return 10 * std::log10(signal / noise);
}

TEST(AudioDecoder, EveryG711CodeMeansWhatItMeansToFfmpeg)
{
    std::string codes(256, 0);
    std::iota(codes.begin(), codes.end(), 0);
    for (const Coding& law : {kALaw, kMuLaw})
    {
        const std::string levels = FfmpegDecode(law, codes);
        EXPECT_EQ(Convert(law, kLinear, codes), levels);
        // Compares levels, not codes, since two codes can share a level, as mu-law's two zeros do.
        EXPECT_EQ(FfmpegDecode(law, Convert(kLinear, law, levels)), levels);

        // Little-endian 32767 and -32768, the ends of the range; the length is given because the
        // text holds a zero byte. A sample that wrapped round would fail the 30 dB.
        const std::string_view extremes("\xFF\x7F\x00\x80", 4);
        EXPECT_GT(SignalToNoise(extremes, FfmpegDecode(law, Convert(kLinear, law, extremes))), 30);
    }
}

TEST(AudioDecoder, ConvertsBetweenEveryTwoCodings)
{
    const std::string tone = test::RunFfmpeg({"-f", "lavfi", "-i", "sine=440:r=8000:d=0.5", "-f", "s16le", "-"});
    for (const Coding& from : {kLinear, kMuLaw, kALaw, kG726})
    {
        const std::string coded = test::RunFfmpeg({"-f", "s16le", "-ar", "8000", "-i", "-", "-f", from.format, "-"}, tone);
        // The codings lose detail, so 18 dB is asked for, a signal about 63 times as strong as the
        // noise.
        for (const Coding& to : {kLinear, kMuLaw, kALaw, kG726})
            EXPECT_GT(SignalToNoise(tone, FfmpegDecode(to, Convert(from, to, coded))), 18) << from.format << " to " << to.format;
    }
}

TEST(AudioDecoder, SkipsBlocksThatMakeNoSenseAndPassesOtherTypes)
{
    const auto input = std::make_shared<CQVBubbleDistributor>(0, 0);
    const std::string silence(320, 0);
    CQVBubble truncated = Block(kLinear, silence);
    truncated.SetPayload(BubbleType::Wave, truncated.GetPayload().first(100));
    for (const CQVBubble& bubble : {Block(kLinear, silence, 0), truncated, test::NumberedBubble(7), Block(kALaw, silence)})
        input->Add(bubble);

    CQVBubbleFilterAudioDecoder filter;
    filter.SetOutput(AudioCoding::G726, 16000);
    filter.SetInput(0, input);
    while (filter.ThreadStep())
    {
    }
    const std::vector<CQVBubble> outputs = test::ReadAll(*filter.GetOutput(0));
    // The block with rate 0 and the truncated one yield nothing; the numbered bubble passes and
    // the A-law block is converted.
    ASSERT_EQ(outputs.size(), 2U);
    EXPECT_EQ(outputs[0].GetTimestamp(), 7);
    // 320 A-law bytes last 40 ms, and 16000 bits a second over 40 ms make 640 bits, or 80 bytes.
    EXPECT_EQ(CQVBubbleAudio(outputs[1]).GetSamples()->size(), 80U);
    EXPECT_EQ(filter.GetInputType(), BubbleType::G711ALaw);
}

} // namespace
