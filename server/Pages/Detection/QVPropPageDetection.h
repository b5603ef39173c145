// The page "Détection d'événements": the threshold, the mask and the recording mode of a camera, over its live picture.
// Used on the GUI thread alone, like every window.
#pragma once

#include "Bubble/QVBubbleImageBuffer.h"
#include "Pages/Detection/DetectionPage.h"

class CQVBubbleFilterAnalyseDetection;
class CQVJpegControl;
class MaskEditor;

class CQVPropPageDetection final : public DetectionPage
{
public:
    CQVPropPageDetection(CQVListBubbleFilterAnalyse& filters, CQVVideoManager& manager);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;

private:
    void OnTimer() override;
    void ResetAnalysisSettings() override;
    void ResetRecordingSettings() override;

    CQVBubbleFilterAnalyseDetection& GetFilter() const;
    void ShowLivePicture();
    void ShowAnalysis();

    MaskEditor* m_editor;
    CQVJpegControl* m_analysis;
    CQVBubbleImageBuffer::Sequence m_shownImage = 0;
};
