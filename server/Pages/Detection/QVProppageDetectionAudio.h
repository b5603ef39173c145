// The page "Détection sonore": the threshold and the recording mode of a microphone, which the operator hears meanwhile.
// Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/Audio/SoundViews.h"
#include "Pages/Detection/DetectionPage.h"

class CQVProppageDetectionAudio final : public DetectionPage
{
public:
    CQVProppageDetectionAudio(CQVListBubbleFilterAnalyse& filters, CQVVideoManager& manager);

    void SetObject(const CQVTreeObject& node) override;
    void Leave() override;

private:
    void OnTimer() override;
    void ResetAnalysisSettings() override;
    void ResetRecordingSettings() override;

    WaveformGraph* m_waveform;
    StreamListener m_listener;
    const CQVAudioFlux* m_sound = nullptr; // between SetObject and Leave
};
