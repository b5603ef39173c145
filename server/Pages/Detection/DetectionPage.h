// What the motion and the sound page share: the threshold, the recording mode, and running the stream and its analysis while the
// operator watches (docs/detection.md). Every change goes into the filter at once. GUI thread only.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseThreshold.h"
#include "Pages/LivePage.h"

class CQVFluxBasic;
class CQVListBubbleFilterAnalyse;
class CQVVideoManager;
class Form;
class LevelPanel;
class QRadioButton;

class DetectionPage : public LivePage
{
public:
    void Fill() override;
    bool Store() override;
    void Leave() override;

protected:
    // The filters hold each stream's detection; the manager runs the stream's pipeline while the page is shown.
    DetectionPage(CQVListBubbleFilterAnalyse& filters, CQVVideoManager& manager) : m_filters(filters), m_manager(manager) {}

    CQVVideoManager& GetVideoManager() const { return m_manager; }
    void AddLevelControls(Form& group);
    void AddRecordingGroup(Form& page);

    // False, and the page is disabled, for a stream without that detection.
    bool Bind(const CQVTreeObject& node, AnalyseType type);
    void StartStream(CQVFluxBasic* previewed);
    bool ReadPreview(CQVBubble& record); // starts the analysis if need be

    virtual void ResetAnalysisSettings() = 0;
    virtual void ResetRecordingSettings() = 0;

    // Both are set from Bind to Leave.
    CQVFluxBasic* m_stream = nullptr;
    CQVBubbleFilterAnalyseRecorder* m_filter = nullptr;
    LevelPanel* m_levels = nullptr;

private:
    void OnRecordingMode();

    CQVListBubbleFilterAnalyse& m_filters;
    CQVVideoManager& m_manager;

    QRadioButton* m_storeAll = nullptr;
    QRadioButton* m_storeSmart = nullptr;
    CQVRingCursor m_previewCursor;
};
