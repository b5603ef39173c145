/*
 * Steps through the microphone's blocks one at a time and judges each by its loudest sample. A
 * block above the threshold triggers the recording switch and publishes its level. While
 * previewing, each judged block is published with its level and samples, loud or not.
 */
#include "Analyse/QVBubbleFilterAnalyseDetectionAudio.h"

#include "Bubble/Typed/QVBubbleAudio.h"
#include "System/Buffer/ByteIO.h"

namespace
{

// Scales the peak to 0..255: -32768 becomes 32768 as an int and gives 255, while 32767 gives 254.
// The default threshold of 32 is passed from a peak of 4241. An odd last byte is ignored, and an
// empty block gives 0.
int GetPeakLevel(ByteSpan samples)
{
    int peak = 0;
    for (size_t at = 0; at + sizeof(int16_t) <= samples.size(); at += sizeof(int16_t))
        peak = std::max(peak, std::abs(LoadInteger<int16_t>(&samples[at])));
    return peak * 255 / 32768;
}

} // namespace

CQVBubbleFilterAnalyseDetectionAudio::CQVBubbleFilterAnalyseDetectionAudio() : CQVBubbleFilterAnalyseRecorder("sound")
{
    SetLevel(kDefaultThreshold);
    SetRecordDefaults();
}

void CQVBubbleFilterAnalyseDetectionAudio::SetRecordDefaults()
{
    SetCondition({});
    SetRecordingDefaults();
}

bool CQVBubbleFilterAnalyseDetectionAudio::ThreadStep()
{
    const std::scoped_lock lock(m_section);
    const bool analyse = FollowCondition();
    const DistributorPtr input = GetInput(0);
    CQVBubbleAudio block;
    // Reads even while the analysis is off, so that the cursor moves on and old sound is not
    // judged later.
    const bool received = input && input->ReadNext(block, m_cursor);
    if (received && analyse && block.GetType() == BubbleType::Wave)
        Analyse(block.GetTime(), block.GetSamples().value_or(ByteSpan()));
    WatchForSilence();
    return received;
}

void CQVBubbleFilterAnalyseDetectionAudio::Analyse(uint64_t time, ByteSpan samples)
{
    const int level = GetPeakLevel(samples);
    if (Judge(level))
    {
        RecordAround(time);
        CQVBuffer record;
        ByteWriter(record).U16(level);
        Publish(kRecordOutput, BubbleType::AudioIndex, time, std::move(record));
    }
    if (IsPreviewing())
    {
        CQVBuffer record;
        ByteWriter(record).U16(level).U32(samples.size()).Bytes(samples);
        Publish(kPreviewOutput, BubbleType::AudioIndexConfig, time, std::move(record));
    }
}
