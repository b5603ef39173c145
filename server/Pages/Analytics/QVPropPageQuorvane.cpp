/*
 * Edits one analysis filter: its engine code, its interval and its region, which the operator
 * drags over the live preview. LoadFields copies the filter to the controls and StoreFields copies
 * them back. The region has no control of its own, so m_region carries it between the two;
 * DrawOver paints it into the pictures and EndDrag replaces it. OnMouse takes a drag from press
 * through moves to release, and m_dragStart holds a value only while one lasts.
 */
#include "Pages/Analytics/QVPropPageQuorvane.h"

#include "Pages/Analytics/AnalysisFrequencies.h"
#include "Toolkit/QVJpegControl.h"
#include "Video/Graphics/QVGdi.h"

#include <QMouseEvent>

namespace
{

constexpr TColor kRegionRed = 0x0000FF; // a COLORREF

// Shown by name; the values are the engine's own codes.
constexpr std::pair<std::string_view, int32_t> kEngineTypes[] = {{"Counting", 5},       {"FaceDetector", 0}, // not translated
                                                                 {"FaceLog", 2},        {"SafeMetadataDescriber", 3},
                                                                 {"SafeZoneEdge2d", 1}, {"TvTool", 4}};

// The pixels between the two corners, both included. The region is in fractions of the picture, which keeps its proportions in
// the preview.
TRect Band(QPoint from, QPoint to)
{
    // The corners may come in either order: (30, 10) and (5, 40) give left 5, top 10, right 30,
    // bottom 40. Right and bottom are the last pixels inside, which is why EndDrag adds 1 to them.
    return {std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::max(from.x(), to.x()), std::max(from.y(), to.y())};
}

} // namespace

CQVPropPageQuorvane::CQVPropPageQuorvane(const TAnalyticsModules& modules)
    : AnalyticsPage(modules, "Digital Barriers - SmartVis", true)
{
    Form row = GetFields().AddRow();
    m_type = row.AddNameCombo("engineType", "Type :", [this] { OnTypeChanged(); });
    // Each item carries the engine's code, so what is stored does not depend on its place in the
    // list: "Counting" stores 5.
    for (const auto& [name, type] : kEngineTypes)
        m_type->AddItem(name, type);
    m_frequency = row.AddCombo("frequency", "Fréquence d'analyse :", {}, [this] { OnFrequencyChanged(); });
    FillFrequencies(*m_frequency);
    GetFields().AddLabel("Clic gauche et glisser : zone d'analyse");
    GetPreview().SetMouseHandler([this](const QMouseEvent& event) { OnMouse(event); });
    // Moves now arrive with no button held too; OnMouse ignores them as long as m_dragStart is
    // empty.
    GetPreview().setMouseTracking(true);
    GetPreview().setCursor(Qt::CrossCursor);
}

void CQVPropPageQuorvane::LoadFields()
{
    const auto& filter = GetFilterAs<CQVBubbleFilterAnalyseQuorvane>();
    m_type->SelectValue(filter.GetEngineType());
    // An interval that the list does not offer stays stored, with nothing selected.
    m_frequency->SelectValue(filter.GetAnalysisInterval());
    m_region = filter.GetRegion();
}

void CQVPropPageQuorvane::StoreFields()
{
    auto& filter = GetFilterAs<CQVBubbleFilterAnalyseQuorvane>();
    // With nothing selected the filter keeps its value. Without this test, an interval that the
    // list does not offer would be lost on the first store.
    if (m_type->currentIndex() >= 0)
        filter.SetEngineType(static_cast<int32_t>(m_type->GetValue()));
    if (m_frequency->currentIndex() >= 0)
        filter.SetAnalysisInterval(static_cast<uint32_t>(m_frequency->GetValue()));
    filter.SetRegion(m_region);
}

void CQVPropPageQuorvane::Leave()
{
    // A drag under way is dropped and stores nothing; the release that follows finds m_dragStart
    // empty and is ignored.
    m_dragStart.reset();
    AnalyticsPage::Leave();
}

void CQVPropPageQuorvane::OnTypeChanged()
{
    // Filling the list in LoadFields must not count as a choice by the operator.
    if (IsLoading() || !GetFilter())
        return;
    // The order matters: the running preview and any drag end first, then the type is applied, and
    // only then does a new preview start.
    Leave();
    ApplyNow();
    StartPreview();
}

void CQVPropPageQuorvane::OnFrequencyChanged()
{
    // Goes straight to the filter and, unlike a new type, does not restart the preview.
    if (!IsLoading() && GetFilter() && m_frequency->currentIndex() >= 0)
        GetFilterAs<CQVBubbleFilterAnalyseQuorvane>().SetAnalysisInterval(static_cast<uint32_t>(m_frequency->GetValue()));
}

void CQVPropPageQuorvane::DrawOver(CQVBitmap& picture)
{
    // Set before anything can fail, so a region can be dragged even when the surface cannot be
    // made and the old one is not drawn.
    m_hasPicture = true;
    CQVGdi surface;
    if (!surface.Create(picture.GetWidth(), picture.GetHeight()))
        return;
    surface.DrawImage(picture, surface.GetRect());
    const float width = static_cast<float>(picture.GetWidth());
    const float height = static_cast<float>(picture.GetHeight());
    surface.SetPen(LineStyle::Solid, 1, kRegionRed);
    // The region's right and bottom edges lie just past its last pixel, hence the - 1: on a
    // picture 640 wide, 0.25 to 0.5 gives columns 160 to 319.
    surface.DrawRect({static_cast<int32_t>(m_region.left * width), static_cast<int32_t>(m_region.top * height),
                      static_cast<int32_t>(m_region.right * width) - 1, static_cast<int32_t>(m_region.bottom * height) - 1});
    static_cast<void>(surface.CopyToImage(picture));
}

QPoint CQVPropPageQuorvane::ClampToPreview(QPoint point) const
{
    const TRect picture = GetPreview().GetPictureRect();
    // The last column is right - 1. std::clamp needs a lower bound that is not above the upper
    // one, so the picture's rectangle must not be empty.
    return {std::clamp(point.x(), picture.left, picture.right - 1), std::clamp(point.y(), picture.top, picture.bottom - 1)};
}

// Before the first picture there is nothing to draw on. Any release ends the drag, and only a drag that moved stores a region.
void CQVPropPageQuorvane::OnMouse(const QMouseEvent& event)
{
    const QPoint point = event.position().toPoint();
    switch (event.type())
    {
    case QEvent::MouseButtonPress:
        // Clamping moves a point that lies beside the picture, so such a press differs from its
        // clamped self and starts no drag. Once a drag has begun, points outside are pulled to the
        // edge instead.
        if (event.button() == Qt::LeftButton && m_hasPicture && ClampToPreview(point) == point)
        {
            m_dragStart = m_dragEnd = point;
            m_dragMoved = false;
        }
        break;
    case QEvent::MouseMove:
        if (m_dragStart)
        {
            m_dragEnd = ClampToPreview(point);
            // Stays true once set, even if the pointer comes back to where it started; EndDrag
            // tests that case by itself.
            m_dragMoved = m_dragMoved || m_dragEnd != *m_dragStart;
            ShowDrag();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragStart)
            EndDrag(ClampToPreview(point));
        break;
    default: break;
    }
}

void CQVPropPageQuorvane::ShowDrag()
{
    // Needs a drag under way, since it dereferences m_dragStart.
    GetPreview().SetFrame(Band(*m_dragStart, m_dragEnd));
    GetPreview().ShowImage({}, /*drawFrame=*/true);
}

void CQVPropPageQuorvane::EndDrag(QPoint point)
{
    m_dragEnd = point;
    // Takes the start and ends the drag in one step, so the early return below cannot leave a drag
    // open.
    const QPoint start = *std::exchange(m_dragStart, std::nullopt);
    GetPreview().ShowImage({});
    if (!m_dragMoved || start == point || !GetFilter())
        return;
    const TRect picture = GetPreview().GetPictureRect();
    // Mouse points are relative to the preview, the region to the picture, so the picture's corner
    // is subtracted first.
    const TRect band = Band(start - QPoint(picture.left, picture.top), m_dragEnd - QPoint(picture.left, picture.top));
    const auto width = static_cast<float>(picture.Width());
    const auto height = static_cast<float>(picture.Height());
    // The + 1 turns the last pixel into an outer edge: on a picture 320 wide, a drag from column
    // 80 to 159 gives 0.25 to 0.5, and one up to column 319 reaches exactly 1.
    m_region = {static_cast<float>(band.left) / width, static_cast<float>(band.top) / height,
                static_cast<float>(band.right + 1) / width, static_cast<float>(band.bottom + 1) / height};
    GetFilterAs<CQVBubbleFilterAnalyseQuorvane>().SetRegion(m_region);
}
