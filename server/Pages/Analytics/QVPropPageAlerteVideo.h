// The page of a video alert: the analysed stream, the analysis frequency, the threshold and the mask, with the live picture
// under the mask, the analysis's working picture and the level graph (docs/detection.md). The stream and its pipeline run from
// SetObject to Leave, and the filter analyses their decoded pictures in preview mode. GUI thread only.
#pragma once

#include "Bubble/QVRotateVector.h"
#include "Pages/Analytics/AnalyticsModules.h"
#include "Pages/LivePage.h"
#include "Pages/ObjectChoice.h"

#include <optional>

class CQVBubbleFilterAnalyseAlerteVideo;
class CQVFluxBasic;
class CQVJpegControl;
class CQVVideoManager;
class LevelPanel;
class MaskEditor;

class CQVPropPageAlerteVideo final : public LivePage
{
public:
    CQVPropPageAlerteVideo(const TAnalyticsModules& modules, CQVVideoManager& manager);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;
    void Leave() override;

private:
    void OnTimer() override;
    void StartPreview();
    void StopPreview(); // the stream, its pipeline and the filter's preview; the filter stays bound
    void OnStreamChanged();
    void OnDefaults();
    void ApplyChange();
    CQVFluxBasic* FindStream() const;
    void ShowLivePicture(const CQVFluxBasic& stream);
    void ShowAnalysis();

    TAnalyticsModules m_modules;
    CQVVideoManager& m_manager;
    CQVBubbleFilterAnalyseAlerteVideo* m_filter = nullptr;
    CQVFluxBasic* m_previewed = nullptr;
    bool m_updating = false;

    CQVEdit* m_name;
    CQVComboBox* m_streamList;
    std::optional<ObjectChoice> m_stream;
    CQVComboBox* m_frequency;
    MaskEditor* m_editor;
    CQVJpegControl* m_analysis;
    LevelPanel* m_levels;
    uint64_t m_shownImage = 0;
    CQVRingCursor m_previewCursor;
};
