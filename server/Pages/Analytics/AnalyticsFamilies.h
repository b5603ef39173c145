// The two families of analytics pages that draw over the live picture: the plate readers, which show the last plate read for
// 3000 ms, and the overlay connectors, which draw the figures of the last display list. GUI thread only.
#pragma once

#include "Bubble/Typed/QVBubbleRecords.h"
#include "Pages/Analytics/AnalyticsPage.h"
#include "System/QVTimeout.h"
#include "System/Values/Rect.h"
#include "Video/QVGraphPrimitive.h"

// Where the plate is drawn on a picture of that size: its text in a yellow box at the centre, its picture on the bottom edge.
struct TPlateLayout
{
    TRect box;
    int fontHeight;

    static TPlateLayout For(int width, int height);
    static TRect PictureRect(int width, int height, int pictureWidth, int pictureHeight);
};

class PlatePage : public AnalyticsPage
{
public:
    static constexpr uint32_t kShownMs = 3000;

    void SetObject(const CQVTreeObject& node) override; // forgets the plate of the reader shown before

protected:
    using AnalyticsPage::AnalyticsPage;

private:
    void DrawOver(CQVBitmap& picture) override;
    bool TakeRecord(const CQVBubble& record) override;
    bool HasChanged() override; // once, when the plate's time is up

    TBubblePlate m_lastPlate;
    CQVTimeout m_shown;
    bool m_drawn = false;
};

class OverlayPage : public AnalyticsPage
{
protected:
    using AnalyticsPage::AnalyticsPage;

private:
    void DrawOver(CQVBitmap& picture) override;
    bool TakeRecord(const CQVBubble& record) override;
    void OnPreviewStarted() override { m_primitives.clear(); } // no figure of another camera

    std::vector<CQVGraphPrimitive> m_primitives;
};
