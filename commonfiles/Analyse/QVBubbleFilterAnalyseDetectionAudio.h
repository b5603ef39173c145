// Decides what is recorded of a microphone, from the peak of each block of 16-bit samples on input 0.
// QVBubbleFilterAnalyseBasic.h has the threads and locks.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseThreshold.h"

class CQVBubbleFilterAnalyseDetectionAudio : public CQVBubbleFilterAnalyseRecorder
{
public:
    static constexpr int kDefaultThreshold = 32;

    CQVBubbleFilterAnalyseDetectionAudio();

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseDetectionAudio"; }
    AnalyseType GetType() const override { return AnalyseType::Sound; }
    std::string_view GetKind() const override { return "ad"; }

    void SetRecordDefaults(); // also removes the condition
    bool ThreadStep() override;

private:
    void ResetAnalysis() override { m_cursor.Reset(); }
    void Analyse(uint64_t time, ByteSpan samples);

    CQVRingCursor m_cursor;
};
