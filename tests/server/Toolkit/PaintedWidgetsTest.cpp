/*
 * Checks widgets that paint themselves by sending them mouse drags and reading back both their
 * state and single pixels of their pictures. Most expected numbers follow from the sizes set at
 * the start of a test, so changing a size means working out the positions again. Colours are
 * compared exactly where the widget draws them plainly, and with a margin where blending, JPEG
 * compression or the smoothing of text alters them.
 */
#include "Toolkit/QVGdiImageZoom.h"
#include "Toolkit/QVGraphic.h"
#include "Toolkit/QVJpegControl.h"
#include "Toolkit/QVStaticCalendar.h"
#include "Video/QVJpeg.h"
#include "support/Windows/Windows.h"

#include <QScrollBar>
#include <QTest>
#include <gmock/gmock.h>
#include <set>

using namespace test;

namespace
{

class PaintedWidgets : public testing::Test
{
protected:
    // Red on the left, green on the right.
    static CQVBitmap MakeImage(int width, int height)
    {
        CQVBitmap image;
        image.Create(width, height);
        image.Fill(MakeColor(0, 255, 0));
        TRect left{0, 0, width / 2, height};
        image.FillRect(left, MakeColor(255, 0, 0));
        return image;
    }

    Screen screen;
};

TEST_F(PaintedWidgets, DragsPaintAndEraseTheWeek)
{
    CQVStaticCalendar grid;
    grid.resize(500, 450);
    grid.show();
    // Positions are given as day and slot. They are turned into pixels at each call, because the
    // slot height and the scroll position change during the test.
    const auto drag = [&](QPoint from, QPoint to) {
        Drag(*grid.viewport(), grid.GetSlotRect(from).center(), grid.GetSlotRect(to).center());
    };
    // Lists the painted ranges as seconds of the week with an inclusive end. They are sorted first
    // so that the text does not depend on the order in which the calendar keeps them.
    const auto painted = [&] {
        std::string text;
        auto ranges = grid.GetCalendar().GetRanges();
        std::ranges::sort(ranges, {}, &CQVCalendar::CPlage::start);
        for (const auto& range : ranges)
            if (range.value)
                text += std::to_string(range.start) + "-" + std::to_string(range.GetEnd()) + " ";
        return text;
    };

    // Dragged upwards on purpose: slots 8 and 9 give 8 * 3600 = 28800 up to 10 * 3600 - 1 = 35999,
    // whichever end comes first.
    drag({0, 9}, {0, 8});
    EXPECT_EQ(painted(), "28800-35999 ");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, {200, 3});
    grid.Enable(false);
    drag({3, 3}, {4, 4});
    grid.Enable(true);
    EXPECT_EQ(painted(), "28800-35999 ");
    drag({0, 8}, {2, 9}); // Monday's slot decides
    EXPECT_EQ(painted(), "");
    // The drag ends outside the week and is held to its last slot: 6 * 86400 + 23 * 3600 = 601200,
    // up to 7 * 86400 - 1 = 604799.
    drag({6, 23}, {9, 30}); // beyond the corner
    EXPECT_EQ(painted(), "601200-604799 ");

    grid.SetSlotsPerHour(4);
    grid.verticalScrollBar()->setValue(2);
    // Slots now last 900 seconds, so slot 49 of the second day starts at 86400 + 49 * 900 =
    // 130500. The range painted earlier with longer slots must survive the change.
    drag({1, 49}, {1, 49});
    EXPECT_EQ(painted(), "130500-131399 601200-604799 ");

    grid.SetSlotsPerHour(1);
    const QImage picture = Screenshot(grid, "week");
    const QRect cell = grid.GetSlotRect({1, 12});
    // Hour 12 of the second day starts at 129600, so the range from 130500 covers the second
    // quarter of its cell. Three eighths of the height is the middle of that quarter; the bottom
    // of the cell is unpainted.
    EXPECT_EQ(picture.pixelColor(cell.center().x(), cell.top() + cell.height() * 3 / 8), QColor(40, 200, 40));
    EXPECT_EQ(picture.pixelColor(cell.center().x(), cell.bottom() - 1), QColor(120, 120, 120));
}

TEST_F(PaintedWidgets, FitSetsTheZoomAndItsLimits)
{
    using enum CQVGdiImageZoom::Mode;
    // The last three numbers are the fitted zoom and its lower and upper limits, in thousandths.
    // In a view of 320 x 240, an image of 640 x 960 fits whole at the smaller ratio, 240 / 960 =
    // 250. Filling the view with 1280 x 480 takes the larger ratio, 240 / 480 = 500, while the
    // lower limit stays at the whole fit, 320 / 1280 = 250.
    for (const auto& [mode, width, height, expected] : {std::tuple{FitWhole, 640, 480, std::array{500, 500, 6000}},
                                                        {FitWhole, 640, 960, {250, 250, 6000}},
                                                        {FillView, 1280, 480, {500, 250, 6000}},
                                                        {ActualSize, 160, 120, {1000, 1000, 6000}},
                                                        {ActualSize, 10, 10, {1000, 8000, 8000}}})
    {
        CQVGdiImageZoom zoom;
        zoom.Attach({160, 120}, {320, 240}, mode);
        zoom.SetImage(MakeImage(width, height));
        const int fitted = zoom.Fit();
        EXPECT_EQ((std::array{fitted, zoom.GetMinZoom(), zoom.GetMaxZoom()}), expected) << width << "x" << height;
    }
}

TEST_F(PaintedWidgets, DraggingTheOverviewPansTheViewWithinTheImage)
{
    // Declared before the two views, which hold its address, so that it is destroyed after them.
    CQVGdiImageZoom zoom;
    CQVZoomView overview(&zoom, CQVZoomView::Part::Overview);
    CQVZoomView view(&zoom, CQVZoomView::Part::Zoom);
    overview.resize(200, 150);
    view.resize(320, 240);
    overview.show();
    view.show();
    zoom.SetImage(MakeImage(640, 480));
    zoom.SetZoom(2000);

    // At zoom 2000 the view shows 160 x 120 of the 640 x 480 pixels, a quarter each way. The frame
    // is then about 50 x 37 pixels around the middle of the overview, and a press outside it must
    // not move it.
    Drag(overview, {5, 5}, {60, 5}); // beside the frame
    EXPECT_EQ(zoom.GetCentre(), (TPoint{500, 500}));
    Drag(overview, {100, 75}, {150, 75});
    // 50 of the overview's 200 pixels are 250 thousandths of the width. The view then spans 625 to
    // 875, all within the green half.
    EXPECT_EQ(zoom.GetCentre(), (TPoint{750, 500}));
    EXPECT_EQ(Screenshot(view, "zoom").pixelColor(2, 2), QColor(Qt::green));
    Drag(overview, {150, 75}, {-300, 900});
    // The centre stops half a frame from the edge, at 125 and 1000 - 125 = 875, so the view never
    // leaves the image. It now spans 0 to 250, within the red half.
    EXPECT_EQ(zoom.GetCentre(), (TPoint{125, 875}));
    EXPECT_EQ(Screenshot(view, "zoom").pixelColor(317, 2), QColor(Qt::red));
    EXPECT_EQ(Screenshot(overview, "overview").pixelColor(1, 130), QColor(Qt::white));
    zoom.SetZoom(100);
    // The image now fits in the view and leaves nothing to pan, so the centre returns to the
    // middle.
    EXPECT_EQ(zoom.GetCentre(), (TPoint{500, 500}));
}

TEST_F(PaintedWidgets, AGraphPlacesItsPointsAndSurvivesAnEmptyRange)
{
    CQVGraphic graph;
    graph.setFixedSize(200, 100);
    graph.SetBounds(50, -50, 0, 100);
    graph.AddCurve(MakeColor(255, 0, 0)).push_back({75, 25});
    QImage picture = Screenshot(graph, "graph");
    // The bounds are top, bottom, left and right: x is 75 / 100 of 200 = 150, and y is (50 - 25) /
    // 100 of 100 = 25.
    EXPECT_EQ(picture.pixelColor(150, 25), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(100, 50), QColor(Qt::black));

    // A range of no width cannot be scaled to the widget. The curve is still there, yet the pixel
    // that was black above must now be plain background.
    graph.SetBounds(50, -50, 0, 0);
    picture = graph.grab().toImage();
    EXPECT_EQ(picture.pixelColor(100, 50), QColor(Qt::white));
}

TEST_F(PaintedWidgets, PicturesKeepTheirProportionsUnderTheirOverlays)
{
    CQVJpegControl preview;
    preview.resize(400, 300);
    CQVMask mask;
    mask.Reset(false);
    mask.AddArea(0, 0, CQVMask::kUnitsPerFrame, CQVMask::kUnitsPerFrame / 2);
    preview.SetMask(mask);
    preview.SetFrame({250, 200, 300, 250});
    preview.ShowImage(MakeImage(64, 48), true, true);
    // An empty image must not wipe the preview: the pixels checked next are those of the image
    // shown before it.
    preview.ShowImage({}, true, true);
    QImage picture = Screenshot(preview, "preview");
    EXPECT_EQ(picture.pixelColor(20, 280), QColor(Qt::red));
    // The mask covers the upper half and is blended over the picture. Pure red has no blue, so a
    // value near 127 is the overlay's share.
    EXPECT_NEAR(picture.pixelColor(20, 20).blue(), 127, 2);
    EXPECT_EQ(picture.pixelColor(251, 220), QColor(Qt::white));

    // A wide picture lies between black bands, and the mask's cells follow it.
    preview.ShowImage(MakeImage(64, 36), false, true);
    const TRect placed = preview.GetPictureRect();
    EXPECT_EQ(placed.Width(), 400);
    // 400 * 36 / 64 = 225, which leaves a band of about 37 pixels above and below.
    EXPECT_NEAR(placed.Height(), 225, 1);
    picture = preview.grab().toImage();
    EXPECT_EQ(picture.pixelColor(20, placed.top / 2), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(20, placed.bottom - 5), QColor(Qt::red));
    EXPECT_NEAR(picture.pixelColor(20, placed.top + 5).blue(), 127, 2);
    EXPECT_EQ(picture.pixelColor(20, placed.top + placed.Height() / 2 + 5), QColor(Qt::red));

    CQVJpeg jpeg;
    ASSERT_TRUE(jpeg.Encode(MakeImage(64, 48), 90));
    CQVButtonRef button("Image");
    button.resize(160, 138);
    button.SetImage(jpeg.GetBytes());
    const QImage reference = Screenshot(button, "reference");
    EXPECT_LT(reference.pixelColor(10, 80).blue(), 20);
    EXPECT_GT(reference.pixelColor(3, 3).green(), 150) << "the caption has a band of its own above the picture";
    // Twenty bytes cannot be decoded as a picture. The pixel that was red must turn light, so the
    // former picture may not stay on the button.
    button.SetImage(jpeg.GetBytes().first(20));
    EXPECT_GT(button.grab().toImage().pixelColor(10, 80).blue(), 200);
}

// The reason of a stream that gives no picture is longer than the preview is wide: it is shown whole, over several lines.
TEST_F(PaintedWidgets, ALongMessageWrapsInsideThePreview)
{
    CQVJpegControl preview;
    preview.resize(320, 240);
    preview.ShowText("Connecting... (video codec that cannot be recorded: H.265, next attempt in 30 s)", kColorWhite, kColorBlack,
                     false, true);
    const QImage picture = Screenshot(preview, "preview-message");
    std::set<int> inkedRows;
    bool inkAtTheEdges = false;
    for (int y = 0; y < picture.height(); ++y)
    {
        for (int x = 0; x < picture.width(); ++x)
        {
            // White text on black: dim pixels, such as smoothed edges of letters, do not count as
            // ink.
            if (picture.pixelColor(x, y).red() < 200)
                continue;
            inkedRows.insert(y);
            inkAtTheEdges = inkAtTheEdges || x < 4 || x >= picture.width() - 4;
        }
    }
    EXPECT_FALSE(inkAtTheEdges);
    ASSERT_FALSE(inkedRows.empty());
    // The set is ordered, so its two ends are the first and last inked rows. It must not be empty
    // when they are read, hence the assertion above.
    EXPECT_GT(*inkedRows.rbegin() - *inkedRows.begin(), 16) << "more than one line";
}

} // namespace
