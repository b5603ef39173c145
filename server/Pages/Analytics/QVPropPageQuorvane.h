// The page of the people and face analytics: engine type, analysis frequency, and the analysed region, which the operator drags
// on the preview and which is stored as soon as the drag ends. GUI thread only.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseConnectors.h"
#include "Pages/Analytics/AnalyticsPage.h"

class CQVPropPageQuorvane final : public AnalyticsPage
{
public:
    explicit CQVPropPageQuorvane(const TAnalyticsModules& modules);

    void Leave() override;

private:
    using TRegion = CQVBubbleFilterAnalyseQuorvane::TRegion;

    void LoadFields() override;
    void StoreFields() override;
    void DrawOver(CQVBitmap& picture) override;
    void OnPreviewStarted() override { m_hasPicture = false; }

    void OnTypeChanged();
    void OnFrequencyChanged();
    void OnMouse(const QMouseEvent& event);
    QPoint ClampToPreview(QPoint point) const;
    void EndDrag(QPoint point);
    void ShowDrag();

    CQVComboBox* m_type;
    CQVComboBox* m_frequency;
    TRegion m_region;
    std::optional<QPoint> m_dragStart;
    QPoint m_dragEnd;
    bool m_dragMoved = false;
    bool m_hasPicture = false;
};
